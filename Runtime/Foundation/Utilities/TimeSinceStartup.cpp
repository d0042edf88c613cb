#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"

#include "Runtime/Foundation/Utilities/PerformanceTicks.h"

#include <atomic>
#include <cstdint>

namespace {
constexpr uint64_t kNotStarted = UINT64_MAX;
std::atomic<uint64_t> g_StartTicks{kNotStarted};

// The first caller's reading becomes the start; a racing first caller adopts the winner's.
uint64_t StartTicks(uint64_t now)
{
    uint64_t start = g_StartTicks.load(std::memory_order_acquire);
    if (start != kNotStarted)
        return start;
    if (g_StartTicks.compare_exchange_strong(start, now, std::memory_order_acq_rel))
        return now;
    return start;
}
} // namespace

double GetTimeSinceStartup()
{
    uint64_t now = GetPerformanceTicks();
    uint64_t start = StartTicks(now);
    int64_t elapsed = static_cast<int64_t>(now - start);
    if (elapsed < 0)
        elapsed = 0;
    return static_cast<double>(TicksToNanoseconds(static_cast<uint64_t>(elapsed))) * 1e-9;
}
