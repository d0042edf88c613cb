#include "Runtime/Objects/InstanceIDTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace {
// The table never looks at its objects: distinct addresses are enough.
Object* FakeObject(int index)
{
    static char storage[4096];
    return reinterpret_cast<Object*>(&storage[index % 4096]);
}

std::vector<int> VisitedIDs(const InstanceIDTable& table, bool* sawOdd = nullptr)
{
    std::vector<int> ids;
    const bool odd = table.ForEach([&ids](int instanceID, Object*, int) {
        ids.push_back(instanceID);
        return true;
    });
    if (sawOdd)
        *sawOdd = odd;
    return ids;
}

constexpr int kLowest = std::numeric_limits<int>::min();
constexpr int kHighest = std::numeric_limits<int>::max();
} // namespace

TEST(InstanceIDTable, KeysKeepEachParityInOrderAndRoundTrip)
{
    const int ids[] = {kLowest, kLowest + 1, -10002, -12, -3, 1, 2, 4, 41, kHighest - 1, kHighest};
    for (int id : ids)
        EXPECT_EQ(InstanceIDTable::IDOf(InstanceIDTable::KeyOf(id)), id) << id;
    EXPECT_LT(InstanceIDTable::KeyOf(kLowest), InstanceIDTable::KeyOf(-12));
    EXPECT_LT(InstanceIDTable::KeyOf(-12), InstanceIDTable::KeyOf(2));
    EXPECT_LT(InstanceIDTable::KeyOf(kHighest - 1), InstanceIDTable::KeyOf(kLowest + 1));
    EXPECT_LT(InstanceIDTable::KeyOf(-3), InstanceIDTable::KeyOf(41));
    // Neighbouring even IDs are neighbouring keys: a run of IDs fills pages.
    EXPECT_EQ(InstanceIDTable::KeyOf(10002) - InstanceIDTable::KeyOf(10000), 1u);
    EXPECT_EQ(InstanceIDTable::KeyOf(-12) - InstanceIDTable::KeyOf(-14), 1u);
}

TEST(InstanceIDTable, SetFindEraseAndTheWalkOrder)
{
    InstanceIDTable table(64);
    const std::vector<std::pair<int, int>> entries = {{41, 1},      {-12, 4}, {kHighest, 1}, {10000, 4},
                                                      {kLowest, 1}, {-3, 4},  {2, 1},        {kHighest - 1, 4}};
    for (size_t index = 0; index < entries.size(); ++index) {
        Object* previous = FakeObject(99);
        ASSERT_TRUE(table.Set(entries[index].first, FakeObject(int(index)), entries[index].second, &previous));
        EXPECT_EQ(previous, nullptr);
    }
    EXPECT_EQ(table.GetCount(), entries.size());
    for (size_t index = 0; index < entries.size(); ++index)
        EXPECT_EQ(table.Find(entries[index].first), FakeObject(int(index))) << entries[index].first;
    EXPECT_EQ(table.Find(43), nullptr);
    EXPECT_EQ(table.Find(-14), nullptr);

    bool sawOdd = false;
    EXPECT_EQ(VisitedIDs(table, &sawOdd), (std::vector<int>{kLowest, -12, 2, 10000, kHighest - 1, -3, 41, kHighest}));
    EXPECT_TRUE(sawOdd);

    // Another object under an ID: the count stays, the class follows the new object.
    Object* previous = nullptr;
    ASSERT_TRUE(table.Set(10000, FakeObject(50), 7, &previous));
    EXPECT_EQ(previous, FakeObject(3));
    EXPECT_EQ(table.GetCount(), entries.size());
    int classOf10000 = 0;
    table.ForEach([&classOf10000](int instanceID, Object*, int classID) {
        if (instanceID == 10000)
            classOf10000 = classID;
        return instanceID != 10000;
    });
    EXPECT_EQ(classOf10000, 7);

    for (int id : {41, -3, kHighest}) {
        EXPECT_TRUE(table.Erase(id));
        EXPECT_FALSE(table.Erase(id));
    }
    EXPECT_EQ(VisitedIDs(table, &sawOdd), (std::vector<int>{kLowest, -12, 2, 10000, kHighest - 1}));
    EXPECT_FALSE(sawOdd);
    EXPECT_FALSE(table.Erase(44));
    EXPECT_EQ(table.GetCount(), entries.size() - 3);
}

// IDs far apart (a counter near the lowest int, a sparse file's range) cost a page and its directory nodes
// each, never a directory sized by their values; emptied pages and nodes go again.
TEST(InstanceIDTable, SpreadIDsCostAPageEachAndLeaveNothingBehind)
{
    InstanceIDTable table(2);
    EXPECT_EQ(table.GetPageCount(), 0u);
    EXPECT_EQ(table.GetNodeCount(), 0u);
    constexpr int kSpread = 1000;
    const int64_t step = ((int64_t(kHighest) - kLowest) / kSpread) & ~int64_t(1);
    std::vector<int> ids;
    for (int index = 0; index < kSpread; ++index)
        ids.push_back(static_cast<int>(kLowest + index * step));
    for (int id : ids) {
        Object* previous = nullptr;
        ASSERT_TRUE(table.Set(id, FakeObject(0), 1, &previous));
    }
    EXPECT_EQ(table.GetPageCount(), ids.size());
    EXPECT_LE(table.GetNodeCount(), 1 + 2 * ids.size());
    for (int id : ids)
        EXPECT_EQ(table.Find(id), FakeObject(0));
    for (int id : ids)
        EXPECT_TRUE(table.Erase(id));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetPageCount(), 0u);
    EXPECT_EQ(table.GetNodeCount(), 1u); // the root
    EXPECT_LE(table.GetSparePageCount() * InstanceIDTable::kPageSlots, table.GetSlotBudget() / 2);
    EXPECT_TRUE(VisitedIDs(table).empty());
}

// Loading and unloading scene after scene hands out new IDs each time; the pages come back and are reused.
TEST(InstanceIDTable, RunsOfNewIDsReuseEmptiedPages)
{
    InstanceIDTable table(2);
    constexpr int kRun = 5000;
    size_t pagesAfterFirst = 0;
    size_t heldAfterFirst = 0;
    int next = 10000;
    for (int round = 0; round < 4; ++round) {
        std::vector<int> run;
        for (int index = 0; index < kRun; ++index, next += 2)
            run.push_back(next);
        for (int id : run) {
            Object* previous = nullptr;
            ASSERT_TRUE(table.Set(id, FakeObject(id), 1, &previous));
        }
        EXPECT_EQ(table.GetCount(), size_t(kRun));
        if (round == 0)
            pagesAfterFirst = table.GetPageCount();
        else
            EXPECT_LE(table.GetPageCount(), pagesAfterFirst + 1);
        for (int id : run)
            ASSERT_TRUE(table.Erase(id));
        if (round == 0)
            heldAfterFirst = table.GetSparePageCount();
        EXPECT_EQ(table.GetSparePageCount(), heldAfterFirst) << round;
    }
    EXPECT_GE(heldAfterFirst, pagesAfterFirst - 1);
}

TEST(InstanceIDTable, RoomDoublesPastHalfAndReserveRaisesItOnce)
{
    InstanceIDTable table(16);
    for (int index = 0; index < 8; ++index) {
        Object* previous = nullptr;
        ASSERT_TRUE(table.Set(2 * index + 2, FakeObject(index), 1, &previous));
    }
    EXPECT_EQ(table.GetSlotBudget(), 16u);
    Object* previous = nullptr;
    ASSERT_TRUE(table.Set(100, FakeObject(9), 1, &previous));
    EXPECT_EQ(table.GetSlotBudget(), 32u);
    table.Reserve(100);
    EXPECT_EQ(table.GetSlotBudget(), 256u);
    table.Reserve(std::numeric_limits<size_t>::max());
    EXPECT_GT(table.GetSlotBudget(), 256u);
    EXPECT_EQ(table.GetCount(), 9u);
}
