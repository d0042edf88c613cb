#pragma once

#include <cstdint>
#include <ctime>

// A moment as files record it: bits 32-47 of the seconds since 1970 (UTC), a sub-second part, and bits 0-31
// of the seconds, in this order (8 bytes). A cleared stamp is all zero.
struct TimeStamp
{
    uint16_t secondsHigh = 0;
    uint16_t subSecond = 0;
    uint32_t secondsLow = 0;

    void Clear() { *this = TimeStamp(); }
    // From a file time (100-nanosecond units since 1601): whole seconds since 1970, and the low 16 bits of the
    // units below the second.
    void SetFromFileTime(uint64_t fileTime)
    {
        constexpr uint64_t kUnitsPerSecond = 10000000;
        constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
        SetSeconds(static_cast<int64_t>(fileTime / kUnitsPerSecond) - kSecondsFrom1601To1970);
        subSecond = static_cast<uint16_t>(fileTime % kUnitsPerSecond);
    }
    // The current calendar time in whole seconds.
    void SetNow()
    {
        SetSeconds(static_cast<int64_t>(std::time(nullptr)));
        subSecond = 0;
    }
    int64_t GetSeconds() const
    {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<int16_t>(secondsHigh)) << 32) | secondsLow);
    }
    bool IsZero() const { return secondsHigh == 0 && subSecond == 0 && secondsLow == 0; }

private:
    void SetSeconds(int64_t seconds)
    {
        secondsHigh = static_cast<uint16_t>(static_cast<uint64_t>(seconds) >> 32);
        secondsLow = static_cast<uint32_t>(static_cast<uint64_t>(seconds));
    }
};

static_assert(sizeof(TimeStamp) == 8, "a time stamp is stored in 8 bytes");
