#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Runtime/Occlusion/OcclusionKdWalker.h"
#include "Runtime/Occlusion/OcclusionPointLocation.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {
struct BoundBlock
{
    explicit BoundBlock(const OcclusionData* data)
    {
        context = MakeQueryContext(bytes, sizeof(bytes));
        BindOcclusionData(context, data);
    }
    alignas(16) uint8_t bytes[kOcclusionQueryBlockBytes];
    OcclusionQueryContext* context;
};

// Two tiles side by side on x (split at 2), the upper one cut into two cells on z at 1.
OcclusionBakeInput TwoTileWorld()
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {4, 4, 4}};
    input.tree.resize(3);
    input.tree[0] = {0, 2.0f, 1, 2, -1, 0};
    input.tree[1].tile = 0;
    input.tree[2].tile = 1;
    input.tiles.resize(2);
    input.tiles[0].cells.push_back({{{0, 0, 0}, {2, 4, 4}}, {}, {0}});
    input.tiles[1].cells.push_back({{{2, 0, 0}, {4, 4, 1}}, {}, {1}});
    input.tiles[1].cells.push_back({{{2, 0, 1}, {4, 4, 4}}, {}, {1}});
    input.clusters.resize(2);
    return input;
}

TEST(OcclusionKdWalker, LeafOnlyTreePushesOneLeafEntry)
{
    const OcclusionDataPtr data = LoadForTest(BakeForTest(OneCellWorld()));
    ASSERT_TRUE(data);
    BoundBlock block(data.get());
    KdWalker walker;
    ClearKdWalker(walker);
    EXPECT_TRUE(KdWalkerEmpty(walker));
    EXPECT_EQ(walker.entries[39].node, -1);
    const OcclusionBox bounds = GetDataBounds(block.context);
    EXPECT_EQ(bounds.max[2], 4.0f);
    ResetKdWalker(walker, TileTreeOf(data.get()), bounds);
    ASSERT_EQ(walker.top, 0);
    const KdWalkerEntry& root = KdWalkerTop(walker);
    EXPECT_EQ(root.code, kKdLeafCode);
    EXPECT_EQ(root.node, 0);
    EXPECT_EQ(root.openFaces, 0x3F);
    EXPECT_EQ(uint32_t(root.node) - InnerRank(walker.tree, 0), 0u);
    EXPECT_FALSE(PushChildren(walker, kKdBothChildren, 1.0f, 0));
    // A tree without nodes leaves the walker empty.
    KdTree empty{};
    ResetKdWalker(walker, empty, bounds);
    EXPECT_TRUE(KdWalkerEmpty(walker));
}

TEST(OcclusionKdWalker, ChildrenShareTheSplitAndFollowTheOrder)
{
    const OcclusionDataPtr data = LoadForTest(BakeForTest(TwoTileWorld()));
    ASSERT_TRUE(data);
    BoundBlock block(data.get());
    KdWalker walker;
    const KdTree tree = TileTreeOf(data.get());
    const OcclusionBox bounds = GetDataBounds(block.context);
    for (uint32_t order = 0; order < 2; ++order) {
        ResetKdWalker(walker, tree, bounds);
        const float split = SplitValue(tree, 0, bounds.min, bounds.max, 0);
        EXPECT_EQ(split, 2.0f);
        ASSERT_TRUE(PushChildren(walker, kKdBothChildren, split, order, 10, 20));
        ASSERT_EQ(walker.top, 1);
        const KdWalkerEntry& top = walker.entries[1];
        const KdWalkerEntry& below = walker.entries[0];
        const KdWalkerEntry& lower = order == 1 ? top : below;
        const KdWalkerEntry& upper = order == 1 ? below : top;
        EXPECT_EQ(lower.side, kKdLowerSide);
        EXPECT_EQ(upper.side, kKdUpperSide);
        EXPECT_EQ(lower.node, 1);
        EXPECT_EQ(upper.node, 2);
        EXPECT_EQ(lower.maximum[0], 2.0f);
        EXPECT_EQ(upper.minimum[0], 2.0f);
        EXPECT_EQ(lower.minimum[0], 0.0f);
        EXPECT_EQ(upper.maximum[0], 4.0f);
        EXPECT_EQ(lower.openFaces, 0x3F & ~0x02);
        EXPECT_EQ(upper.openFaces, 0x3F & ~0x01);
        EXPECT_EQ(lower.user, 10);
        EXPECT_EQ(upper.user, 20);
        EXPECT_EQ(lower.depth, 1);
        EXPECT_EQ(upper.code, kKdLeafCode);
    }
    // One child replaces the top entry; the second form keeps the user value.
    ResetKdWalker(walker, tree, bounds);
    walker.entries[0].user = 7;
    ASSERT_TRUE(PushChildren(walker, kKdUpperChild, 2.0f, 0));
    EXPECT_EQ(walker.top, 0);
    EXPECT_EQ(walker.entries[0].node, 2);
    EXPECT_EQ(walker.entries[0].user, 7);
    // A full stack refuses both children.
    ResetKdWalker(walker, tree, bounds);
    walker.entries[39] = walker.entries[0];
    walker.top = 39;
    EXPECT_FALSE(PushChildren(walker, kKdBothChildren, 2.0f, 0));
    EXPECT_EQ(walker.top, 39);
}

TEST(OcclusionKdWalker, PointsFindTheirTilesAndCells)
{
    const OcclusionBakeInput input = TwoTileWorld();
    const OcclusionDataPtr data = LoadForTest(BakeForTest(input));
    ASSERT_TRUE(data);
    BoundBlock block(data.get());
    KdWalker walker;
    // A point on the tile split goes to the upper tile, on the cell split to the upper cell.
    const float onSplit[3] = {2, 1, 1};
    EXPECT_EQ(LocateTile(data.get(), onSplit), 2);
    const OcclusionTileRef upper = GetTile(block.context, 2);
    ASSERT_NE(upper.tile, nullptr);
    EXPECT_EQ(upper.data, data.get());
    EXPECT_EQ(FindCellInTile(walker, upper.tile, onSplit), 1);
    const float below[3] = {2, 1, 0.999f};
    EXPECT_EQ(FindCellInTile(walker, upper.tile, below), 0);
    EXPECT_EQ(TileCellCluster(upper.tile, 1), 1);
    EXPECT_EQ(TileCellCluster(upper.tile, 2), -1);
    // The root carries no tile; nodes past the table have none either.
    EXPECT_EQ(GetTile(block.context, 0).tile, nullptr);
    EXPECT_EQ(GetTile(block.context, 3).tile, nullptr);

    // Over the mixed cells with BSP leaves, the walker agrees with the point location.
    const OcclusionDataPtr mixed = LoadForTest(BakeForTest(MixedCellsWorld()));
    ASSERT_TRUE(mixed);
    BoundBlock mixedBlock(mixed.get());
    const uint8_t* tile = GetTile(mixedBlock.context, 0).tile;
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(TileCellCluster(tile, 0), -1);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0, 4);
    for (int index = 0; index < 500; ++index) {
        const float point[3] = {coordinate(random), coordinate(random), coordinate(random)};
        EXPECT_EQ(FindCellInTile(walker, tile, point), LocateCellInTile(mixed.get(), 0, point));
    }
}

TEST(OcclusionKdWalker, BspContainsCellSearchesBothSides)
{
    // A hand-made tile record: node 0 splits into node 1 (front) and a back leaf of cell 4; node 1 has cell 5 on
    // both sides.
    alignas(16) uint8_t tile[kOcclusionTileBytes + 3 * kBspNodeBytes] = {};
    const uint32_t nodesAt = kOcclusionTileBytes;
    std::memcpy(tile + kTileBspNodes, &nodesAt, 4);
    const uint32_t words[] = {kBspBackLeaf, (1u << 16) | 4, kBspBackLeaf | kBspFrontLeaf, (5u << 16) | 5};
    std::memcpy(tile + nodesAt, words, sizeof(words));
    EXPECT_TRUE(BspContainsCell(tile, 1, 5));
    EXPECT_FALSE(BspContainsCell(tile, 1, 4));
    EXPECT_TRUE(BspContainsCell(tile, 0, 5));
    EXPECT_TRUE(BspContainsCell(tile, 0, 4));
    EXPECT_FALSE(BspContainsCell(tile, 0, 6));
}
} // namespace
