#include "Runtime/Foundation/Utilities/PerformanceTicks.h"

#include <ctime>

uint64_t GetPerformanceTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

int64_t TicksToNanoseconds(int64_t ticks)
{
    return ticks;
}
