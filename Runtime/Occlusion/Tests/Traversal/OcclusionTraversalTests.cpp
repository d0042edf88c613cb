#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestTraversal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
const float kTraversalEye[3] = {2, 2, 2};
const float kTraversalForward[3] = {0, 0, 1};

OcclusionBakeInput WorldWithObject(bool distanceRecords)
{
    OcclusionBakeInput input = OneCellWorld();
    input.lodFloor = 50;
    input.distanceRecords = distanceRecords;
    OcclusionBakeObject object;
    object.box = {{1, 1, 1}, {2, 2, 2}};
    object.cells = {{0, 0}};
    input.objects.push_back(object);
    return input;
}

// Three cells stacked along z in one tile; cell 1 has a portal into cell 0 (face 4, side 0) and cell 0 one into
// cell 1 (face 5, side 1), both on the plane z = 1.
OcclusionBakeInput StackedCells()
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {3, 3, 3}};
    input.tree.push_back({});
    input.tree[0].tile = 0;
    input.tiles.emplace_back();
    for (int cell = 0; cell < 3; ++cell)
        input.tiles[0].cells.push_back({{{0, 0, float(cell)}, {3, 3, float(cell + 1)}}, {}, {}});
    OcclusionBakePortal down;
    down.cell = 1, down.targetCell = 0, down.face = 4, down.plane = 1;
    down.extentMin[0] = down.extentMin[1] = 0, down.extentMax[0] = down.extentMax[1] = 3;
    OcclusionBakePortal up = down;
    up.cell = 0, up.targetCell = 1, up.face = 5;
    input.tiles[0].portals = {up, down};
    return input;
}

} // namespace

TEST(OcclusionTraversalSetUp, LodScaleFollowsTheFloorAndTheDistanceScale)
{
    struct Case
    {
        float lod;
        bool withParameters;
        float scale;
        float expectedLod;
        float expectedScale2;
    };
    // The header floor is 50: divided by min(s, 1), with s of 0 or less counting as 1.
    for (const Case& c : {Case{10, false, 0, 50, 1}, Case{10, true, 0, 50, 1}, Case{10, true, -2, 50, 1},
                          Case{10, true, 0.5f, 100, 0.25f}, Case{10, true, 2, 50, 4}, Case{80, true, 1, 80, 1}}) {
        SCOPED_TRACE(c.scale);
        TraversalBench bench(WorldWithObject(false), LookCamera(kTraversalEye, kTraversalForward));
        OcclusionQueryParameters parameters{{2, 2, 2}, c.scale, 0, 0};
        PortalTraversal* traversal = bench.Build(c.lod, c.withParameters ? &parameters : nullptr);
        ASSERT_NE(traversal, nullptr);
        EXPECT_FLOAT_EQ(traversal->lodScale, c.expectedLod);
        EXPECT_FLOAT_EQ(traversal->distanceScale2[0], c.expectedScale2);
        EXPECT_FLOAT_EQ(traversal->distanceScale2[3], c.expectedScale2);
    }
}

TEST(OcclusionTraversalSetUp, AReferenceAwayFromTheEyeTurnsLevelSelectionOffOnlyWithObjectRecords)
{
    struct Case
    {
        bool records;
        uint8_t useReference;
        float x;
        float expected;
    };
    for (const Case& c : {Case{true, 1, 3, -1}, Case{true, 0, 3, 50}, Case{true, 1, 2, 50}, Case{false, 1, 3, 50}}) {
        SCOPED_TRACE(c.records * 100 + c.useReference * 10 + int(c.x));
        TraversalBench bench(WorldWithObject(c.records), LookCamera(kTraversalEye, kTraversalForward));
        OcclusionQueryParameters parameters{{c.x, 2, 2}, 1, c.useReference, 0};
        PortalTraversal* traversal = bench.Build(-1, &parameters);
        ASSERT_NE(traversal, nullptr);
        EXPECT_FLOAT_EQ(traversal->lodScale, c.expected);
        EXPECT_FLOAT_EQ(traversal->reference[0], c.useReference ? c.x : 2);
    }
}

TEST(OcclusionTraversalSetUp, DominantFaceAndDirectionFlagsFollowTheViewDirection)
{
    struct Case
    {
        float forward[3];
        int face;
        uint8_t positive[3];
    };
    for (const Case& c :
         {Case{{0.05f, 0.1f, -1}, 4, {1, 1, 0}}, Case{{0, 0, 1}, 5, {1, 1, 1}}, Case{{-1, 0.2f, 0.3f}, 0, {0, 1, 1}},
          Case{{0.1f, -1, 0}, 2, {1, 0, 1}}, Case{{1, 0, 1}, 1, {1, 1, 1}}}) {
        SCOPED_TRACE(c.face);
        TraversalBench bench(OneCellWorld(), LookCamera(kTraversalEye, c.forward));
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        EXPECT_EQ(traversal->dominantFace, c.face);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(traversal->directionPositive[axis], c.positive[axis]) << axis;
    }
}

TEST(OcclusionTraversalSetUp, FaceTableHoldsTheCrossProductsAndAMirroredCameraSwapsEachAxisPair)
{
    const float forward[3] = {0.3f, -0.2f, 1};
    TraversalBench bench(OneCellWorld(), LookCamera(kTraversalEye, forward));
    PortalTraversal* plain = bench.Build();
    ASSERT_NE(plain, nullptr);
    // Face 1 (axis x, positive): Q = A_1 = c2 x c0, P = A_2 = c0 x c1 over the x, y and w rows of the matrix.
    const float* m = bench.view.matrix;
    const float c0[3] = {m[0], m[4], m[12]}, c1[3] = {m[1], m[5], m[13]}, c2[3] = {m[2], m[6], m[14]};
    float q[3], p[3];
    OcclusionCross3(q, c2, c0);
    OcclusionCross3(p, c0, c1);
    EXPECT_FLOAT_EQ(plain->faces[1].r1[0], q[1]);
    EXPECT_FLOAT_EQ(plain->faces[1].r1[1], -p[1]);
    EXPECT_FLOAT_EQ(plain->faces[0].r2[0], -p[2]);
    EXPECT_FLOAT_EQ(plain->faces[0].r2[3], -q[2]);
    CoverageReference faces[6];
    std::memcpy(faces, plain->faces, sizeof(faces));
    ReleasePortalTraversal(plain);

    bench.view.mirrored = 1;
    PortalTraversal* mirrored = bench.Build();
    ASSERT_NE(mirrored, nullptr);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(std::memcmp(&mirrored->faces[face], &faces[face ^ 1], sizeof(CoverageReference)), 0) << face;
    EXPECT_NE(std::memcmp(&faces[0], &faces[1], sizeof(CoverageReference)), 0);
}

TEST(OcclusionTraversalSetUp, FullScreenCoverageSetsTheJobRectanglesWords)
{
    struct Case
    {
        int32_t job, jobs, columns;
        uint8_t rect[4];
    };
    for (const Case& c : {Case{0, 1, 0, {0, 0, 8, 16}}, Case{5, 16, 4, {2, 4, 4, 8}}, Case{3, 4, 2, {4, 8, 8, 16}}}) {
        SCOPED_TRACE(c.jobs);
        TraversalBench bench(OneCellWorld(), LookCamera(kTraversalEye, kTraversalForward), c.job, c.jobs, c.columns);
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        const CoverageRect& full = traversal->fullScreen;
        EXPECT_EQ(full.x0, c.rect[0]);
        EXPECT_EQ(full.y0, c.rect[1]);
        EXPECT_EQ(full.x1, c.rect[2]);
        EXPECT_EQ(full.y1, c.rect[3]);
        const uint32_t words = uint32_t(c.rect[2] - c.rect[0]) * (c.rect[3] - c.rect[1]);
        for (uint32_t word = 0; word < kCoverageScreenWords; ++word)
            EXPECT_EQ(full.words[word], word < words ? 0xFFFFFFFFu : 0u) << word;
    }
}

TEST(OcclusionTraversalSetUp, ReleaseRestoresTheArenaAndViewsAndNoRoomBuildsNothing)
{
    TraversalBench bench(OneCellWorld(), LookCamera(kTraversalEye, kTraversalForward));
    uint8_t* const before = bench.scope.current;
    const int32_t views = bench.context->viewCounter;
    PortalTraversal* traversal = bench.Build();
    ASSERT_NE(traversal, nullptr);
    EXPECT_EQ(bench.context->viewCounter, views + 2);
    // The traversal leaves room in one query block for the coverage page the portal walk takes next.
    uint8_t* const built = bench.scope.current;
    EXPECT_NE(ScopeAllocate(&bench.scope, sizeof(OcclusionBlockPage) + 8192), nullptr);
    bench.scope.current = built;
    EnterTile(traversal, 1, 0);
    EXPECT_EQ(bench.context->viewCounter, views + 3);
    ReleasePortalTraversal(traversal);
    EXPECT_EQ(bench.scope.current, before);
    EXPECT_EQ(bench.context->viewCounter, views);

    RayTraversal* ray = BuildRayTraversal(&bench.scope, kTraversalEye, nullptr, &bench.view);
    ASSERT_NE(ray, nullptr);
    ReleaseRayTraversal(ray);
    EXPECT_EQ(bench.scope.current, before);
    EXPECT_EQ(bench.context->viewCounter, views);

    // Leave less room than the pools need: nothing is taken and the query fails with 2.
    bench.scope.current = bench.scope.end - 40000;
    uint8_t* const tight = bench.scope.current;
    EXPECT_EQ(bench.Build(), nullptr);
    EXPECT_EQ(bench.scope.result, kOcclusionResultOutOfMemory);
    EXPECT_EQ(bench.scope.current, tight);
    EXPECT_EQ(bench.context->viewCounter, views);
}

TEST(OcclusionTraversalSetUp, TileReciprocalRefinesAndTakesOneForFlatAxes)
{
    const float scale[4] = {0, 2, 1.0f / 65535, 1e-3f};
    float out[4];
    TileReciprocal(scale, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], 0.5f, 0.5f * 1e-6f);
    EXPECT_NEAR(out[2], 65535.0f, 65535.0f * 1e-6f);
    EXPECT_NEAR(out[3], 1000.0f, 1000.0f * 1e-6f);
    EXPECT_EQ(TruncateToInt(-2.7), -2);
    EXPECT_EQ(TruncateToInt(1e30), 2147483647);
    EXPECT_EQ(TruncateToInt(-1e30), -2147483647 - 1);
    EXPECT_EQ(TruncateToInt(std::nan("")), 0);
}

TEST(OcclusionTilePath, RowsWalkTheTileListFromTheMarker)
{
    TraversalBench bench(SplitTileWorld(), LookCamera(kTraversalEye, kTraversalForward));
    PortalTraversal* traversal = bench.Build();
    ASSERT_NE(traversal, nullptr);
    uint16_t* table = traversal->walker.nodeTable;
    table[1] = kTileEntryInner | 2;
    table[2] = kTileEntryInner | 4;
    table[3] = kTileEntryInner | 6;
    // Three rows of three columns, row t at bits 3t: {2}, {0, 2}, {0}.
    uint32_t row = (1u << 2) | ((1u | 4u) << 3) | (1u << 6);
    OcclusionArrayView matrix{&bench.context->arena, reinterpret_cast<const uint8_t*>(&row), nullptr, 0, 4, 1};
    bench.context->tileMatrix = &matrix;
    bench.context->columnCount = 3;
    TileOrderWalker* walker = &traversal->walker;

    EXPECT_EQ(TilePathNode(walker, 0), 1u);
    EXPECT_EQ(walker->pathCount, 0u);
    EXPECT_EQ(TilePathNode(walker, 1), 6u);
    ASSERT_EQ(walker->pathCount, 2u);
    EXPECT_EQ(walker->path[0], 1);
    EXPECT_EQ(walker->path[1], 3);
    EXPECT_EQ(walker->path[2], 6);
    EXPECT_EQ(TilePathNode(walker, 2), 7u);

    // The same tile again reads no row: a changed row and a changed table give the cached answer.
    row = 0;
    table[3] = kTileEntryInner | kTileEntryPending | 6;
    EXPECT_EQ(TilePathNode(walker, 2), 7u);
    EXPECT_EQ(walker->pathCount, 2u);
    // Another tile reads its row; entries already flagged pending are not recorded again.
    row = (1u | 4u) << 3;
    EXPECT_EQ(TilePathNode(walker, 1), 6u);
    ASSERT_EQ(walker->pathCount, 1u);
    EXPECT_EQ(walker->path[0], 1);
    // A path running past the collected list answers 0.
    table[3] = 0;
    row = 1u << 6;
    EXPECT_EQ(TilePathNode(walker, 2), 0u);
    bench.context->tileMatrix = nullptr;
    EXPECT_EQ(TilePathNode(walker, 0), 0u);
}

TEST(OcclusionTileOrder, ChildrenComeFrontToBackAndEmptyEntriesArePopped)
{
    struct Case
    {
        float forward[3];
        bool byPoint;
        float pointX;
        uint16_t lower, upper;
        std::vector<uint32_t> order; // tile-tree nodes in the order handed out
    };
    const std::vector<Case> cases = {
        {{1, 0, 0.2f}, false, 0, kTileEntryPending, kTileEntryPending, {1, 2}},
        {{-1, 0, 0.2f}, false, 0, kTileEntryPending, kTileEntryPending, {2, 1}},
        {{-1, 0, 0.2f}, true, 1, kTileEntryPending, kTileEntryPending, {1, 2}},
        {{1, 0, 0.2f}, true, 3, kTileEntryPending, kTileEntryPending, {2, 1}},
        {{1, 0, 0.2f}, true, 2, kTileEntryPending, kTileEntryPending, {2, 1}},
        {{1, 0, 0.2f}, false, 0, 0, kTileEntryPending, {2}},
        {{-1, 0, 0.2f}, false, 0, kTileEntryPending, 0, {1}},
        {{1, 0, 0.2f}, false, 0, 0, 0, {}},
    };
    for (size_t at = 0; at < cases.size(); ++at) {
        const Case& c = cases[at];
        SCOPED_TRACE(at);
        TraversalBench bench(SplitTileWorld(), LookCamera(kTraversalEye, c.forward));
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        TileOrderWalker* walker = &traversal->walker;
        walker->orderByPoint = c.byPoint;
        walker->queryPoint[0] = c.pointX;
        walker->nodeTable[1] = kTileEntryInner | 2;
        walker->nodeTable[2] = c.lower;
        walker->nodeTable[3] = c.upper;
        walker->nodeBits[0] = 0x7;
        ResetTileOrder(walker, OcclusionDataBounds(bench.data.get()));
        std::vector<uint32_t> order;
        uint32_t node = 99;
        for (uint32_t entry; (entry = NextTileInOrder(walker, &node)) != 0 && order.size() < 4;) {
            EXPECT_EQ(entry, node + 1);
            order.push_back(node);
            walker->nodeTable[entry] = 0;
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(node, 0u);
        // Every popped leaf's bit is cleared; the root's entry was replaced by its children, not popped.
        EXPECT_EQ(walker->nodeBits[0], 1u);
    }
}

TEST(OcclusionCellOrder, QueuedCellsInFrontAreHandedOutFirst)
{
    struct Case
    {
        float eyeZ;
        std::vector<uint32_t> queue; // cells in queue order
        uint16_t activeCount;        // 0: the queue's length
        std::vector<uint32_t> order;
        int32_t sortFailures;
    };
    const std::vector<Case> cases = {
        // The eye below z = 1 sees cell 0 through cell 1's portal: cell 0 comes first.
        {0.5f, {1, 0}, 0, {0, 1}, 1},
        {0.5f, {0, 1}, 0, {0, 1}, -1},
        // With one active cell the first is handed out without looking at its portals.
        {0.5f, {1, 0}, 1, {1, 0}, -1},
        // From above, cell 1's portal faces away: the queue order stands.
        {2.5f, {1, 0}, 0, {1, 0}, -1},
        {2.5f, {0, 1, 2}, 0, {1, 0, 2}, 1},
        // Within the tolerance of the plane a portal does not count.
        {1.0f, {1, 0}, 0, {1, 0}, -1},
    };
    for (size_t at = 0; at < cases.size(); ++at) {
        const Case& c = cases[at];
        SCOPED_TRACE(at);
        const float eye[3] = {1.5f, 1.5f, c.eyeZ};
        TraversalBench bench(StackedCells(), LookCamera(eye, kTraversalForward));
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        // Start cells are pushed on the chain's front: enqueue in reverse to get the wanted queue.
        for (size_t cell = c.queue.size(); cell-- > 0;)
            ASSERT_TRUE(EnqueueStartCell(traversal, 1, c.queue[cell]));
        EnterTile(traversal, 1, 0);
        EXPECT_EQ(traversal->activeCount, c.queue.size());
        for (uint32_t cell : c.queue)
            EXPECT_EQ(traversal->cellMap[cell] & kCellStateMask, kCellQueued);
        if (c.activeCount)
            traversal->activeCount = c.activeCount;
        std::vector<uint32_t> order;
        for (uint16_t slot; (slot = OrderCells(traversal)) != 0;) {
            order.push_back(traversal->slots[slot].key);
            // A handed-out cell leaves the queue; the others are queued again, none set aside.
            for (uint16_t other = traversal->slots[0].next; other != 0; other = traversal->slots[other].next)
                EXPECT_EQ(traversal->cellMap[traversal->slots[other].key], kCellQueued | other);
            traversal->cellMap[traversal->slots[slot].key] = 0;
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(GetStatistic(&bench.scope, kStatCellSortFailures), c.sortFailures);
        EXPECT_EQ(GetStatistic(&bench.scope, kStatTilesVisited), 1);
    }
}

TEST(OcclusionTraversalSlots, SlotsComeFromTheFreeListThenFromFinishedCells)
{
    TraversalBench bench(StackedCells(), LookCamera(kTraversalEye, kTraversalForward));
    PortalTraversal* traversal = bench.Build();
    ASSERT_NE(traversal, nullptr);
    EXPECT_EQ(AllocateSlot(traversal, 2), 1);
    EXPECT_EQ(AllocateSlot(traversal, 1), 2);
    // A start cell takes a slot once; the cell map says it is queued.
    ASSERT_TRUE(EnqueueStartCell(traversal, 1, 0));
    ASSERT_TRUE(EnqueueStartCell(traversal, 1, 0));
    EXPECT_EQ(traversal->pendingHeads[1], 3);
    EXPECT_EQ(traversal->slots[3].next, 0);
    EXPECT_EQ(traversal->cellMap[0], kCellQueued | 3);
    EXPECT_EQ(traversal->walker.nodeTable[1], kTileEntryPending);
    EXPECT_EQ(traversal->slots[3].rect.words, traversal->fullScreen.words);
    uint32_t state = 9;
    EXPECT_EQ(FindOrAllocateSlot(traversal, 1, 0, &state), 3);
    EXPECT_EQ(state, 2u);
    EXPECT_EQ(FindOrAllocateSlot(traversal, 1, 2, &state), 4);
    EXPECT_EQ(state, 0u);

    // An empty free list reclaims the newest finished cell, or gives nothing.
    EnterTile(traversal, 1, 0);
    traversal->freeHead = 0;
    EXPECT_EQ(AllocateSlot(traversal, 1), 0);
    traversal->finishedHead = 1;
    traversal->slots[1].next = 2;
    traversal->cellMap[2] = kCellFinished | 1;
    const int32_t budget = traversal->reclaimBudget;
    EXPECT_EQ(AllocateSlot(traversal, 1), 1);
    EXPECT_EQ(traversal->slots[1].key, 1);
    EXPECT_EQ(traversal->cellMap[2], 1);
    EXPECT_EQ(traversal->finishedHead, 2);
    EXPECT_EQ(traversal->reclaimBudget, budget - 1);
    traversal->finishedHead = 0;
    EXPECT_FALSE(EnqueueStartCell(traversal, 1, 2));
    EXPECT_TRUE(traversal->slotsExhausted);
}

TEST(OcclusionRayTraversal, SetUpAndCellVisits)
{
    OcclusionBakeInput input = StackedCells();
    OcclusionBakeObject object;
    object.box = {{1, 1, 1}, {2, 2, 2}};
    object.cells = {{0, 1}};
    input.objects.push_back(object);
    const float eye[3] = {1.5f, 1.5f, 0.5f};
    TraversalBench bench(input, LookCamera(eye, kTraversalForward));
    OcclusionQueryParameters parameters{{0, 0, 0}, -3, 0, 0.25f};
    RayTraversal* ray = BuildRayTraversal(&bench.scope, eye, &parameters, &bench.view);
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->cellCount, 3u);
    EXPECT_FLOAT_EQ(ray->distanceScale2[2], 1);
    EXPECT_FLOAT_EQ(ray->minimumArea, 0.25f);
    EXPECT_EQ(ray->stack[255][0], -1);
    EXPECT_EQ(ray->farDepth, 1.0f);
    // The far plane's corners at 100 along z: 64 steps of the diagonal span from the centre to a corner.
    EXPECT_NEAR(ray->diagonal1[0] * 64, 100, 1e-2);
    EXPECT_NEAR(ray->diagonal2[0] * 64, -100, 1e-2);
    EXPECT_NEAR(ray->spread[1], 100.0f / 64, 1e-3);

    RayWalker walker;
    InitRayWalker(&walker, &bench.scope, eye, ray->visitedCells);
    EXPECT_FALSE(VisitRayCell(&walker, 0));
    ASSERT_TRUE(LoadRayTile(&walker, 0));
    EXPECT_EQ(walker.originInTile[2], int32_t(65535.0 / 3 * 0.5));
    EXPECT_TRUE(VisitRayCell(&walker, 1));
    EXPECT_EQ(walker.cachedCell, 1);
    EXPECT_EQ(walker.portalCount, 1u);
    EXPECT_EQ(walker.firstPortal, 1u);
    EXPECT_EQ(ray->visitedCells[0], 2u);
    EXPECT_TRUE(VisitRayCell(&walker, 0));
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&walker), reinterpret_cast<uint8_t*>(&walker + 1));
    EXPECT_FALSE(VisitRayCell(&walker, 1));
    EXPECT_EQ(std::memcmp(before.data(), &walker, sizeof(walker)), 0);
    EXPECT_FALSE(VisitRayCell(&walker, 3));
    EXPECT_EQ(GetStatistic(&bench.scope, kStatCellsProcessed), 2);
    ReleaseRayWalker(&walker);
    ReleaseRayTraversal(ray);
}

TEST(OcclusionTraversalTiles, EnteringATileSetsItsUnitsPlanesAndBudget)
{
    struct Case
    {
        float eye[3];
        float margin;
        bool staticSwitch;
        bool crossed;
    };
    // The tile spans 3 on every axis: a tile unit is 3 / 65535.
    for (const Case& c : {Case{{1.5f, 1.5f, 0.5f}, 0, false, true}, Case{{1.5f, 1.5f, -5}, 0.25f, true, false}}) {
        SCOPED_TRACE(c.margin);
        OcclusionBakeInput input = StackedCells();
        input.tiles[0].margin = 0.5f;
        input.staticTables = OcclusionBakeStatic::CubeTables;
        OcclusionBakeObject object;
        object.box = {{1, 1, 1}, {2, 2, 2}};
        object.cells = {{0, 0}};
        object.staticDistances.assign(kStaticDirections, 0x7F7F);
        input.objects.push_back(object);
        TraversalBench bench(input, LookCamera(c.eye, kTraversalForward), 0, 1, 0, c.margin);
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        traversal->staticCullingSwitch = c.staticSwitch;
        EnterTile(traversal, 1, 0);
        const double unit = 65535.0 / 3;
        EXPECT_NEAR(traversal->tileReciprocal[2], unit, unit * 1e-6);
        EXPECT_NEAR(traversal->eyeInTile[2], int32_t(unit * (c.eye[2] - 0)), 2);
        EXPECT_NEAR(traversal->tolerance[0], int32_t(unit * (0.5 + c.margin) + 1), 1);
        EXPECT_EQ(traversal->tileStaticCulling, c.staticSwitch);
        EXPECT_EQ(traversal->reclaimBudget, 6);
        EXPECT_EQ(traversal->tileCellCount, 3u);
        // From inside the tile its box crosses the near and side planes; from 5 in front of it, none.
        EXPECT_EQ(traversal->crossedPlanes[0] > 0, c.crossed);
    }
}
