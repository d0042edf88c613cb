#include "Runtime/Foundation/Utilities/PerformanceTicks.h"

#include <ctime>

namespace {
constexpr int64_t kNanosecondsPerSecond = 1000000000;

// Ticks per second of the counter below: it counts nanoseconds.
int64_t ReadCounterFrequency()
{
    return kNanosecondsPerSecond;
}
} // namespace

uint64_t GetPerformanceTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

int64_t TicksToNanoseconds(int64_t ticks)
{
    static const int64_t frequency = ReadCounterFrequency();
    // Whole seconds and the remainder apart, so that long spans do not overflow the product.
    const int64_t seconds = ticks / frequency;
    const int64_t remainder = ticks % frequency;
    return seconds * kNanosecondsPerSecond + remainder * kNanosecondsPerSecond / frequency;
}
