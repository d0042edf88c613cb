#include "Runtime/Foundation/Utilities/PerformanceTicks.h"

#include <time.h>

// One tick is one nanosecond of CLOCK_MONOTONIC.
uint64_t GetPerformanceTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    return ticks;
}
