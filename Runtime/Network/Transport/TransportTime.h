#pragma once

#include <cstdint>

// The transport's clock, its wrap-around comparisons and its own random generator.
namespace onet {

// Whole milliseconds since start-up, wrapping at 2^32; the double form keeps the fraction.
uint32_t TransportTime();
double TransportTimeDouble();

// Tests replace the seconds-since-start-up source (null restores it) so that no timer test waits.
using SecondsSource = double (*)();
void SetTransportClockForTests(SecondsSource source);

// a is later than b when a - b, as a signed 32-bit number, is positive.
inline bool IsTimeAfter(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

// Serial numbers: a is newer than b when a - b is 1 to 32767 (16-bit) or 1 to 127 (8-bit).
inline bool IsSerialNewer16(uint16_t a, uint16_t b)
{
    const uint16_t difference = static_cast<uint16_t>(a - b);
    return difference >= 1 && difference <= 32767;
}

inline bool IsSerialNewer8(uint8_t a, uint8_t b)
{
    const uint8_t difference = static_cast<uint8_t>(a - b);
    return difference >= 1 && difference <= 127;
}

// One xorshift128 step on the transport's own state, seeded on first use from the calendar time.
uint32_t TransportRandom();
// A connection token: a draw with its lowest bit set.
uint32_t TransportToken();

// Tests fix the calendar time used for the seed (null restores it) and forget the seed, so that the next draw
// seeds again.
using CalendarSource = uint32_t (*)();
void SetTransportCalendarForTests(CalendarSource source);

} // namespace onet
