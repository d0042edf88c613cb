#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionPointLocation.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {
// Random points over the world and a little beyond it, and points on every face of every tile and cell.
std::vector<OcclusionBakePoint> TestPoints(const OcclusionBakeInput& input, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<OcclusionBakePoint> points;
    std::set<float> faces[3];
    for (int axis = 0; axis < 3; ++axis) {
        faces[axis] = {input.world.min[axis], input.world.max[axis]};
        for (const OcclusionBakeTreeNode& node : input.tree)
            if (node.axis == axis)
                faces[axis].insert(node.split);
        for (const OcclusionBakeTile& tile : input.tiles)
            for (const OcclusionBakeCell& cell : tile.cells)
                faces[axis].insert({cell.box.min[axis], cell.box.max[axis]});
    }
    for (int index = 0; index < 3000; ++index) {
        OcclusionBakePoint point;
        for (int axis = 0; axis < 3; ++axis) {
            const float low = input.world.min[axis], high = input.world.max[axis];
            const float margin = (high - low) * 0.05f;
            point[axis] = std::uniform_real_distribution<float>(low - margin, high + margin)(random);
            // A third of the coordinates sit exactly on a face.
            if (random() % 3 == 0) {
                auto face = faces[axis].begin();
                std::advance(face, random() % faces[axis].size());
                point[axis] = *face;
            }
        }
        points.push_back(point);
    }
    return points;
}

void ExpectLocationsMatchTheBaker(const OcclusionBakeInput& input, uint32_t seed)
{
    const std::vector<uint32_t> keys = OcclusionBakeTileKeys(input);
    ASSERT_EQ(keys.size(), input.tiles.size());
    for (bool otherByteOrder : {false, true}) {
        OcclusionBakeOptions options;
        options.otherByteOrder = otherByteOrder;
        OcclusionDataPtr data = LoadForTest(BakeForTest(input, options));
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(ValidateOcclusionData(data.get()), "");
        int cellsFound = 0;
        for (const OcclusionBakePoint& point : TestPoints(input, seed)) {
            const OcclusionBakeLocation expected = LocateBakedPoint(input, point);
            const OcclusionLocation found = LocatePoint(data.get(), point.data());
            const int32_t key = expected.tile >= 0 ? int32_t(keys[expected.tile]) : -1;
            ASSERT_EQ(found.tile, key) << point[0] << " " << point[1] << " " << point[2];
            ASSERT_EQ(found.cell, expected.cell) << point[0] << " " << point[1] << " " << point[2];
            if (key >= 0) {
                ASSERT_EQ(LocateCellInTile(data.get(), uint32_t(key), point.data()), expected.cell);
            }
            if (expected.cell < 0) {
                EXPECT_EQ(found.dataCell, -1);
                continue;
            }
            ++cellsFound;
            int32_t first = 0;
            for (size_t tile = 0; tile < input.tiles.size(); ++tile)
                if (keys[tile] < keys[expected.tile])
                    first += int32_t(input.tiles[tile].cells.size());
            EXPECT_EQ(found.dataCell, first + expected.cell);
        }
        EXPECT_GT(cellsFound, 1000);
    }
}

TEST(OcclusionPointLocation, MatchesTheBakersBoxSearch)
{
    struct Shape
    {
        uint32_t levels, cellsX, cellsZ;
        bool bsp;
    };
    for (const Shape& shape :
         {Shape{0, 1, 1, false}, Shape{2, 2, 2, true}, Shape{3, 3, 2, true}, Shape{5, 3, 3, true}}) {
        SCOPED_TRACE(shape.levels * 100 + shape.cellsX * 10 + shape.cellsZ);
        OcclusionBakeGridShape grid;
        grid.world = {{-10, 0, 5}, {27, 3.5f, 30}};
        grid.levels = shape.levels;
        grid.cellsX = shape.cellsX;
        grid.cellsZ = shape.cellsZ;
        grid.bspCells = shape.bsp;
        ExpectLocationsMatchTheBaker(MakeOcclusionBakeGrid(grid), 208 + shape.levels);
    }
}

TEST(OcclusionPointLocation, OverlapsGapsAndPlanesMatchTheBakersSearch)
{
    ExpectLocationsMatchTheBaker(MixedCellsWorld(), 7);
}

TEST(OcclusionPointLocation, ACellPastTheTilesCountIsNoCell)
{
    OcclusionBakeOptions options;
    options.damage = OcclusionBakeDamage::LeafPastCells;
    OcclusionDataPtr data = LoadForTest(BakeForTest(OneCellWorld(), options));
    ASSERT_NE(data, nullptr);
    const float point[3] = {1, 1, 1};
    EXPECT_EQ(LocateCellInTile(data.get(), 0, point), -1);
    const OcclusionLocation location = LocatePoint(data.get(), point);
    EXPECT_EQ(location.tile, 0);
    EXPECT_EQ(location.cell, -1);
    EXPECT_EQ(location.dataCell, -1);
}

TEST(OcclusionPointLocation, PointsOutsideTheDataOrOnLeavesWithoutTilesFindNothing)
{
    OcclusionBakeInput input = OneCellWorld();
    input.tree = {{0, 3, 1, 2, -1}, {-1, 0, -1, -1, 0}, {-1, 0, -1, -1, -1}};
    input.tiles[0].cells[0].box.max[0] = 3;
    OcclusionDataPtr data = LoadForTest(BakeForTest(input));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(ValidateOcclusionData(data.get()), "");
    const float inTile[3] = {0, 4, 4}, onSplit[3] = {3, 1, 1}, beyond[3] = {1, 1, 4.001f};
    const float notANumber[3] = {NAN, 1, 1};
    EXPECT_EQ(LocatePoint(data.get(), inTile).cell, 0);
    EXPECT_EQ(LocatePoint(data.get(), onSplit).tile, -1);
    EXPECT_EQ(LocateTile(data.get(), onSplit), 2);
    EXPECT_EQ(LocatePoint(data.get(), beyond).tile, -1);
    EXPECT_EQ(LocatePoint(data.get(), notANumber).tile, -1);
}
} // namespace
