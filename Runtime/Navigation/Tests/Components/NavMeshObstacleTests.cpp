#include "Runtime/Navigation/Tests/Support/NavComponentFixture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nav_mesh_obstacle_tests {

using NavMeshObstacleTest = NavComponentTest;

NavMeshObstacle& MakeObstacle(const Vector3f& position)
{
    GameObject& gameObject = MakePlacedGameObject("Obstacle", position, "NavMeshObstacle");
    return *FindComponentOf<NavMeshObstacle>(gameObject);
}

TEST_F(NavMeshObstacleTest, OlderDataLoadsAsTheShapeItDescribed)
{
    struct Case
    {
        const char* name;
        int version;
        int shape;
        Vector3f stored;
        int expectedShape;
        Vector3f extents;
        float centreY;
    };
    const Case cases[] = {
        {"version 1: radius and height", 1, -1, Vector3f(0.4f, 2.0f, 0), NavMeshObstacle::kCapsule,
         Vector3f(0.4f, 1.0f, 0.4f), 1.0f},
        {"version 2 capsule", 2, 0, Vector3f(0.3f, 3.0f, 0.3f), NavMeshObstacle::kCapsule, Vector3f(0.3f, 1.5f, 0.3f),
         1.5f},
        {"version 2 box", 2, 1, Vector3f(2, 4, 6), NavMeshObstacle::kBox, Vector3f(1, 2, 3), 0.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const TypeTree tree = StoredTree("NavMeshObstacle", [&](TypeTreeBuilder& b) {
            b.SetVersion(test.version);
            int32_t shape = 0;
            float value = 0;
            Vector3f size;
            if (test.version == 1) {
                b.Transfer(value, "m_Radius");
                b.Transfer(value, "m_Height");
            } else {
                b.Transfer(shape, "m_Shape");
                b.Transfer(size, "m_Size");
            }
        });
        ByteBuilder bytes;
        if (test.version == 1)
            bytes.Put(test.stored.x).Put(test.stored.y);
        else
            bytes.Put(int32_t(test.shape)).Put(test.stored.x).Put(test.stored.y).Put(test.stored.z);
        NavMeshObstacle* obstacle = Produce<NavMeshObstacle>();
        obstacle->Reset();
        ASSERT_TRUE(ReadObjectWithTypeTree(*obstacle, tree, bytes.Array()));
        EXPECT_EQ(obstacle->GetShape(), test.expectedShape);
        EXPECT_EQ(obstacle->GetExtents(), test.extents);
        EXPECT_EQ(obstacle->GetCenter().y, test.centreY);
        EXPECT_FALSE(obstacle->GetCarveOnlyStationary());
    }
}

TEST_F(NavMeshObstacleTest, SizesKeepTheirFloor)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f());
    obstacle.SetHeight(3);
    EXPECT_EQ(obstacle.GetHeight(), 3.0f);
    obstacle.SetHeight(0);
    EXPECT_EQ(obstacle.GetExtents().y, 5e-6f);
    EXPECT_EQ(obstacle.GetHeight(), 1e-5f);
    obstacle.SetRadius(-1);
    EXPECT_EQ(obstacle.GetRadius(), 1e-5f);
    // Safe form: stored NaN extents become the floor, an unknown shape a capsule.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    obstacle.SetSize(Vector3f(nan, 2, nan));
    obstacle.SetShape(7);
    obstacle.CheckConsistency();
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(1e-5f, 1.0f, 1e-5f));
    EXPECT_EQ(obstacle.GetShape(), NavMeshObstacle::kCapsule);
}

TEST_F(NavMeshObstacleTest, WithoutARendererShapesFitTheirDefaultsAndAnUnknownShapeIsReported)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f());
    obstacle.SetCenter(Vector3f(1, 2, 3));
    obstacle.SetSize(Vector3f(4, 4, 4));
    obstacle.ResetWithScript();
    EXPECT_EQ(obstacle.GetCenter(), Vector3f());
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 0.5f, 0.5f));
    obstacle.SetShape(NavMeshObstacle::kCapsule);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));
    // The shape it already has: no refit.
    obstacle.SetSize(Vector3f(3, 3, 3));
    obstacle.SetShape(NavMeshObstacle::kCapsule);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(1.5f, 1.5f, 1.5f));

    NavReports().clear();
    obstacle.SetShape(5);
    EXPECT_EQ(CountReports(kLogTypeError, "Unknown NavMeshObstacle shape"), 1);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(1.5f, 1.5f, 1.5f));

    // The agent without a renderer: radius 0.5, height 2, base offset 0.
    GameObject& walker = MakePlacedGameObject("Walker", Vector3f(), "NavMeshAgent");
    NavMeshAgent& agent = *FindComponentOf<NavMeshAgent>(walker);
    agent.SetRadius(3);
    agent.SetBaseOffset(1);
    agent.ResetWithScript();
    EXPECT_EQ(agent.GetRadius(), 0.5f);
    EXPECT_EQ(agent.GetHeight(), 2.0f);
    EXPECT_EQ(agent.GetBaseOffset(), 0.0f);
}

TEST_F(NavMeshObstacleTest, AnObstacleMovingBeyondItsThresholdStaysMovingUntilItRestsItsTimeToStationary)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f());
    obstacle.SetCarving(true);
    obstacle.SetCarvingMoveThreshold(0.1f);
    obstacle.SetCarvingTimeToStationary(0.09f);
    obstacle.UpdateState(kFrameTime);
    ASSERT_FALSE(obstacle.IsMoving());
    const uint32_t settled = obstacle.GetChangeCounter();
    Transform& transform = TransformOf(obstacle);
    for (int frame = 1; frame <= 10; ++frame) {
        transform.SetPosition(Vector3f(0.2f * float(frame), 0, 0));
        obstacle.UpdateState(kFrameTime);
        EXPECT_TRUE(obstacle.IsMoving()) << frame;
    }
    // Only the start of the move counts as a change.
    EXPECT_EQ(obstacle.GetChangeCounter(), settled + 1);
    // At rest: 0.02, 0.04, 0.06, 0.08 do not exceed 0.09; 0.10 does.
    for (int frame = 1; frame <= 4; ++frame) {
        obstacle.UpdateState(kFrameTime);
        EXPECT_TRUE(obstacle.IsMoving()) << frame;
    }
    obstacle.UpdateState(kFrameTime);
    EXPECT_FALSE(obstacle.IsMoving());
    EXPECT_EQ(obstacle.GetChangeCounter(), settled + 2);
}

TEST_F(NavMeshObstacleTest, SmallTurnsCountByTheArcTheirCornersTravel)
{
    // A unit box of unit scale: 3 x 0.75 x angle squared against the threshold squared (0.0004).
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f());
    obstacle.SetSize(Vector3f(1, 1, 1));
    obstacle.UpdateState(kFrameTime);
    Transform& transform = TransformOf(obstacle);
    transform.SetRotation(Quaternionf(0, std::sin(0.005f), 0, std::cos(0.005f)));
    EXPECT_FALSE(obstacle.HasMoved(0.02f));
    transform.SetRotation(Quaternionf(0, std::sin(0.01f), 0, std::cos(0.01f)));
    EXPECT_TRUE(obstacle.HasMoved(0.02f));
    // Small turns add up: the flags stay until a refresh.
    EXPECT_NE(obstacle.GetChangeFlags() & NavMeshObstacle::kRotationMoved, 0u);
}

TEST_F(NavMeshObstacleTest, AnUncarvedBoxIsACrowdObstacleThatAgentsSteerAround)
{
    LoadFloor(8, 4);
    NavMeshObstacle& box = MakeObstacle(Vector3f(4, 0.5f, 2));
    box.SetSize(Vector3f(1, 1, 1));
    box.SetVelocity(Vector3f(0, 0, 0.05f));
    GameObject& walker = MakePlacedGameObject("Walker", Vector3f(0.5f, 0, 2.1f), "NavMeshAgent");
    NavMeshAgent& agent = *FindComponentOf<NavMeshAgent>(walker);
    agent.SetRadius(0.3f);
    ASSERT_TRUE(agent.SetDestination(Vector3f(7.5f, 0, 2.1f)));
    bool entered = false;
    for (int frame = 0; frame < 300; ++frame) {
        RunFrames(1);
        const Vector3f p = TransformOf(agent).GetPosition();
        entered = entered || (std::fabs(p.x - 4.0f) < 0.5f && std::fabs(p.z - 2.0f) < 0.5f);
    }
    ASSERT_NE(Manager().GetObstacleCrowdHandle(box.ManagerIndex()), -1);
    EXPECT_EQ(Manager().GetCrowd()->GetActiveObstacleCount(), 1);
    EXPECT_FALSE(entered);
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, 7.5f, 0.1f);

    // A carving obstacle at rest is no crowd obstacle: carving keeps agents out instead.
    box.SetCarving(true);
    RunFrames(2);
    EXPECT_EQ(Manager().GetObstacleCrowdHandle(box.ManagerIndex()), -1);
    EXPECT_EQ(Manager().GetCrowd()->GetActiveObstacleCount(), 0);
}

} // namespace nav_mesh_obstacle_tests
