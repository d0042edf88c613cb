#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"

#include <gtest/gtest.h>

#include <time.h>

namespace {
// This program calls GetTimeSinceStartup nowhere else, so this is the process's first call.
const double g_FirstReading = GetTimeSinceStartup();
} // namespace

TEST(TimeSinceStartup, StartsAtZeroAndNeverDecreases)
{
    EXPECT_EQ(g_FirstReading, 0.0);
    double previous = 0.0;
    for (int i = 0; i < 10000; ++i) {
        double now = GetTimeSinceStartup();
        ASSERT_GE(now, previous);
        previous = now;
    }
    uint64_t before = GetPerformanceTicks();
    timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
    EXPECT_GE(TicksToNanoseconds(GetPerformanceTicks() - before), 2000000u);
    EXPECT_GT(GetTimeSinceStartup(), previous);
}
