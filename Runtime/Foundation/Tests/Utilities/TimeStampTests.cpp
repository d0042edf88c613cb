#include "Runtime/Foundation/Utilities/TimeStamp.h"

#include <gtest/gtest.h>

#include <ctime>

namespace time_stamp_tests {
TEST(TimeStamp, FileTimesBecomeSecondsSince1970AndTheirSubSecondUnits)
{
    struct Case
    {
        uint64_t fileTime;
        int64_t seconds;
        uint16_t subSecond;
    };
    const Case cases[] = {
        {116444736000000000ULL, 0, 0},
        // One second and 12345 units later.
        {116444736010012345ULL, 1, 12345},
        // Units below the second keep their low 16 bits only.
        {116444736009999999ULL, 0, static_cast<uint16_t>(9999999 & 0xFFFF)},
        // Before 1970: negative seconds, their top bits in the high word.
        {0, -11644473600LL, 0},
        // Past 2106: the seconds need more than 32 bits.
        {116444736000000000ULL + 5000000000ULL * 10000000ULL, 5000000000LL, 0},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.fileTime);
        TimeStamp stamp;
        stamp.SetFromFileTime(entry.fileTime);
        EXPECT_EQ(stamp.GetSeconds(), entry.seconds);
        EXPECT_EQ(stamp.subSecond, entry.subSecond);
    }
    TimeStamp epoch;
    epoch.SetFromFileTime(116444736000000000ULL);
    EXPECT_TRUE(epoch.IsZero());
}

TEST(TimeStamp, NowHasWholeSecondsAndClearsToZero)
{
    TimeStamp stamp;
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    stamp.SetNow();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(stamp.GetSeconds(), before);
    EXPECT_LE(stamp.GetSeconds(), after);
    EXPECT_EQ(stamp.subSecond, 0);
    stamp.Clear();
    EXPECT_TRUE(stamp.IsZero());
}
} // namespace time_stamp_tests
