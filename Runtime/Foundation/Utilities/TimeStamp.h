#pragma once

#include <cstdint>

// A moment as files record it: bits 32-47 of the seconds since 1970 (UTC), a sub-second part, and bits 0-31
// of the seconds, in this order (8 bytes). A cleared stamp is all zero.
struct TimeStamp
{
    uint16_t secondsHigh = 0;
    uint16_t subSecond = 0;
    uint32_t secondsLow = 0;

    void Clear() { *this = TimeStamp(); }
    bool IsZero() const { return secondsHigh == 0 && subSecond == 0 && secondsLow == 0; }
};

static_assert(sizeof(TimeStamp) == 8, "a time stamp is stored in 8 bytes");
