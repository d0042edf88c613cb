#include "Runtime/Foundation/Containers/PagedIDMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace {
struct Slot
{
    int value;
    int classID;
};
using Map = PagedIDMap<Slot, kMemSTL>;

std::vector<int> VisitedIDs(Map& map, bool* sawOdd = nullptr)
{
    std::vector<int> ids;
    const bool odd = map.ForEach([&ids](int id, Slot&) {
        ids.push_back(id);
        return true;
    });
    if (sawOdd)
        *sawOdd = odd;
    return ids;
}

bool Insert(Map& map, int id, Slot value)
{
    bool inserted = false;
    Slot* slot = map.FindOrInsert(id, inserted);
    if (slot)
        *slot = value;
    return slot && inserted;
}

constexpr int kLowest = std::numeric_limits<int>::min();
constexpr int kHighest = std::numeric_limits<int>::max();
} // namespace

TEST(PagedIDMap, KeysKeepEachParityInOrderAndRoundTrip)
{
    const int ids[] = {kLowest, kLowest + 1, -10002, -12, -3, 1, 2, 4, 41, kHighest - 1, kHighest};
    for (int id : ids)
        EXPECT_EQ(Map::IDOf(Map::KeyOf(id)), id) << id;
    EXPECT_LT(Map::KeyOf(kLowest), Map::KeyOf(-12));
    EXPECT_LT(Map::KeyOf(-12), Map::KeyOf(2));
    EXPECT_LT(Map::KeyOf(kHighest - 1), Map::KeyOf(kLowest + 1));
    EXPECT_LT(Map::KeyOf(-3), Map::KeyOf(41));
    // Neighbouring even IDs are neighbouring keys: a run of IDs fills pages.
    EXPECT_EQ(Map::KeyOf(10002) - Map::KeyOf(10000), 1u);
    EXPECT_EQ(Map::KeyOf(-12) - Map::KeyOf(-14), 1u);
}

TEST(PagedIDMap, InsertFindEraseAndTheWalkOrder)
{
    Map map(64);
    const std::vector<int> ids = {41, -12, kHighest, 10000, kLowest, -3, 2, kHighest - 1};
    for (size_t index = 0; index < ids.size(); ++index)
        EXPECT_TRUE(Insert(map, ids[index], Slot{int(index), 1})) << ids[index];
    EXPECT_EQ(map.GetCount(), ids.size());
    for (size_t index = 0; index < ids.size(); ++index) {
        ASSERT_NE(map.Find(ids[index]), nullptr) << ids[index];
        EXPECT_EQ(map.Find(ids[index])->value, int(index)) << ids[index];
    }
    EXPECT_EQ(map.Find(43), nullptr);
    EXPECT_EQ(map.Find(-14), nullptr);

    bool sawOdd = false;
    EXPECT_EQ(VisitedIDs(map, &sawOdd), (std::vector<int>{kLowest, -12, 2, 10000, kHighest - 1, -3, 41, kHighest}));
    EXPECT_TRUE(sawOdd);

    // Taking an ID again finds its slot as it is.
    bool inserted = true;
    Slot* again = map.FindOrInsert(10000, inserted);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(again->value, 3);
    EXPECT_EQ(map.GetCount(), ids.size());

    for (int id : {41, -3, kHighest}) {
        EXPECT_TRUE(map.Erase(id));
        EXPECT_FALSE(map.Erase(id));
        EXPECT_EQ(map.Find(id), nullptr);
    }
    EXPECT_EQ(VisitedIDs(map, &sawOdd), (std::vector<int>{kLowest, -12, 2, 10000, kHighest - 1}));
    EXPECT_FALSE(sawOdd);
    EXPECT_FALSE(map.Erase(44));
    EXPECT_EQ(map.GetCount(), ids.size() - 3);

    // A slot taken again after its erasure (its page kept by a neighbour) starts from a fresh value.
    ASSERT_TRUE(Insert(map, 41, Slot{77, 5}));
    ASSERT_TRUE(Insert(map, 43, Slot{78, 5}));
    EXPECT_TRUE(map.Erase(41));
    Slot* fresh = map.FindOrInsert(41, inserted);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(fresh->value, 0);
    EXPECT_EQ(fresh->classID, 0);
}

// IDs far apart (a counter near the lowest int, a sparse file's range) cost a page and its directory nodes
// each, never a directory sized by their values; emptied pages and nodes go again.
TEST(PagedIDMap, SpreadIDsCostAPageEachAndTheirPagesGoAgain)
{
    Map map;
    EXPECT_EQ(map.GetPageCount(), 0u);
    EXPECT_EQ(map.GetNodeCount(), 0u);
    constexpr int kSpread = 1000;
    const int64_t step = ((int64_t(kHighest) - kLowest) / kSpread) & ~int64_t(1);
    std::vector<int> ids;
    for (int index = 0; index < kSpread; ++index)
        ids.push_back(static_cast<int>(kLowest + index * step));
    for (int id : ids)
        ASSERT_TRUE(Insert(map, id, Slot{id, 1}));
    EXPECT_EQ(map.GetPageCount(), ids.size());
    EXPECT_LE(map.GetNodeCount(), 1 + 2 * ids.size());
    for (int id : ids)
        EXPECT_EQ(map.Find(id)->value, id);
    for (int id : ids)
        EXPECT_TRUE(map.Erase(id));
    // What stays: the root, the page emptied last and its two nodes, and spare pages within the room.
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetPageCount(), 1u);
    EXPECT_EQ(map.GetNodeCount(), 3u);
    EXPECT_LE(map.GetSparePageCount() * Map::kPageSlots, map.GetSlotBudget() / 2);
    EXPECT_TRUE(VisitedIDs(map).empty());
}

// Loading and unloading scene after scene hands out new IDs each time; the pages come back and are reused,
// whether the slots go one by one or all at once.
TEST(PagedIDMap, RunsOfNewIDsReuseEmptiedPages)
{
    for (bool clearAtOnce : {false, true}) {
        SCOPED_TRACE(clearAtOnce ? "cleared" : "erased");
        Map map;
        constexpr int kRun = 5000;
        size_t pagesAfterFirst = 0;
        size_t heldAfterFirst = 0;
        int next = 10000;
        for (int round = 0; round < 4; ++round) {
            std::vector<int> run;
            for (int index = 0; index < kRun; ++index, next += 2)
                run.push_back(next);
            for (int id : run)
                ASSERT_TRUE(Insert(map, id, Slot{id, 1}));
            EXPECT_EQ(map.GetCount(), size_t(kRun));
            if (round == 0)
                pagesAfterFirst = map.GetPageCount();
            else
                EXPECT_LE(map.GetPageCount(), pagesAfterFirst + 1);
            if (clearAtOnce)
                map.Clear();
            else
                for (int id : run)
                    ASSERT_TRUE(map.Erase(id));
            EXPECT_EQ(map.GetCount(), 0u);
            EXPECT_LE(map.GetPageCount(), 1u);
            const size_t held = map.GetSparePageCount() + map.GetPageCount();
            if (round == 0)
                heldAfterFirst = held;
            EXPECT_EQ(held, heldAfterFirst) << round;
        }
        EXPECT_EQ(heldAfterFirst, pagesAfterFirst);
        EXPECT_TRUE(VisitedIDs(map).empty());
    }
}

TEST(PagedIDMap, RoomDoublesPastHalfAndReserveRaisesItOnce)
{
    Map map(16);
    for (int index = 0; index < 8; ++index)
        ASSERT_TRUE(Insert(map, 2 * index + 2, Slot{index, 1}));
    EXPECT_EQ(map.GetSlotBudget(), 16u);
    ASSERT_TRUE(Insert(map, 100, Slot{9, 1}));
    EXPECT_EQ(map.GetSlotBudget(), 32u);
    map.Reserve(100);
    EXPECT_EQ(map.GetSlotBudget(), 256u);
    map.Reserve(std::numeric_limits<size_t>::max());
    EXPECT_GT(map.GetSlotBudget(), 256u);
    EXPECT_EQ(map.GetCount(), 9u);
}

// One object made and destroyed again and again, each under the next ID: the page emptied last stays in place
// until another empties (the directory is not taken down and built again each time), and nothing piles up.
TEST(PagedIDMap, MakingAndDestroyingOneObjectAtATimeHoldsAPageOrTwo)
{
    Map map;
    for (int id = -12; id > -12 - 2 * 3000; id -= 2) {
        ASSERT_TRUE(Insert(map, id, Slot{id, 1}));
        ASSERT_TRUE(map.Erase(id));
        ASSERT_LE(map.GetPageCount(), 2u);
        ASSERT_LE(map.GetNodeCount(), 5u);
    }
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_TRUE(VisitedIDs(map).empty());
}
