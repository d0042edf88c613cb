#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {
using ::testing::HasSubstr;

std::string ValidateBaked(const OcclusionBakeInput& input, const OcclusionBakeOptions& options = {})
{
    OcclusionDataPtr data = LoadForTest(BakeForTest(input, options));
    EXPECT_NE(data, nullptr);
    return data ? ValidateOcclusionData(data.get()) : "not loaded";
}

OcclusionBakeInput StaticGrid(OcclusionBakeStatic tables)
{
    OcclusionBakeGridShape shape;
    shape.staticTables = tables;
    return MakeOcclusionBakeGrid(shape);
}

TEST(OcclusionDataValidation, SoundBlobsOfBothByteOrdersPass)
{
    OcclusionBakeGridShape wide;
    wide.levels = 4;
    wide.cellsX = 3;
    wide.cellsZ = 3;
    wide.bspCells = false;
    const OcclusionBakeInput inputs[] = {MakeOcclusionBakeGrid({}),
                                         MakeOcclusionBakeGrid(wide),
                                         StaticGrid(OcclusionBakeStatic::CubeTables),
                                         StaticGrid(OcclusionBakeStatic::DirectionBits),
                                         OneCellWorld(),
                                         MixedCellsWorld(),
                                         OcclusionBakeInput()};
    for (const OcclusionBakeInput& input : inputs)
        for (bool otherByteOrder : {false, true}) {
            SCOPED_TRACE(otherByteOrder);
            OcclusionBakeOptions options;
            options.otherByteOrder = otherByteOrder;
            EXPECT_EQ(ValidateBaked(input, options), "");
        }
}

TEST(OcclusionDataValidation, EachDamagedFieldIsRefusedWithItsText)
{
    // The grid's first tile is tile 0 of the input, key 3 (the tree's leftmost leaf), with 5 cells; there are 7
    // tile keys, 12 objects and 4 clusters.
    struct Case
    {
        OcclusionBakeDamage damage;
        const char* text;
        OcclusionBakeStatic tables = OcclusionBakeStatic::None;
        uint32_t levels = 2;
    };
    const Case cases[] = {
        {OcclusionBakeDamage::TileTablePastEnd, "the tile table at offset "},
        {OcclusionBakeDamage::TileRecordPastEnd, "tile 3: its record at offset "},
        {OcclusionBakeDamage::LeafWidthZero, "tile 3: its leaf values are 0 bits wide (1 to 31)"},
        {OcclusionBakeDamage::LeafPastCells, "tile 3: a leaf names cell 5 of its 5"},
        {OcclusionBakeDamage::BspLeafPastCells, "tile 3: its BSP node 0 names cell 5 of its 5"},
        {OcclusionBakeDamage::BspChildBackwards, "tile 3: its BSP node 0 leads back to node 0"},
        {OcclusionBakeDamage::BspPlanePastEnd, "tile 3: its BSP node 0 names plane "},
        {OcclusionBakeDamage::PortalToTile4096, "tile 3, cell 0: portal 0 leads to tile 4096 of 7"},
        {OcclusionBakeDamage::PortalToMissingCell, "tile 3, cell 0: portal 0 leads to cell 5 of the 5 of tile 3"},
        {OcclusionBakeDamage::PortalsPastEnd, "tile 3, cell 0: its portals "},
        {OcclusionBakeDamage::PortalFace7, "tile 3, cell 0: portal 0 lies on face 7 (0 to 5)"},
        {OcclusionBakeDamage::ObjectRunPastObjects, "tile 3, cell 0: its object run 12 to 12 lies past the 12 objects"},
        {OcclusionBakeDamage::ObjectStreamPastEnd, "the cell object stream at offset "},
        {OcclusionBakeDamage::ObjectRunsEndless, "tile 3, cell 0: its tables are shared so widely that checking them "
                                                 "takes more than "},
        {OcclusionBakeDamage::ClusterRunPastClusters,
         "tile 3, cell 4: its cluster run 4 to 5 lies past the 4 clusters"},
        {OcclusionBakeDamage::CellClusterPastClusters, "tile 3, cell 0: its cluster 4 is not one of the 4 clusters"},
        {OcclusionBakeDamage::GateListPastEnd, "tile 3, cell 0: portal 2's gates "},
        {OcclusionBakeDamage::GateBoxPastEnd, "tile 3, cell 0: portal 2's gate box at vertex "},
        {OcclusionBakeDamage::ClusterPortalToMissing, "cluster 0: portal 0 leads to cluster 4 of 4"},
        {OcclusionBakeDamage::ClusterPolygonTooShort, "cluster 0: portal 2's polygon has 2 entries (at least 3)"},
        {OcclusionBakeDamage::FirstCellsPastTotal, "tile 3: its cells 0 to 4 lie outside the 0 cells of the"},
        {OcclusionBakeDamage::TileMatrixWrongPath, "tile 3: its tile matrix row does not lead to its node"},
        {OcclusionBakeDamage::RankDirectoryWrong, "the tile tree's rank directory does not match its codes",
         OcclusionBakeStatic::None, 4},
        {OcclusionBakeDamage::TileBoundsNotFinite, "tile 3: its bounds are not finite"},
        {OcclusionBakeDamage::DataBoundsNotFinite, "the data bounds are not finite"},
        {OcclusionBakeDamage::ObjectBoundsMisaligned, "the object bounds at offset "},
        {OcclusionBakeDamage::StaticCodesPastEnd, "object 0: face 0's codes run past the end",
         OcclusionBakeStatic::CubeTables},
    };
    for (const Case& test : cases)
        for (bool otherByteOrder : {false, true}) {
            SCOPED_TRACE(test.text);
            OcclusionBakeOptions options;
            options.damage = test.damage;
            options.otherByteOrder = otherByteOrder;
            OcclusionBakeGridShape shape;
            shape.staticTables = test.tables;
            shape.levels = test.levels;
            EXPECT_THAT(ValidateBaked(MakeOcclusionBakeGrid(shape), options), HasSubstr(test.text));
        }
}

// A tile tree of the given number of levels: each inner node's upper half is a leaf, its lower half goes on.
OcclusionBakeInput ChainWorld(uint32_t levels)
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {1, 1, 1}};
    float high = 1;
    for (uint32_t level = 1; level < levels; ++level, high *= 0.5f) {
        const int node = int(input.tree.size());
        input.tree.push_back({0, high * 0.5f, node + 2, node + 1, -1});
        input.tree.push_back({-1, 0, -1, -1, int(input.tiles.size())});
        input.tiles.emplace_back();
    }
    input.tree.push_back({-1, 0, -1, -1, int(input.tiles.size())});
    input.tiles.emplace_back();
    return input;
}

// One tile over [0, 2^(cells - 1)] on x with cells [0, 1], [1, 2], [2, 4], [4, 8], ...: the cell tree halves the
// lower part at each level, as many levels as cells.
OcclusionBakeInput DoublingCellsWorld(uint32_t cells)
{
    OcclusionBakeInput input = OneCellWorld();
    input.world.max[0] = std::ldexp(1.0f, int(cells) - 1);
    input.tiles[0].cells = {{{{0, 0, 0}, {1, 4, 4}}, {}, {}}};
    for (uint32_t cell = 1; cell < cells; ++cell)
        input.tiles[0].cells.push_back(
            {{{std::ldexp(1.0f, int(cell) - 1), 0, 0}, {std::ldexp(1.0f, int(cell)), 4, 4}}, {}, {}});
    return input;
}

OcclusionBakeInput RowOfCells(uint32_t cells)
{
    OcclusionBakeInput input = OneCellWorld();
    input.world.max[0] = float(cells);
    input.tiles[0].cells.clear();
    for (uint32_t cell = 0; cell < cells; ++cell)
        input.tiles[0].cells.push_back({{{float(cell), 0, 0}, {float(cell + 1), 4, 4}}, {}, {}});
    return input;
}

TEST(OcclusionDataValidation, TreesDeeperThanTheWalkerHoldsAndTilesOfTooManyCellsAreRefused)
{
    struct Case
    {
        const char* name;
        OcclusionBakeInput fits, beyond;
        OcclusionBakeDamage allow;
        const char* refusal; // the baker's
        const char* text;    // the validator's
    };
    const Case cases[] = {
        {"tile tree", ChainWorld(40), ChainWorld(41), OcclusionBakeDamage::AllowDeepTrees,
         "the tile tree is deeper than 40 levels", "the tile tree is deeper than 40 levels"},
        {"cell tree", DoublingCellsWorld(40), DoublingCellsWorld(41), OcclusionBakeDamage::AllowDeepTrees,
         "tile 0: its cell tree would be deeper than 40 levels", "tile 0: its cell tree is deeper than 40 levels"},
        {"cells", RowOfCells(2047), RowOfCells(2048), OcclusionBakeDamage::AllowManyCells,
         "tile 0 has 2048 cells, more than 2047", "tile 0: 2048 cells, more than 2047"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ValidateBaked(test.fits), "");
        std::vector<uint8_t> blob;
        std::string error;
        EXPECT_FALSE(BakeOcclusionData(test.beyond, {}, blob, error));
        EXPECT_EQ(error, test.refusal);
        OcclusionBakeOptions options;
        options.damage = test.allow;
        EXPECT_EQ(ValidateBaked(test.beyond, options), test.text);
    }
}

TEST(OcclusionDataValidation, BlocksWithoutAUsableHeaderAreRefused)
{
    EXPECT_EQ(ValidateOcclusionData(nullptr), "there is no data");
    const uint32_t words[3] = {(uint32_t(kOcclusionDataMagic) << 16) | kOcclusionDataVersion, 0, 12};
    std::vector<uint8_t> bytes(sizeof(words));
    std::memcpy(bytes.data(), words, sizeof(words));
    OcclusionDataPtr data = LoadForTest(bytes);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ValidateOcclusionData(data.get()), "the block of 12 bytes is shorter than its header (332 bytes)");
    OcclusionBakeOptions older;
    older.version = 17;
    EXPECT_EQ(ValidateBaked(OneCellWorld(), older), "the header check answers 3");
}
} // namespace
