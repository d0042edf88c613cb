#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"

#include <gtest/gtest.h>

TEST(PerformanceTicksTest, TicksAdvanceAcrossASleepAndConvertToNanoseconds)
{
    const uint64_t before = GetPerformanceTicks();
    Thread::Sleep(0.002);
    const uint64_t after = GetPerformanceTicks();
    EXPECT_GE(TicksToNanoseconds(static_cast<int64_t>(after - before)), 2000000);
}

TEST(PerformanceTicksTest, LongSpansDoNotOverflowTheConversion)
{
    // A product of ticks and 10^9 overflows 64 bits after about nine seconds at a 1 GHz counter.
    // The counter counts nanoseconds.
    EXPECT_EQ(TicksToNanoseconds(3600LL * 1000000000LL), 3600LL * 1000000000LL);
    EXPECT_EQ(TicksToNanoseconds(-1500000000LL), -1500000000LL);
}
