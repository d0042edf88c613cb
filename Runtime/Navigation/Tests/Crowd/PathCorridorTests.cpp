#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/PathCorridor.h"
#include "Runtime/Navigation/Tests/Support/NavQuerySurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace path_corridor_tests {

// A 2 x 2 block of unit squares from (1, 1): 0 and 1 along x, 2 and 3 above them; and a far floor, 4.
std::vector<NavMeshBakePolygon> Block()
{
    std::vector<NavMeshBakePolygon> polygons = SquareGrid(1, 1, 2, 2);
    polygons.push_back(SquarePolygon(6, 1, 8, 3));
    return polygons;
}

class PathCorridorTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(corridor.Init(surface.mesh.get(), 4)); }

    void SetPath(const Vector3f& pos, const std::vector<PolyRef>& path, const Vector3f& target)
    {
        corridor.Reset(path[0], pos);
        corridor.SetCorridor(target, *surface.query, path.data(), int(path.size()), false);
    }
    std::vector<PolyRef> Path() const
    {
        return std::vector<PolyRef>(corridor.GetPath(), corridor.GetPath() + corridor.GetPathCount());
    }
    PolyRef P(int index) const { return surface.Poly(index); }

    NavQuerySurface surface{Block()};
    PathCorridor corridor;
};

std::vector<PolyRef> Refs(std::initializer_list<int> values)
{
    return std::vector<PolyRef>(values.begin(), values.end());
}

TEST(PathCorridorMerge, MovedAndShortcutMergesReplaceTheCorridorsStart)
{
    struct Case
    {
        bool moved;
        std::vector<PolyRef> path;
        int maxPath;
        std::vector<PolyRef> visited;
        std::vector<PolyRef> expected;
    };
    const Case cases[] = {
        // Moved: visited in travel order, newest first from the furthest shared polygon on.
        {true, Refs({1, 2, 3, 4, 5}), 8, Refs({1, 2}), Refs({2, 3, 4, 5})},
        {true, Refs({1, 2, 3, 4, 5}), 8, Refs({1, 9}), Refs({9, 1, 2, 3, 4, 5})},
        {true, Refs({1, 2, 3, 4, 5}), 8, Refs({1, 2, 1, 3}), Refs({3, 4, 5})},
        {true, Refs({1, 2, 3, 4, 5}), 5, Refs({1, 9}), Refs({9, 1, 2, 3, 4})},
        {true, Refs({1, 2, 3, 4, 5}), 8, Refs({7, 8}), Refs({1, 2, 3, 4, 5})},
        // Shortcut: the result's head up to the furthest shared polygon.
        {false, Refs({1, 2, 3, 4, 5}), 8, Refs({1, 6, 4}), Refs({1, 6, 4, 5})},
        {false, Refs({1, 2, 3, 4, 5}), 4, Refs({1, 6, 7, 2}), Refs({1, 6, 7, 2})},
        {false, Refs({1, 2, 3, 4, 5}), 8, Refs({1, 7}), Refs({1, 2, 3, 4, 5})},
        {false, Refs({1, 2, 3, 4, 5}), 8, Refs({9, 8}), Refs({1, 2, 3, 4, 5})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.moved ? "moved" : "shortcut") << " case with " << c.visited.size()
                                        << " visited, first " << c.visited[0] << ", max " << c.maxPath);
        std::vector<PolyRef> path = c.path;
        path.resize(8);
        const int count = c.moved ? MergeCorridorMoved(path.data(), int(c.path.size()), c.maxPath, c.visited.data(),
                                                       int(c.visited.size()))
                                  : MergeCorridorShortcut(path.data(), int(c.path.size()), c.maxPath, c.visited.data(),
                                                          int(c.visited.size()));
        path.resize(count);
        EXPECT_EQ(path, c.expected);
    }
}

TEST_F(PathCorridorTest, ResetWithTheNullReferenceKeepsPositionAndTargetButIsNotValid)
{
    corridor.Reset(P(0), Vector3f(1.5f, 0, 1.5f));
    EXPECT_TRUE(corridor.IsValid());
    EXPECT_EQ(Path(), std::vector<PolyRef>{P(0)});
    EXPECT_EQ(corridor.GetTarget(), Vector3f(1.5f, 0, 1.5f));
    EXPECT_FALSE(corridor.IsStale());

    corridor.Reset(0, Vector3f(9, 9, 9));
    EXPECT_FALSE(corridor.IsValid());
    EXPECT_EQ(Path(), std::vector<PolyRef>{0});
    EXPECT_EQ(corridor.GetPos(), Vector3f(1.5f, 0, 1.5f));
    EXPECT_EQ(corridor.GetTarget(), Vector3f(1.5f, 0, 1.5f));
}

TEST_F(PathCorridorTest, AddingAnOffMeshConnectionMakesACurrentCorridorStale)
{
    SetPath(Vector3f(1.5f, 0, 1.5f), {P(0), P(1)}, Vector3f(2.5f, 0, 1.5f));
    EXPECT_FALSE(corridor.IsStale());
    EXPECT_TRUE(corridor.TrySetTarget(P(1), Vector3f(2.7f, 0, 1.2f)));
    EXPECT_EQ(corridor.GetTarget(), Vector3f(2.7f, 0, 1.2f));
    EXPECT_FALSE(corridor.TrySetTarget(P(0), Vector3f(1.2f, 0, 1.2f)));

    ASSERT_NE(surface.Connect(Vector3f(1.5f, 0, 1.5f), Vector3f(7, 0, 2)), 0u);
    EXPECT_TRUE(corridor.IsStale());
    EXPECT_FALSE(corridor.TrySetTarget(P(1), Vector3f(2.5f, 0, 1.5f)));
    corridor.SetStampCurrent(false);
    EXPECT_FALSE(corridor.IsStale());
    corridor.SetStampCurrent(true);
    EXPECT_TRUE(corridor.IsStale());
}

TEST_F(PathCorridorTest, SetCorridorGrowsByItsStepAndPutsTheTargetOnTheLastPolygon)
{
    SetPath(Vector3f(1.5f, 0, 1.5f), {P(0), P(2), P(3), P(1), P(0)}, Vector3f(1.5f, 5, 1.2f));
    EXPECT_EQ(corridor.GetPathCount(), 5);
    EXPECT_EQ(corridor.GetMaxPath(), 8);
    EXPECT_TRUE(corridor.IsValid());
    EXPECT_FALSE(corridor.IsPartial());
    EXPECT_EQ(corridor.GetTarget(), Vector3f(1.5f, 0, 1.2f));
    const PolyRef nowhere[] = {P(0), surface.tile | 40};
    corridor.SetCorridor(Vector3f(3, 5, 3), *surface.query, nowhere, 2, true);
    EXPECT_TRUE(corridor.IsPartial());
    EXPECT_EQ(corridor.GetTarget().y, 5.0f) << "no height on a polygon that does not exist";
}

void* FailingRealloc(void*, size_t)
{
    return nullptr;
}

// Memory that cannot grow: the corridor keeps its capacity and the first polygons. Only growing fails; blocks still
// come from and go back to the default hooks.
TEST(PathCorridorMemory, ABufferThatCannotGrowKeepsTheFirstPolygonsThatFit)
{
    NavQuerySurface surface(Block());
    NavMeshAllocHooks hooks = GetDefaultNavMeshAllocHooks();
    hooks.realloc = &FailingRealloc;
    SetNavMeshAllocHooks(&hooks);
    PathCorridor corridor;
    ASSERT_TRUE(corridor.Init(surface.mesh.get(), 2));
    const PolyRef path[] = {surface.Poly(0), surface.Poly(1), surface.Poly(3)};
    corridor.SetCorridor(Vector3f(2.5f, 0, 2.5f), *surface.query, path, 3, false);
    SetNavMeshAllocHooks(nullptr);
    EXPECT_EQ(corridor.GetMaxPath(), 2);
    ASSERT_EQ(corridor.GetPathCount(), 2);
    EXPECT_EQ(corridor.GetPath()[1], surface.Poly(1));
    EXPECT_TRUE(corridor.IsValid());
    // Its target lies on the last polygon it kept.
    EXPECT_EQ(corridor.GetTarget().y, 0.0f);
}

TEST_F(PathCorridorTest, CornersAtThePositionAreDroppedButAnOffMeshCornerIsKeptAndEndsTheList)
{
    Vector3f corners[4];
    uint8_t flags[4];
    PolyRef polys[4];
    int count = 0;
    // Around the block's middle corner (2, 2) to the upper right square.
    SetPath(Vector3f(1.5f, 0, 1.2f), {P(0), P(1), P(3)}, Vector3f(2.2f, 0, 2.8f));
    ASSERT_TRUE(NavStatusSucceeded(corridor.FindCorners(*surface.query, corners, flags, polys, &count, 4)));
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(corners[0].x, 2.0f, 1e-4f);
    EXPECT_NEAR(corners[0].z, 2.0f, 1e-4f);
    EXPECT_EQ(flags[1] & kStraightPathEnd, kStraightPathEnd);

    // 0.007 from the corner: it is dropped.
    SetPath(Vector3f(1.995f, 0, 1.995f), {P(0), P(1), P(3)}, Vector3f(2.2f, 0, 2.8f));
    ASSERT_TRUE(NavStatusSucceeded(corridor.FindCorners(*surface.query, corners, flags, polys, &count, 4)));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(flags[0] & kStraightPathEnd, kStraightPathEnd);

    // Standing on the connection's start: its corner stays and nothing follows it.
    const PolyRef link = surface.Connect(Vector3f(1.5f, 0, 1.5f), Vector3f(7, 0, 2));
    ASSERT_NE(link, 0u);
    SetPath(Vector3f(1.5f, 0, 1.5f), {P(0), link, P(4)}, Vector3f(7.5f, 0, 2));
    ASSERT_TRUE(NavStatusSucceeded(corridor.FindCorners(*surface.query, corners, flags, polys, &count, 4)));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(flags[0] & kStraightPathOffMeshConnection, kStraightPathOffMeshConnection);
    EXPECT_EQ(polys[0], link);
}

TEST_F(PathCorridorTest, MovingStaysPutAtTheSameSpotAndMergesTheVisitedPolygons)
{
    SetPath(Vector3f(1.5f, 0, 1.5f), {P(0), P(1), P(3)}, Vector3f(2.5f, 0, 2.5f));
    // The same horizontal spot at another height: nothing changes, not even the height.
    corridor.MovePosition(Vector3f(1.5f, 3, 1.5f), *surface.query, surface.filter);
    EXPECT_EQ(corridor.GetPos(), Vector3f(1.5f, 0, 1.5f));

    corridor.MovePosition(Vector3f(2.5f, 1, 1.5f), *surface.query, surface.filter);
    EXPECT_EQ(Path(), (std::vector<PolyRef>{P(1), P(3)}));
    EXPECT_NEAR(corridor.GetPos().x, 2.5f, 1e-5f);
    EXPECT_EQ(corridor.GetPos().y, 0.0f);

    // Stepping off the corridor onto square 0 puts it in front.
    corridor.MovePosition(Vector3f(1.5f, 0, 1.5f), *surface.query, surface.filter);
    EXPECT_EQ(Path(), (std::vector<PolyRef>{P(0), P(1), P(3)}));
    EXPECT_TRUE(corridor.IsValid());

    // A move from a polygon that does not exist fails and marks the corridor.
    corridor.Reset(surface.tile | 40, Vector3f(1.5f, 0, 1.5f));
    corridor.MovePosition(Vector3f(2.5f, 0, 1.5f), *surface.query, surface.filter);
    EXPECT_FALSE(corridor.IsValid());
}

TEST_F(PathCorridorTest, ADetourIsShortenedByVisibilityAndByTopologyButNeverWithTwoPolygons)
{
    // Around the block from square 0 to square 1.
    SetPath(Vector3f(1.5f, 0, 1.5f), {P(0), P(2), P(3), P(1)}, Vector3f(2.5f, 0, 1.5f));
    corridor.OptimizePathVisibility(Vector3f(2.5f, 0, 1.5f), *surface.query, surface.filter);
    EXPECT_EQ(Path(), (std::vector<PolyRef>{P(0), P(1)}));

    SetPath(Vector3f(1.5f, 0, 1.5f), {P(0), P(2), P(3), P(1)}, Vector3f(2.5f, 0, 1.5f));
    EXPECT_TRUE(corridor.OptimizePathTopology(*surface.query, surface.filter));
    EXPECT_EQ(Path(), (std::vector<PolyRef>{P(0), P(1)}));
    EXPECT_FALSE(corridor.OptimizePathTopology(*surface.query, surface.filter));
    EXPECT_EQ(Path(), (std::vector<PolyRef>{P(0), P(1)}));
}

TEST_F(PathCorridorTest, MovingOverALinkDropsThePolygonsUpToItAndLandsOnItsEnd)
{
    const PolyRef link = surface.Connect(Vector3f(1.5f, 0, 1.5f), Vector3f(7, 0, 2));
    ASSERT_NE(link, 0u);
    Vector3f start, end;
    SetPath(Vector3f(1.5f, 0, 1.5f), {P(0), link, P(4)}, Vector3f(7.5f, 0, 2));
    ASSERT_TRUE(corridor.MoveOverOffMeshConnection(link, *surface.query, start, end));
    EXPECT_EQ(Path(), std::vector<PolyRef>{P(4)});
    EXPECT_NEAR(start.x, 1.5f, 1e-4f);
    EXPECT_NEAR(end.x, 7.0f, 1e-4f);
    EXPECT_EQ(corridor.GetPos(), end);

    // Not in the corridor, or its last polygon: refused.
    EXPECT_FALSE(corridor.MoveOverOffMeshConnection(link, *surface.query, start, end));
    SetPath(Vector3f(1.5f, 0, 1.5f), {P(0), link}, Vector3f(1.5f, 0, 1.5f));
    EXPECT_FALSE(corridor.MoveOverOffMeshConnection(link, *surface.query, start, end));
    EXPECT_EQ(corridor.GetPathCount(), 2);
}

} // namespace path_corridor_tests
