#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/Support/NavComponentFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace nav_mesh_carving_tests {

// Every case runs on the calling thread (0 workers) and on two workers.
class NavMeshCarvingTest : public NavComponentTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        NavComponentTest::SetUp();
        if (GetParam() > 0)
            CreateJobSystem(GetParam());
    }
    void TearDown() override
    {
        NavComponentTest::TearDown();
        if (GetParam() > 0)
            DestroyJobSystem();
    }

    NavMeshObstacle& MakeCarvingBox(const Vector3f& position, const Vector3f& size = Vector3f(1, 1, 1))
    {
        GameObject& gameObject = MakePlacedGameObject("Obstacle", position, "NavMeshObstacle");
        NavMeshObstacle& obstacle = *FindComponentOf<NavMeshObstacle>(gameObject);
        obstacle.SetSize(size);
        obstacle.SetCarving(true);
        return obstacle;
    }

    static NavMeshCarving& Carving() { return *Manager().GetCarving(); }

    // The agents' slot alone: pending carving lands.
    void ApplyFrame()
    {
        m_Time->Update();
        Manager().UpdateAgents();
    }

    static bool TileIsBaked(int32_t surface, int32_t x, int32_t y)
    {
        const NavMeshTile* tile = Manager().GetMesh()->GetTileAt(surface, x, y);
        const NavMeshTileData* baked = Manager().FindBakedTile(surface, x, y);
        return tile && baked && tile->data == baked->m_MeshData.data() && (tile->flags & TileFreeData) == 0;
    }

    static int PathCorners(const Vector3f& from, const Vector3f& to)
    {
        NavMeshPathRecord* path = NavMeshPathRecord::Create();
        QueryFilter filter;
        Vector3f corners[16];
        int count = 0;
        if (Manager().CalculatePolygonPath(*path, from, to, filter) > 0 && path->status == NavMeshPathRecord::kComplete)
            count = Manager().CalculatePathCorners(corners, 16, *path);
        NavMeshPathRecord::Destroy(path);
        return count;
    }
};

INSTANTIATE_TEST_SUITE_P(Workers, NavMeshCarvingTest, ::testing::Values(0, 2));

TEST_P(NavMeshCarvingTest, ACarvingBoxCutsItsTileOneFrameLaterAndPathsGoAroundIt)
{
    LoadFloor(20, 10); // tiles (0, 0) and (1, 0)
    ASSERT_NE(Manager().GetCarving(), nullptr);
    // Off the grid's lines, so the straight path has no corner between its ends.
    const Vector3f from(1, 0, 5.5f), to(9, 0, 5.5f);
    EXPECT_EQ(PathCorners(from, to), 2);
    NavMeshObstacle& box = MakeCarvingBox(Vector3f(5, 0.5f, 5));

    RunFrames(1);
    EXPECT_NE(Manager().GetObstacleCarvingHandle(box.ManagerIndex()), -1);
    EXPECT_EQ(Manager().GetObstacleCrowdHandle(box.ManagerIndex()), -1);
    // Only the tile under the box is rebuilt, and nothing lands before the next agents' slot.
    ASSERT_EQ(Carving().GetJobCount(), 1u);
    EXPECT_EQ(Carving().GetJob(0).x, 0);
    EXPECT_EQ(Carving().GetJob(0).shapes.size(), 1u);
    EXPECT_TRUE(TileIsBaked(1, 0, 0));

    ApplyFrame();
    EXPECT_EQ(Carving().GetJobCount(), 0u);
    const NavMeshTile* carved = Manager().GetMesh()->GetTileAt(1, 0, 0);
    ASSERT_NE(carved, nullptr);
    EXPECT_NE(carved->flags & TileFreeData, 0);
    EXPECT_EQ(carved->header->bvNodeCount, 0);
    EXPECT_TRUE(TileIsBaked(1, 1, 0));
    EXPECT_GT(PathCorners(from, to), 2);

    // An agent walking across the tile keeps out of the hole.
    NavMeshAgent& agent = MakeAgent(from);
    agent.SetRadius(0.3f);
    ASSERT_TRUE(agent.SetDestination(to));
    bool entered = false;
    for (int frame = 0; frame < 400; ++frame) {
        RunFrames(1);
        const Vector3f p = TransformOf(agent).GetPosition();
        entered = entered || (std::fabs(p.x - 5.0f) < 0.5f && std::fabs(p.z - 5.0f) < 0.5f);
    }
    EXPECT_FALSE(entered);
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, to.x, 0.1f);
    EXPECT_NEAR(TransformOf(agent).GetPosition().z, to.z, 0.1f);
}

TEST_P(NavMeshCarvingTest, AnObstacleThatStopsCarvingGivesItsTileTheBakedBytesBack)
{
    LoadFloor(20, 10);
    NavMeshObstacle& box = MakeCarvingBox(Vector3f(5, 0.5f, 5));
    RunFrames(2);
    ASSERT_FALSE(TileIsBaked(1, 0, 0));

    box.SetCarving(false);
    RunFrames(1);
    EXPECT_EQ(Manager().GetObstacleCarvingHandle(box.ManagerIndex()), -1);
    // The freed slot's bounds dirty the tile; no shape touches it any more.
    ASSERT_EQ(Carving().GetJobCount(), 1u);
    EXPECT_TRUE(Carving().GetJob(0).shapes.empty());
    ApplyFrame();
    EXPECT_TRUE(TileIsBaked(1, 0, 0));
    EXPECT_EQ(PathCorners(Vector3f(1, 0, 5.5f), Vector3f(9, 0, 5.5f)), 2);

    // Carving again, then disabling the component (it leaves the manager), restores the tile as well.
    box.SetCarving(true);
    RunFrames(2);
    ASSERT_FALSE(TileIsBaked(1, 0, 0));
    box.SetEnabled(false);
    RunFrames(2);
    EXPECT_TRUE(TileIsBaked(1, 0, 0));
}

TEST_P(NavMeshCarvingTest, NewSurfacesGetJobsOnlyForTilesAShapeTouches)
{
    // Without a carving obstacle nothing runs, and the new surface waits for a later pass.
    LoadFloor(20, 10);
    RunFrames(2);
    EXPECT_EQ(Carving().GetJobCount(), 0u);
    EXPECT_EQ(Carving().GetNewSurfaceCount(), 1u);

    MakeCarvingBox(Vector3f(5, 0.5f, 5));
    RunFrames(1);
    EXPECT_EQ(Carving().GetJobCount(), 1u);
    EXPECT_EQ(Carving().GetNewSurfaceCount(), 0u);
    ApplyFrame();

    // A surface that no shape touches makes no job.
    const int32_t far = Manager().LoadData(MakeData(SquareGrid(40, 0, 10, 10)));
    ASSERT_EQ(far, 2);
    Manager().UpdateObstaclesAndCarving();
    EXPECT_EQ(Carving().GetJobCount(), 0u);

    // One under the box: only its tile that the box touches.
    const int32_t under = Manager().LoadData(MakeData(SquareGrid(0, 0, 20, 10)));
    ASSERT_EQ(under, 3);
    Manager().UpdateObstaclesAndCarving();
    ASSERT_EQ(Carving().GetJobCount(), 1u);
    EXPECT_EQ(Carving().GetJob(0).surfaceID, under);
    EXPECT_EQ(Carving().GetJob(0).x, 0);
    ApplyFrame();
    EXPECT_FALSE(TileIsBaked(under, 0, 0));
    EXPECT_TRUE(TileIsBaked(under, 1, 0));
    EXPECT_TRUE(TileIsBaked(far, 4, 0));
}

TEST_P(NavMeshCarvingTest, LoadingAndRemovingSurfacesApplyPendingResultsFirst)
{
    LoadFloor(20, 10);
    NavMeshObstacle& box = MakeCarvingBox(Vector3f(5, 0.5f, 5));
    box.SetCarveOnlyStationary(false); // carving follows every move
    RunFrames(1);
    ASSERT_EQ(Carving().GetJobCount(), 1u);
    // A load lands the pending tile before it changes the surface table.
    ASSERT_EQ(Manager().LoadData(MakeData(SquareGrid(40, 0, 10, 10))), 2);
    EXPECT_EQ(Carving().GetJobCount(), 0u);
    EXPECT_FALSE(TileIsBaked(1, 0, 0));

    // Moving the box schedules its old and new tiles; the surface goes while they are pending.
    TransformOf(box).SetPosition(Vector3f(12, 0.5f, 5));
    RunFrames(1);
    ASSERT_EQ(Carving().GetJobCount(), 2u);
    Manager().RemoveSurface(1);
    EXPECT_EQ(Carving().GetJobCount(), 0u);
    EXPECT_FALSE(Manager().HasSurface(1));
    RunFrames(2);
    EXPECT_TRUE(TileIsBaked(2, 4, 0));
}

TEST_P(NavMeshCarvingTest, AnObstacleOfNoNumberSizeCarvesNothingAndTheRunGoesOn)
{
    LoadFloor(20, 10);
    const float nan = std::nanf("");
    MakeCarvingBox(Vector3f(5, 0.5f, 5), Vector3f(nan, 1, nan));
    RunFrames(3);
    EXPECT_TRUE(TileIsBaked(1, 0, 0));
    EXPECT_TRUE(TileIsBaked(1, 1, 0));
    EXPECT_EQ(PathCorners(Vector3f(1, 0, 5.5f), Vector3f(9, 0, 5.5f)), 2);
}

} // namespace nav_mesh_carving_tests
