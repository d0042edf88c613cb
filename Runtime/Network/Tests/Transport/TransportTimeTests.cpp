// The transport clock, its wrap-around comparisons and the seeding of its random generator.
#include "Runtime/Network/Transport/TransportTime.h"

#include <gtest/gtest.h>

namespace transport_time_tests {

using namespace onet;

double g_Seconds = 0;
double FixedSeconds()
{
    return g_Seconds;
}

TEST(TransportTime, ClockTruncatesMillisecondsAndWraps)
{
    SetTransportClockForTests(&FixedSeconds);
    g_Seconds = 1.2345;
    EXPECT_EQ(TransportTime(), 1234u);
    EXPECT_DOUBLE_EQ(TransportTimeDouble(), 1234.5);
    g_Seconds = 4294967.296 + 0.0015;
    EXPECT_EQ(TransportTime(), 1u);
    SetTransportClockForTests(nullptr);

    struct Case
    {
        uint32_t a, b;
        bool later;
    };
    for (const Case& c : {Case{5, 4, true}, Case{4, 5, false}, Case{4, 4, false}, Case{2, 0xFFFFFFF0u, true},
                          Case{0x80000000u, 0, false}, Case{0x7FFFFFFFu, 0, true}})
        EXPECT_EQ(IsTimeAfter(c.a, c.b), c.later) << c.a << " " << c.b;
}

TEST(TransportTime, SerialNumbersCompareModuloTheirWidth)
{
    EXPECT_TRUE(IsSerialNewer16(1, 0));
    EXPECT_TRUE(IsSerialNewer16(0, 65535));
    EXPECT_TRUE(IsSerialNewer16(32767, 0));
    EXPECT_FALSE(IsSerialNewer16(32768, 0));
    EXPECT_FALSE(IsSerialNewer16(7, 7));
    EXPECT_TRUE(IsSerialNewer8(0, 255));
    EXPECT_TRUE(IsSerialNewer8(127, 0));
    EXPECT_FALSE(IsSerialNewer8(128, 0));
    EXPECT_FALSE(IsSerialNewer8(9, 10));
}

uint32_t CalendarOne()
{
    return 1;
}

TEST(TransportTime, RandomSeedsFromTheCalendarOnFirstUse)
{
    SetTransportCalendarForTests(&CalendarOne);
    // The seed words 1, 1812433254, 1900727103, 3690981084, then xorshift128 steps.
    uint32_t x = 1, y = 1812433254u, z = 1900727103u, w = 3690981084u;
    EXPECT_EQ(y, 1812433253u * x + 1u);
    EXPECT_EQ(z, 1812433253u * y + 1u);
    EXPECT_EQ(w, 1812433253u * z + 1u);
    for (int i = 0; i < 3; ++i) {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        EXPECT_EQ(TransportRandom(), w);
    }
    EXPECT_EQ(TransportToken() & 1u, 1u);
    // Forgetting the seed starts the same sequence again.
    SetTransportCalendarForTests(&CalendarOne);
    const uint32_t first = TransportRandom();
    SetTransportCalendarForTests(&CalendarOne);
    EXPECT_EQ(TransportRandom(), first);
    SetTransportCalendarForTests(nullptr);
}

} // namespace transport_time_tests
