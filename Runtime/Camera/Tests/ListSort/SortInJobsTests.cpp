#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/SortInJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {
// Records whose fields repeat often, so that every step of the orders decides somewhere; material pointers stay
// null (instance ID 0) and the steps before decide.
std::vector<RenderObjectData> MakeRandomRecords(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<RenderObjectData> records(count);
    for (RenderObjectData& record : records) {
        record = RenderObjectData();
        record.sortingKey = 0x80008000u + random() % 3;
        record.queueIndex = static_cast<int16_t>(2000 + random() % 3);
        record.lightmapIndex = random() % 2 ? 0xFFFFFFFFu : random() % 4;
        record.staticBatchIndex = static_cast<int32_t>(random() % 3);
        record.distance = -static_cast<float>(random() % 500) * 0.37f;
        record.batchKeyC = static_cast<uint16_t>(random() % 3);
    }
    return records;
}

class SortInJobsTest : public testing::Test
{
protected:
    void SetUp() override { CreateJobSystem(4); }
    void TearDown() override { DestroyJobSystem(); }

    template <typename Less> void SortAndCheck(std::vector<RenderObjectData> records, const Less& less)
    {
        std::vector<RenderObjectData> expected = records;
        std::sort(expected.begin(), expected.end(), less);
        JobTicket ticket;
        SortInJobs(ticket, records.data(), records.data() + records.size(), less);
        WaitForJobTicket(ticket);
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), less));
        // The same elements, equivalent position by position to what a plain sort gives.
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_FALSE(less(records[i], expected[i]) || less(expected[i], records[i])) << i;
    }
};
} // namespace

TEST_F(SortInJobsTest, TenThousandRecordsEndSortedUnderEveryOrder)
{
    const std::vector<RenderObjectData> records = MakeRandomRecords(10000, 55);
    for (bool coarse : {false, true}) {
        SCOPED_TRACE(coarse);
        SortAndCheck(records, PrePassOrderLess{coarse});
        SortAndCheck(records, GBufferOrderLess{coarse});
    }
    // Already sorted and reversed input: the pivot choice keeps these from degrading.
    std::vector<RenderObjectData> sorted = records;
    std::sort(sorted.begin(), sorted.end(), GBufferOrderLess{false});
    SortAndCheck(sorted, GBufferOrderLess{false});
    std::reverse(sorted.begin(), sorted.end());
    SortAndCheck(sorted, GBufferOrderLess{false});
    // All equivalent: every partition is lopsided until the depth budget hands the range to the heap sort.
    std::vector<RenderObjectData> equal(10000, records[0]);
    SortAndCheck(equal, PrePassOrderLess{true});
}

TEST_F(SortInJobsTest, ShortRangesScheduleNoExtraJobAndLongOnesAtMostFour)
{
    struct Case
    {
        size_t count;
        int maxExtra;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {40, 0}, {63, 0}, {600, 4}, {10000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<int> values(c.count);
        std::mt19937 random(uint32_t(c.count));
        for (int& value : values)
            value = int(random() % 1000);
        const int before = GetSortInJobsExtraJobCount();
        JobTicket ticket;
        SortInJobs(ticket, values.data(), values.data() + values.size(), std::less<int>());
        WaitForJobTicket(ticket);
        const int extra = GetSortInJobsExtraJobCount() - before;
        EXPECT_LE(extra, c.maxExtra);
        if (c.maxExtra == 0) {
            EXPECT_EQ(extra, 0);
        } else {
            EXPECT_GT(extra, 0);
        }
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    }
}

TEST(RecordOrders, StepsDecideInOrder)
{
    RenderObjectData a = RenderObjectData();
    a.sortingKey = 0x80008000u;
    a.queueIndex = 2000;
    a.lightmapIndex = 5;
    a.staticBatchIndex = 1;
    a.distance = -4.0f;
    RenderObjectData b = a;
    // Equal distances: the larger third batch key goes first in the pre-pass order; the G-buffer order ties.
    b.batchKeyC = 2;
    EXPECT_TRUE(LessPrePassOrder(b, a, false));
    EXPECT_FALSE(LessGBufferOrder(b, a, false) || LessGBufferOrder(a, b, false));
    // Nearer first.
    b.distance = -1.0f;
    EXPECT_TRUE(LessGBufferOrder(b, a, false));
    EXPECT_TRUE(LessPrePassOrder(b, a, false));
    // A larger static batch key goes first, before distance decides.
    b.staticBatchIndex = 0;
    EXPECT_TRUE(LessGBufferOrder(a, b, false));
    // Lightmap indices ascending decide before that.
    b.lightmapIndex = 4;
    EXPECT_TRUE(LessGBufferOrder(b, a, false));
    b.lightmapIndex = 6;
    EXPECT_TRUE(LessGBufferOrder(a, b, false));
    // Coarse distance buckets decide before lightmaps: -1 (nearer) has the smaller top eight bits.
    EXPECT_TRUE(LessGBufferOrder(b, a, true));
    // Then queue, then the sorting key.
    a.queueIndex = 1999;
    EXPECT_TRUE(LessGBufferOrder(a, b, true));
    b.sortingKey = 0x80007FFFu;
    EXPECT_TRUE(LessPrePassOrder(b, a, true));
}
