#include "Runtime/Navigation/LocalBoundary.h"
#include "Runtime/Navigation/ProximityGrid.h"
#include "Runtime/Navigation/Tests/Support/NavQuerySurface.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace local_boundary_tests {

std::vector<uint16_t> Query(const ProximityGrid& grid, float minX, float minZ, float maxX, float maxZ, int maxIds = 16)
{
    std::vector<uint16_t> ids(maxIds);
    ids.resize(grid.QueryItems(minX, minZ, maxX, maxZ, ids.data(), maxIds));
    return ids;
}

// The segment's start x names it.
std::vector<float> Names(const LocalBoundary& boundary)
{
    std::vector<float> names;
    for (int i = 0; i < boundary.GetSegmentCount(); ++i)
        names.push_back(boundary.GetSegment(i).start.x);
    return names;
}

void Add(LocalBoundary& boundary, float d, float name)
{
    boundary.AddSegment(d, Vector3f(name, 0, 0), Vector3f(name, 0, 1));
}

TEST(ProximityGridTest, AQueryOutsideTheOccupiedCellsFindsNothing)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(16));
    EXPECT_TRUE(Query(grid, -100, -100, 100, 100).empty());
    grid.AddItem(3, 0.2f, 0.2f, 0.4f, 0.4f);
    EXPECT_TRUE(Query(grid, 10, 10, 11, 11).empty());
    EXPECT_TRUE(Query(grid, -3, 0, -1, 0.5f).empty());
    EXPECT_EQ(Query(grid, -100, -100, 100, 100), std::vector<uint16_t>{3});
}

TEST(ProximityGridTest, AnItemOverFourCellsIsFoundOnce)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(16));
    grid.Clear(2.0f, 0.5f);
    grid.AddItem(7, 1.0f, 0.25f, 3.0f, 0.75f);
    EXPECT_EQ(grid.GetItemCount(), 4);
    EXPECT_EQ(Query(grid, 0, 0, 4, 1), std::vector<uint16_t>{7});
    // A single cell answers from its own bucket.
    EXPECT_EQ(Query(grid, 2.5f, 0.6f, 2.6f, 0.7f), std::vector<uint16_t>{7});
    EXPECT_TRUE(Query(grid, 4.5f, 0.1f, 4.6f, 0.2f).empty());
}

TEST(ProximityGridTest, CellsAreVisitedInASpiralSoThatNearerCandidatesWinWhenTheQueryFills)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(64));
    // Cells 0 to 4 in each axis: the middle is (2, 2).
    grid.AddItem(1, 0.5f, 0.5f, 0.5f, 0.5f);
    grid.AddItem(3, 4.5f, 4.5f, 4.5f, 4.5f);
    grid.AddItem(4, 3.5f, 2.5f, 3.5f, 2.5f);
    grid.AddItem(2, 2.5f, 2.5f, 2.5f, 2.5f);
    EXPECT_EQ(Query(grid, 0, 0, 4.9f, 4.9f), (std::vector<uint16_t>{2, 4, 3, 1}));
    EXPECT_EQ(Query(grid, 0, 0, 4.9f, 4.9f, 2), (std::vector<uint16_t>{2, 4}));
}

TEST(ProximityGridTest, ThePoolAndTheSixteenBitCellsBoundWhatIsEntered)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(100000));
    EXPECT_EQ(grid.GetMaxItems(), 65535);
    EXPECT_EQ(grid.GetBucketCount(), 65536);
    ASSERT_TRUE(grid.Init(3));
    EXPECT_EQ(grid.GetBucketCount(), 4);
    grid.AddItem(1, 0, 0, 1.5f, 1.5f);
    EXPECT_EQ(grid.GetItemCount(), 3);
    grid.AddItem(2, 0, 0, 0, 0);
    EXPECT_EQ(Query(grid, 0, 0, 1.5f, 1.5f), std::vector<uint16_t>{1});

    // Cell 40000 is kept at the last 16-bit cell, not wrapped onto -25536.
    grid.Clear(1.0f, 1.0f);
    grid.AddItem(5, 40000.5f, 0.5f, 40000.5f, 0.5f);
    EXPECT_EQ(grid.GetBounds()[2], 32767);
    EXPECT_TRUE(Query(grid, -25536.5f, 0, -25535.5f, 1).empty());
    EXPECT_EQ(Query(grid, 39999, 0, 40001, 1), std::vector<uint16_t>{5});
    grid.AddItem(6, std::numeric_limits<float>::quiet_NaN(), -1e30f, -1e30f, -1e30f);
    EXPECT_EQ(grid.GetBounds()[0], -32768);
    EXPECT_EQ(grid.GetBounds()[1], -32768);
}

TEST(LocalBoundaryTest, TheNinthNearestWallIsDroppedAndTiesGoBeforeExceptAtTheEnd)
{
    LocalBoundary boundary;
    EXPECT_EQ(boundary.GetCenter().x, std::numeric_limits<float>::max());
    Add(boundary, 1, 1);
    Add(boundary, 3, 3);
    Add(boundary, 2, 2);
    Add(boundary, 2, 22);
    Add(boundary, 3, 33);
    EXPECT_EQ(Names(boundary), (std::vector<float>{1, 22, 2, 3, 33}));
    for (float name : {4.0f, 5.0f, 6.0f})
        Add(boundary, name, name);
    ASSERT_EQ(boundary.GetSegmentCount(), LocalBoundary::kMaxSegments);
    // Full: a tie with the last is dropped, a nearer wall pushes the last one out.
    Add(boundary, 6, 66);
    Add(boundary, 9, 9);
    EXPECT_EQ(Names(boundary), (std::vector<float>{1, 22, 2, 3, 33, 4, 5, 6}));
    Add(boundary, 0.5f, 0.5f);
    EXPECT_EQ(Names(boundary), (std::vector<float>{0.5f, 1, 22, 2, 3, 33, 4, 5}));
    EXPECT_EQ(boundary.GetSegment(7).d, 5.0f);
}

// Two squares side by side, the second of another flag.
std::vector<NavMeshBakePolygon> TwoSquares()
{
    std::vector<NavMeshBakePolygon> polygons = {SquarePolygon(1, 1, 2, 2), SquarePolygon(2, 1, 3, 2)};
    polygons[1].flags = 2;
    return polygons;
}

TEST(LocalBoundaryTest, AnEdgeToAPolygonTheFilterExcludesIsAWall)
{
    NavQuerySurface surface(TwoSquares());
    LocalBoundary boundary;
    const Vector3f pos(1.5f, 0, 1.5f);
    boundary.Update(surface.Poly(0), pos, 5.0f, *surface.query, surface.filter);
    EXPECT_EQ(boundary.GetCenter(), pos);
    ASSERT_EQ(boundary.GetSegmentCount(), 6);
    for (int i = 0; i < boundary.GetSegmentCount(); ++i) {
        const LocalBoundary::Segment& wall = boundary.GetSegment(i);
        EXPECT_FALSE(wall.start.x == 2.0f && wall.end.x == 2.0f) << "the shared edge is open";
        if (i > 0) {
            EXPECT_LE(boundary.GetSegment(i - 1).d, wall.d);
        }
    }
    EXPECT_FLOAT_EQ(boundary.GetSegment(0).d, 0.25f);

    QueryFilter onlyFirst;
    onlyFirst.includeFlags = 1;
    boundary.Update(surface.Poly(0), pos, 5.0f, *surface.query, onlyFirst);
    ASSERT_EQ(boundary.GetSegmentCount(), 4);
    int shared = 0;
    for (int i = 0; i < 4; ++i)
        shared += boundary.GetSegment(i).start.x == 2.0f && boundary.GetSegment(i).end.x == 2.0f;
    EXPECT_EQ(shared, 1);

    // Within 0.6 only the first square's three outer walls; the null polygon resets.
    boundary.Update(surface.Poly(0), pos, 0.6f, *surface.query, surface.filter);
    EXPECT_EQ(boundary.GetSegmentCount(), 3);
    boundary.Update(0, pos, 5.0f, *surface.query, surface.filter);
    EXPECT_EQ(boundary.GetSegmentCount(), 0);
    EXPECT_EQ(boundary.GetCenter().z, std::numeric_limits<float>::max());
}

} // namespace local_boundary_tests
