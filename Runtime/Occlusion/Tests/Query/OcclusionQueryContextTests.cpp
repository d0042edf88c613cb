#include "Runtime/Occlusion/OcclusionQueryContext.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <string>
#include <utility>
#include <vector>

namespace {
struct QueryBlock
{
    alignas(16) uint8_t bytes[kOcclusionQueryBlockBytes + 8];
    // Odd storage: the context is placed at the next aligned address.
    OcclusionQueryContext* context = MakeQueryContext(bytes + 1, kOcclusionQueryBlockBytes);
};

class RecordingCallback : public OcclusionCallback
{
public:
    void ReportStatistic(const char* name, int32_t value) override { reports.emplace_back(name, value); }
    std::vector<std::pair<std::string, int32_t>> reports;
};

// Restores the thread's control register whatever a test left in it.
struct CsrGuard
{
    uint32_t saved = _mm_getcsr();
    ~CsrGuard() { _mm_setcsr(saved); }
};

TEST(OcclusionQueryScope, EndRestoresArenaPositionAndExceptionMasksOnly)
{
    CsrGuard guard;
    QueryBlock block;
    OcclusionQueryContext* context = block.context;
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(context->arena.begin) % 16, 0u);
    EXPECT_GE(context->arena.begin, reinterpret_cast<uint8_t*>(context + 1));
    EXPECT_EQ(context->arena.end, block.bytes + 1 + kOcclusionQueryBlockBytes);
    uint8_t* before = context->arena.current;

    // Division by zero unmasked, rounding to nearest; the query changes the rounding mode.
    const uint32_t start = (_mm_getcsr() & ~0x6000u & ~0x0200u);
    _mm_setcsr(start);
    QueryScope scope;
    BeginQueryScope(&scope, context, 0);
    EXPECT_EQ(_mm_getcsr() & 0x1F80u, 0x1F80u);
    EXPECT_EQ(scope.begin, before);
    EXPECT_EQ(size_t(scope.end - scope.begin), (size_t(context->arena.end - before) - 16) & ~size_t(15));
    EXPECT_EQ(context->arena.current, scope.end);
    EXPECT_NE(ScopeAllocate(&scope, 1000), nullptr);
    _mm_setcsr(_mm_getcsr() | 0x2000u);
    const uint32_t inside = _mm_getcsr();
    EndQueryScope(&scope);
    EXPECT_EQ(context->arena.current, before);
    EXPECT_EQ(_mm_getcsr(), (inside & ~0x1F80u) | (start & 0x1F80u));
}

TEST(OcclusionQueryScope, ReportsTouchedCountersInOrderOnlyWhenAsked)
{
    QueryBlock block;
    RecordingCallback callback;
    SetQueryCallback(block.context, &callback);
    QueryScope scope;
    BeginQueryScope(&scope, block.context, kQueryFlagStatistics);
    CountStatistic(&scope, kStatTilesVisited);
    CountStatistic(&scope, kStatTilesVisited);
    EXPECT_EQ(GetStatistic(&scope, kStatPortalsProcessed), -1);
    EndQueryScope(&scope);
    EXPECT_EQ(callback.reports, (std::vector<std::pair<std::string, int32_t>>{{"TILES_VISITED", 2}}));

    // Every reported counter, in the report order (not counter order), and none of the unreported ones.
    callback.reports.clear();
    BeginQueryScope(&scope, block.context, kQueryFlagStatistics);
    const QueryStatistic touched[] = {
        kStatObjectsStaticallyCulled, kStatCellSortFailures, kStatCellRevisits, kStatCellsProcessed,
        kStatExtPortalsProcessed,     kStatPortalsProcessed, kStatTilesVisited};
    for (QueryStatistic counter : touched)
        CountStatistic(&scope, counter);
    CountStatistic(&scope, QueryStatistic(5));
    CountStatistic(&scope, QueryStatistic(12));
    EndQueryScope(&scope);
    const std::vector<std::pair<std::string, int32_t>> order{
        {"TILES_VISITED", 1}, {"PORTALS_PROCESSED", 1},  {"EXT_PORTALS_PROCESSED", 1},    {"CELLS_PROCESSED", 1},
        {"CELL_REVISITS", 1}, {"CELL_SORT_FAILURES", 1}, {"OBJECTS_STATICALLY_CULLED", 1}};
    EXPECT_EQ(callback.reports, order);

    // Without the flag, or without a callback, nothing is reported.
    callback.reports.clear();
    BeginQueryScope(&scope, block.context, 0);
    CountStatistic(&scope, kStatTilesVisited);
    EndQueryScope(&scope);
    SetQueryCallback(block.context, nullptr);
    BeginQueryScope(&scope, block.context, kQueryFlagStatistics);
    CountStatistic(&scope, kStatTilesVisited);
    EndQueryScope(&scope);
    EXPECT_TRUE(callback.reports.empty());
}

TEST(OcclusionQueryScope, AllocationsPastTheEndReturnNullAndMoveNothing)
{
    QueryBlock block;
    QueryScope scope;
    BeginQueryScope(&scope, block.context, 0);
    uint8_t* first = static_cast<uint8_t*>(ScopeAllocate(&scope, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(ScopeAllocate(&scope, 0)), first + 16);
    const size_t left = size_t(scope.end - scope.current);
    uint8_t* position = scope.current;
    EXPECT_EQ(ScopeAllocate(&scope, left + 1), nullptr);
    EXPECT_EQ(AllocateCountedArray(&scope, uint32_t(left / 4)), nullptr);
    EXPECT_EQ(ScopeAllocate(&scope, SIZE_MAX - 3), nullptr);
    EXPECT_EQ(scope.current, position);
    EXPECT_NE(ScopeAllocate(&scope, left), nullptr);
    EXPECT_EQ(scope.current, scope.end);

    // A counted array: the count in the header, 80 bytes for 13 elements; freeing rewinds to the header.
    scope.current = position;
    uint32_t* elements = AllocateCountedArray(&scope, 13);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements[-4], 13u);
    EXPECT_EQ(scope.current - position, 80);
    FreeCountedArray(&scope, elements);
    EXPECT_EQ(scope.current, position);
    EndQueryScope(&scope);
}

TEST(OcclusionQueryScope, IndexListsCountPastTheirCapacity)
{
    int32_t storage[2] = {-7, -7};
    uint8_t record[sizeof(OcclusionIndexList) + 8];
    OcclusionIndexList* list = MakeIndexList(record + 1, storage, 2, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list) % alignof(OcclusionIndexList), 0u);
    EXPECT_TRUE(AppendIndex(list, 4));
    EXPECT_TRUE(AppendIndex(list, 5));
    EXPECT_FALSE(AppendIndex(list, 6));
    EXPECT_EQ(IndexListCount(list), 3);
    EXPECT_EQ(IndexListValidCount(list), 2);
    EXPECT_EQ(storage[1], 5);

    // The bit set of the valid entries only.
    QueryBlock block;
    QueryScope scope;
    BeginQueryScope(&scope, block.context, 0);
    uint32_t* bits = BitSetFromIndexList(&scope, 40, list);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[-4], 2u);
    EXPECT_EQ(bits[0], (1u << 4) | (1u << 5));
    EXPECT_EQ(bits[1], 0u);
    EndQueryScope(&scope);
}

TEST(OcclusionQueryContext, BindsOnlyVersion18AndRewindsTheArena)
{
    const OcclusionBakeInput input = OneCellWorld();
    const OcclusionDataPtr current = LoadForTest(BakeForTest(input));
    OcclusionBakeOptions old;
    old.version = 17;
    const OcclusionDataPtr older = LoadForTest(BakeForTest(input, old));
    ASSERT_TRUE(current && older);
    QueryBlock block;
    BindOcclusionData(block.context, current.get());
    EXPECT_EQ(block.context->data, current.get());
    ASSERT_NE(block.context->tileTable, nullptr);
    EXPECT_EQ(block.context->tileTable->elementCount, 1u);
    uint8_t* bound = block.context->arena.current;
    BindOcclusionData(block.context, older.get());
    EXPECT_EQ(block.context->data, nullptr);
    EXPECT_EQ(block.context->tileTable, nullptr);
    EXPECT_EQ(block.context->arena.current, block.context->arena.begin);
    BindOcclusionData(block.context, current.get());
    EXPECT_EQ(block.context->arena.current, bound);
}

TEST(OcclusionBlockPage, PrefersSpaceAboveTheMarkAndReusesFreedRuns)
{
    static OcclusionBlockPage page;
    int fallback = 0;
    InitBlockPage(&page, &fallback);
    uint8_t* a = static_cast<uint8_t*>(AllocateBlocks(&page, 3, false));
    uint8_t* b = static_cast<uint8_t*>(AllocateBlocks(&page, 2, false));
    EXPECT_EQ(a, page.blocks[0]);
    EXPECT_EQ(b, page.blocks[3]);
    EXPECT_EQ(page.highWater, 5u);
    // Freeing a lower run leaves the mark; the next run still comes from above it.
    FreeBlocks(&page, a, 3);
    EXPECT_EQ(page.highWater, 5u);
    EXPECT_EQ(AllocateBlocks(&page, 1, false), page.blocks[5]);
    // Freeing the top-most run lowers the mark, and the space is handed out again.
    FreeBlocks(&page, page.blocks[5], 1);
    EXPECT_EQ(page.highWater, 5u);
    FreeBlocks(&page, b, 2);
    EXPECT_EQ(page.highWater, 3u);
    EXPECT_EQ(AllocateBlocks(&page, 2, false), page.blocks[3]);
    // From the top: the limit drops, no bits are set, and freeing it is ignored.
    void* top = AllocateBlocks(&page, 4, true);
    EXPECT_EQ(top, page.blocks[1020]);
    EXPECT_EQ(page.topLimit, 1020u);
    EXPECT_EQ(page.occupancy[31], 0u);
    FreeBlocks(&page, top, 4);
    EXPECT_EQ(page.topLimit, 1020u);
    EXPECT_EQ(page.fallback, &fallback);
}

TEST(OcclusionBlockPage, FindsARunAcrossAWordBoundaryOrNone)
{
    static OcclusionBlockPage page;
    InitBlockPage(&page, nullptr);
    ASSERT_NE(AllocateBlocks(&page, 20, false), nullptr);
    void* middle = AllocateBlocks(&page, 40, false);
    ASSERT_NE(AllocateBlocks(&page, 964, false), nullptr);
    EXPECT_EQ(page.highWater, 1024u);
    EXPECT_EQ(AllocateBlocks(&page, 1, false), nullptr);
    FreeBlocks(&page, middle, 40);
    EXPECT_EQ(AllocateBlocks(&page, 41, false), nullptr);
    EXPECT_EQ(AllocateBlocks(&page, 40, false), page.blocks[20]);
    EXPECT_EQ(page.occupancy[0], 0xFFFFFFFFu);
    EXPECT_EQ(page.occupancy[1], 0xFFFFFFFFu);
    EXPECT_EQ(AllocateBlocks(&page, 0, false), nullptr);
    EXPECT_EQ(AllocateBlocks(&page, 1025, false), nullptr);
}
} // namespace
