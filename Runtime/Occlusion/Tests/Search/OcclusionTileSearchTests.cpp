#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionPointLocation.h"
#include "Runtime/Occlusion/OcclusionTileSearch.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestTraversal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {
OcclusionQueryVolume PointVolume(const float point[3])
{
    OcclusionQueryVolume volume{};
    volume.kind = 2;
    for (int axis = 0; axis < 3; ++axis)
        volume.point[axis] = point[axis];
    return volume;
}

std::set<uint32_t> Collected(const PortalTraversal* traversal)
{
    std::set<uint32_t> tiles;
    for (uint32_t tile = 0; tile < traversal->collectedTileBits; ++tile)
        if (TestBit(traversal->collectedTiles, tile))
            tiles.insert(tile);
    return tiles;
}

// x 0-100: node 1 over x 0-50 carries the coarse tile 2 (level distance 10) above the leaf tiles 0 and 1; node 2,
// the leaf tile 3 over x 50-100, holds the eye.
OcclusionBakeInput CoarseWorld()
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {100, 10, 10}};
    input.tree.resize(5);
    input.tree[0].axis = 0, input.tree[0].split = 50, input.tree[0].lower = 1, input.tree[0].upper = 2;
    input.tree[1].axis = 0, input.tree[1].split = 25, input.tree[1].lower = 3, input.tree[1].upper = 4;
    input.tree[1].tile = 2, input.tree[1].levelDistance = 10;
    input.tree[2].tile = 3, input.tree[3].tile = 0, input.tree[4].tile = 1;
    input.tiles.resize(4);
    input.tiles[0].cells.push_back({{{0, 0, 0}, {25, 10, 10}}, {}, {}});
    input.tiles[1].cells.push_back({{{25, 0, 0}, {50, 10, 10}}, {}, {}});
    input.tiles[2].cells.push_back({{{0, 0, 0}, {50, 10, 10}}, {}, {}});
    input.tiles[3].cells.push_back({{{50, 0, 0}, {100, 10, 10}}, {}, {}});
    return input;
}
} // namespace

TEST(OcclusionTileSearch, CollectsTheTilesInViewAndQueuesTheEyesCell)
{
    struct Case
    {
        float forward[3];
        std::set<uint32_t> tiles;
    };
    const float eye[3] = {1, 2, 2};
    for (const Case& c : {Case{{1, 0, 0.1f}, {1, 2}}, Case{{-1, 0, 0.1f}, {1}}}) {
        SCOPED_TRACE(c.forward[0]);
        TraversalBench bench(SplitTileWorld(), LookCamera(eye, c.forward));
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        EXPECT_TRUE(CollectTiles(traversal, PointVolume(eye), -1, -1));
        EXPECT_EQ(Collected(traversal), c.tiles);
        const uint16_t* list = traversal->walker.nodeTable;
        EXPECT_EQ(list[1], kTileEntryInner | 2);
        EXPECT_EQ(list[2], kTileEntryPending);
        EXPECT_EQ(list[3], 0);
        ASSERT_NE(traversal->pendingHeads[2], 0);
        EXPECT_EQ(traversal->slots[traversal->pendingHeads[2]].key, 0);
        EXPECT_EQ(bench.scope.result, kOcclusionResultOk);
        // The tile iterator starts at the root and hands out the eye's tile.
        uint32_t node = 0;
        EXPECT_EQ(NextTileInOrder(&traversal->walker, &node), 2u);
        EXPECT_EQ(node, 1u);
    }
}

TEST(OcclusionTileSearch, CoarseTilesAreChosenOnlyWithAPositiveLodScale)
{
    struct Case
    {
        float lod;
        std::set<uint32_t> tiles;
    };
    // Tile keys: node 1 (coarse) 1, node 2 2, nodes 3 and 4 keys 3 and 4. The eye is 45 from node 1's box.
    const float eye[3] = {95, 5, 5};
    const float forward[3] = {-1, 0, 0.05f};
    for (const Case& c :
         {Case{1, {1, 2}}, Case{4, {1, 2}}, Case{5, {2, 3, 4}}, Case{0, {2, 3, 4}}, Case{-1, {2, 3, 4}}}) {
        SCOPED_TRACE(c.lod);
        TraversalBench bench(CoarseWorld(), LookCamera(eye, forward));
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        EXPECT_TRUE(CollectTiles(traversal, PointVolume(eye), -1, c.lod));
        EXPECT_EQ(Collected(traversal), c.tiles);
    }
}

TEST(OcclusionTileSearch, AFullTileListStopsTheSearch)
{
    const float eye[3] = {1, 2, 2}, forward[3] = {1, 0, 0};
    for (const uint32_t entries : {3u, 4u}) {
        TraversalBench bench(SplitTileWorld(), LookCamera(eye, forward));
        PortalTraversal* traversal = bench.Build(-1, nullptr, entries);
        ASSERT_NE(traversal, nullptr);
        EXPECT_EQ(CollectTiles(traversal, PointVolume(eye), -1, -1), entries == 4) << entries;
    }
}

TEST(OcclusionTileSearch, ATileWithoutCellDataSetsResultSevenAndTheSearchGoesOn)
{
    OcclusionBakeInput input = SplitTileWorld();
    input.tiles[0].cells.clear();
    const float eye[3] = {1, 2, 2}, forward[3] = {1, 0, 0.1f};
    TraversalBench bench(input, LookCamera(eye, forward));
    PortalTraversal* traversal = bench.Build();
    ASSERT_NE(traversal, nullptr);
    EXPECT_TRUE(CollectTiles(traversal, PointVolume(eye), -1, -1));
    EXPECT_EQ(bench.scope.result, kOcclusionResultMissingState);
    EXPECT_EQ(Collected(traversal), (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(traversal->walker.nodeTable[2], 0);
}

TEST(OcclusionTileSearch, AStartObjectStartsOnlyFromTheCellsListingIt)
{
    OcclusionBakeInput input = OneCellWorld();
    input.tiles[0].cells.clear();
    for (int cell = 0; cell < 3; ++cell)
        input.tiles[0].cells.push_back({{{0, 0, float(cell)}, {4, 4, float(cell + 1)}}, {}, {}});
    OcclusionBakeObject first, second;
    first.box = second.box = {{1, 1, 1}, {2, 2, 2}};
    first.cells = {{0, 2}};
    second.cells = {{0, 0}, {0, 1}};
    input.objects = {first, second, first};
    input.objects[2].cells.clear();
    const float eye[3] = {2, 2, 0.5f}, forward[3] = {0, 0, 1};
    struct Case
    {
        int32_t object;
        std::vector<uint32_t> cells;
    };
    OcclusionQueryVolume everything{};
    everything.kind = 3;
    for (const Case& c : {Case{0, {2}}, Case{1, {0, 1}}, Case{2, {}}}) {
        SCOPED_TRACE(c.object);
        TraversalBench bench(input, LookCamera(eye, forward));
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        EXPECT_TRUE(CollectTiles(traversal, everything, c.object, -1));
        std::vector<uint32_t> queued;
        for (uint32_t cell = 0; cell < 3; ++cell)
            if (traversal->cellMap[cell] & kCellStateMask)
                queued.push_back(cell);
        EXPECT_EQ(queued, c.cells);
        // A one-tile tree whose tile starts nothing leaves the root entry empty.
        EXPECT_EQ(traversal->walker.nodeTable[1], c.cells.empty() ? 0 : kTileEntryPending);
    }
}

TEST(OcclusionTileSearch, AnEyeInAGapOfTheOnlyTileStartsNothing)
{
    const float gap[3] = {3.5f, 1, 2}, inside[3] = {0.5f, 3, 2}, forward[3] = {-1, 0, 0.1f};
    EXPECT_EQ(LocatePoint(LoadForTest(BakeForTest(MixedCellsWorld())).get(), gap).cell, -1);
    for (const float* eye : {gap, inside}) {
        TraversalBench bench(MixedCellsWorld(), LookCamera(eye, forward));
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        EXPECT_TRUE(CollectTiles(traversal, PointVolume(eye), -1, -1));
        EXPECT_EQ(traversal->walker.nodeTable[1], eye == gap ? 0 : kTileEntryPending);
    }
}

TEST(OcclusionTileSearch, PointsOnSplitsAndFacesOfTheWorld)
{
    const OcclusionDataPtr data = LoadForTest(BakeForTest(SplitTileWorld()));
    struct Case
    {
        float point[3];
        int32_t tile, cell;
    };
    const float hair = std::nextafter(4.0f, 5.0f);
    for (const Case& c :
         {Case{{2, 1, 1}, 2, 0}, Case{{std::nextafter(2.0f, 0.0f), 1, 1}, 1, 0}, Case{{4, 4, 4}, 2, 0},
          Case{{0, 0, 0}, 1, 0}, Case{{hair, 1, 1}, -1, -1}, Case{{1, 1, -std::nextafter(0.0f, 1.0f)}, -1, -1}}) {
        SCOPED_TRACE(c.point[0]);
        const OcclusionLocation location = LocatePoint(data.get(), c.point);
        EXPECT_EQ(location.tile, c.tile);
        EXPECT_EQ(location.cell, c.cell);
    }
}

TEST(OcclusionTileSearch, CollectedTilesMatchAPlainTestOfEveryTile)
{
    OcclusionBakeGridShape shape;
    shape.levels = 6;
    const OcclusionBakeInput input = MakeOcclusionBakeGrid(shape);
    const std::vector<uint32_t> keys = OcclusionBakeTileKeys(input);
    ASSERT_EQ(keys.size(), 64u);
    std::mt19937 random(2110);
    std::uniform_real_distribution<float> unit(0, 1), signed_(-1, 1);
    for (int round = 0; round < 40; ++round) {
        float eye[3], forward[3];
        for (int axis = 0; axis < 3; ++axis) {
            eye[axis] = input.world.min[axis] + (input.world.max[axis] - input.world.min[axis]) * unit(random);
            forward[axis] = signed_(random);
        }
        SCOPED_TRACE(round);
        TraversalBench bench(input, LookCamera(eye, forward, 0.1f, 10 + 10 * float(round % 5)));
        PortalTraversal* traversal = bench.Build();
        ASSERT_NE(traversal, nullptr);
        ASSERT_TRUE(CollectTiles(traversal, PointVolume(eye), -1, -1));
        const OcclusionLocation at = LocatePoint(bench.data.get(), eye);
        std::set<uint32_t> expected;
        for (uint32_t key : keys) {
            const uint8_t* tile = GetOcclusionTile(bench.data.get(), key);
            ASSERT_NE(tile, nullptr);
            const float margin = OcclusionFloatAt(tile, kTileMargin);
            float minimum[4], maximum[4];
            for (int axis = 0; axis < 3; ++axis) {
                minimum[axis] = OcclusionFloatAt(tile, kTileBoundsMin + 4 * axis) - margin;
                maximum[axis] = OcclusionFloatAt(tile, kTileBoundsMax + 4 * axis) + margin;
            }
            minimum[3] = maximum[3] = 1;
            bool inView = true;
            for (int32_t plane = 0; plane < bench.view.planeCount; ++plane) {
                const float* p = bench.view.rawPlanes[plane];
                float value = p[3];
                for (int axis = 0; axis < 3; ++axis)
                    value += p[axis] * (p[axis] > 0 ? maximum[axis] : minimum[axis]);
                inView = inView && value >= 0;
            }
            if (inView || (at.tile == int32_t(key) && at.cell >= 0))
                expected.insert(key);
        }
        EXPECT_EQ(Collected(traversal), expected);
    }
}
