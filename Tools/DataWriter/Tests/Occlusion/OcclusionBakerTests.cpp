#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Tools/DataWriter/OcclusionBakeGrid.h"
#include "Tools/DataWriter/OcclusionBaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {
OcclusionBakeInput OneCell()
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {4, 4, 4}};
    input.tree = {{-1, 0, -1, -1, 0}};
    input.tiles.resize(1);
    input.tiles[0].cells.push_back({input.world, {}, {}});
    return input;
}

TEST(OcclusionBaker, RefusesInputItCannotBakeWithTheReason)
{
    struct Case
    {
        const char* error;
        std::function<void(OcclusionBakeInput&)> change;
        OcclusionBakeDamage damage = OcclusionBakeDamage::None;
    };
    const Case cases[] = {
        {"the world box is not a finite box", [](OcclusionBakeInput& input) { input.world.max[1] = INFINITY; }},
        {"node 0 has a child 5 that is no node or has two parents",
         [](OcclusionBakeInput& input) {
             input.tree = {{0, 2, 1, 5, -1}, {-1, 0, -1, -1, 0}};
         }},
        {"node 0 splits along axis 0 at 9 outside its box",
         [](OcclusionBakeInput& input) {
             input.tree = {{0, 9, 1, 2, -1}, {-1, 0, -1, -1, 0}, {}};
         }},
        {"node 1 is not reached from the root", [](OcclusionBakeInput& input) { input.tree.push_back({}); }},
        {"tile 1 is on no node of the tree", [](OcclusionBakeInput& input) { input.tiles.resize(2); }},
        {"tile 0: cell 0 is not a box inside its tile",
         [](OcclusionBakeInput& input) { input.tiles[0].cells[0].box.max[2] = 5; }},
        {"tile 0: cell 0 is not a box inside its tile",
         [](OcclusionBakeInput& input) { input.tiles[0].cells[0].box.max[2] = 0; }},
        {"tile 0: portal 0 names no cell, no target or no face",
         [](OcclusionBakeInput& input) {
             input.tiles[0].portals.resize(1);
             input.tiles[0].portals[0].targetCell = 1;
         }},
        {"object 0 is listed in tile 0, cell 3, which does not exist",
         [](OcclusionBakeInput& input) {
             input.objects.resize(1);
             input.objects[0].cells = {{0, 3}};
         }},
        {"tile 0 lists cluster 2, which does not exist",
         [](OcclusionBakeInput& input) { input.tiles[0].cells[0].clusters = {2}; }},
        {"object 0 has 3 static distances, not 1536",
         [](OcclusionBakeInput& input) {
             input.objects.resize(1);
             input.objects[0].staticDistances = {1, 2, 3};
         }},
        {"the input has no gate portal to damage", [](OcclusionBakeInput&) {}, OcclusionBakeDamage::GateListPastEnd},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.error);
        OcclusionBakeInput input = OneCell();
        test.change(input);
        OcclusionBakeOptions options;
        options.damage = test.damage;
        std::vector<uint8_t> blob;
        std::string error;
        EXPECT_FALSE(BakeOcclusionData(input, options, blob, error));
        EXPECT_EQ(error, test.error);
    }
}

TEST(OcclusionBaker, WritesTheSameBytesEachTimeAndEveryWordReversedForTheOtherOrder)
{
    const OcclusionBakeInput input = MakeOcclusionBakeGrid({});
    std::vector<uint8_t> first, second, other;
    std::string error;
    OcclusionBakeOptions reversed;
    reversed.otherByteOrder = true;
    ASSERT_TRUE(BakeOcclusionData(input, {}, first, error)) << error;
    ASSERT_TRUE(BakeOcclusionData(input, {}, second, error)) << error;
    ASSERT_TRUE(BakeOcclusionData(input, reversed, other, error)) << error;
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size() % 4, 0u);
    ReverseOcclusionWords(other.data(), other.size() / 4);
    EXPECT_EQ(first, other);
}

// Writes the seeds of fuzz/OcclusionDataFuzz when ORBEL_WRITE_FUZZ_SEEDS names the folder: grids in both byte
// orders, with and without BSP cells, with either kind of static table, with a coarse tile, one plain cell, and the
// placeholder.
TEST(OcclusionBaker, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    OcclusionBakeGridShape wide;
    wide.levels = 3;
    wide.cellsX = 3;
    wide.cellsZ = 2;
    wide.objectsPerTile = 2;
    wide.bspCells = false;
    OcclusionBakeGridShape cubes, directions;
    cubes.levels = directions.levels = 1;
    cubes.objectsPerTile = directions.objectsPerTile = 1;
    cubes.staticTables = OcclusionBakeStatic::CubeTables;
    directions.staticTables = OcclusionBakeStatic::DirectionBits;
    struct Seed
    {
        const char* name;
        OcclusionBakeInput input;
        bool otherByteOrder;
    };
    // A grid whose root's lower child carries a coarse tile of one cell, chosen beyond a level distance of 1.
    OcclusionBakeInput coarse = MakeOcclusionBakeGrid({});
    const OcclusionBakeTreeNode& root = coarse.tree[0];
    OcclusionBakeBox lowerBox = coarse.world;
    lowerBox.max[root.axis] = root.split;
    coarse.tree[size_t(root.lower)].tile = int(coarse.tiles.size());
    coarse.tree[size_t(root.lower)].levelDistance = 1;
    coarse.tiles.emplace_back();
    coarse.tiles.back().cells.push_back({lowerBox, {}, {}});
    coarse.lodFloor = 1;
    const Seed seeds[] = {
        {"datawriter-grid", MakeOcclusionBakeGrid({}), false},
        {"datawriter-grid-other-byte-order", MakeOcclusionBakeGrid({}), true},
        {"datawriter-wide-grid-other-byte-order", MakeOcclusionBakeGrid(wide), true},
        {"datawriter-cube-tables", MakeOcclusionBakeGrid(cubes), false},
        {"datawriter-direction-bits-other-byte-order", MakeOcclusionBakeGrid(directions), true},
        {"datawriter-one-cell", OneCell(), false},
        {"datawriter-coarse-tile", coarse, false},
    };
    for (const Seed& seed : seeds) {
        OcclusionBakeOptions options;
        options.otherByteOrder = seed.otherByteOrder;
        std::vector<uint8_t> blob;
        std::string error;
        ASSERT_TRUE(BakeOcclusionData(seed.input, options, blob, error)) << error;
        OcclusionMemoryStream stream(blob.data(), blob.size());
        OcclusionData* data = LoadOcclusionData(stream, nullptr);
        EXPECT_EQ(ValidateOcclusionData(data), "") << seed.name;
        FreeOcclusionData(data, nullptr);
        WriteFuzzSeed(folder, seed.name, blob);
    }
    const uint32_t placeholder[3] = {0xBAADC0DE, 0, 0};
    WriteFuzzSeed(folder, "datawriter-placeholder", placeholder, sizeof(placeholder));
}
} // namespace
