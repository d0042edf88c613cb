#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/ObstacleAvoidance.h"
#include "Runtime/Navigation/ObstacleShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace obstacle_avoidance_tests {

// The quality records the navigation manager installs, by avoidance type.
ObstacleAvoidanceParams Quality(int type)
{
    static const uint8_t kPatterns[5][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    ObstacleAvoidanceParams params;
    params.adaptiveDivs = kPatterns[type][0];
    params.adaptiveRings = kPatterns[type][1];
    params.adaptiveDepth = kPatterns[type][2];
    return params;
}

// An agent of radius 0.5 and height 2 at the origin.
struct AvoidanceTest : ::testing::Test
{
    void SetUp() override { query.Begin(Vector3f(0, 0, 0), 0.5f, 2.0f); }
    ObstacleAvoidanceQuery query;
};

TEST_F(AvoidanceTest, WithNothingToAvoidTheDesiredVelocityIsKeptUnsampled)
{
    const Vector3f dvel(3.0f, 0.0f, 4.0f);
    const ObstacleAvoidanceQuery::Result result =
        query.SampleVelocityAdaptive(Vector3f(), dvel, 2.0f, 2.0f, Quality(4));
    EXPECT_EQ(result.velocity, dvel);
    EXPECT_EQ(result.samples, 0);

    query.AddCircle(Vector3f(1, 0, 0), 0.5f, 0.5f, Vector3f());
    const ObstacleAvoidanceQuery::Result still = query.SampleVelocityAdaptive(Vector3f(), dvel, 0.0f, 2.0f, Quality(4));
    EXPECT_EQ(still.velocity, Vector3f(0, 0, 0)) << "a desired speed of 0 plans 0";
    EXPECT_EQ(still.samples, 0);
}

TEST_F(AvoidanceTest, TheDesiredVelocityIsScoredFirstEvenAboveTheMaximumSpeed)
{
    // A far circle that nothing reaches: the desired velocity costs least and wins the single iteration.
    query.AddCircle(Vector3f(50, 0, 50), 0.5f, 1.0f, Vector3f());
    const Vector3f dvel(3.0f, 0.0f, 0.0f);
    const ObstacleAvoidanceQuery::Result result = query.SampleVelocityAdaptive(dvel, dvel, 1.0f, 2.0f, Quality(1));
    EXPECT_EQ(result.velocity, dvel);
    EXPECT_GT(Magnitude(result.velocity), 1.0f);
}

TEST_F(AvoidanceTest, EachQualityScoresAtMostTheSamplesItsRecordGives)
{
    const int limits[] = {0, 11, 22, 45, 66};
    for (int type = 1; type <= 4; ++type) {
        query.Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
        query.AddCircle(Vector3f(2, 0, 0), 0.5f, 0.5f, Vector3f(-1, 0, 0));
        const ObstacleAvoidanceQuery::Result result =
            query.SampleVelocityAdaptive(Vector3f(1, 0, 0), Vector3f(1, 0, 0), 1.0f, 2.0f, Quality(type));
        EXPECT_LE(result.samples, limits[type]) << "type " << type;
        EXPECT_GT(result.samples, limits[type - 1] / 2) << "type " << type;
        EXPECT_LE(Magnitude(result.velocity), 1.001f) << "type " << type;
        EXPECT_GT(std::fabs(result.velocity.z), 0.0f) << "type " << type << " steers round the circle";
    }
}

TEST_F(AvoidanceTest, ATouchingWallStopsEveryCandidateNotPointingAway)
{
    // The wall runs along x at z = 0.03; its outer side (away from it) is -z.
    query.AddWall(Vector3f(-5, 0, 0.03f), Vector3f(5, 0, 0.03f));
    ASSERT_EQ(query.GetWallCount(), 1);
    ASSERT_TRUE(query.GetWall(0).touch);
    query.SampleVelocityAdaptive(Vector3f(), Vector3f(1, 0, 0), 1.0f, 2.0f, Quality(1));
    struct Case
    {
        Vector3f v;
        bool blocked;
    } const cases[] = {
        {Vector3f(0, 0, 1), true},   {Vector3f(1, 0, 0), true},      {Vector3f(0.5f, 0, 0.5f), true},
        {Vector3f(0, 0, -1), false}, {Vector3f(1, 0, -0.1f), false},
    };
    for (const Case& c : cases) {
        float time = -1.0f;
        query.ScoreCandidate(c.v, Vector3f(), Vector3f(1, 0, 0), &time);
        if (c.blocked)
            EXPECT_EQ(time, 0.0f) << c.v.x << " " << c.v.z;
        else
            EXPECT_EQ(time, 2.0f) << c.v.x << " " << c.v.z;
    }
}

TEST_F(AvoidanceTest, AnOverlappingCircleGivesAPositiveTimeAndAFinitePenalty)
{
    query.AddCircle(Vector3f(0.3f, 0, 0), 0.5f, 1.0f, Vector3f());
    query.SampleVelocityAdaptive(Vector3f(), Vector3f(1, 0, 0), 1.0f, 2.0f, Quality(1));
    float time = -1.0f;
    const float penalty = query.ScoreCandidate(Vector3f(1, 0, 0), Vector3f(), Vector3f(1, 0, 0), &time);
    EXPECT_GT(time, 0.0f);
    EXPECT_LT(time, 2.0f);
    EXPECT_TRUE(std::isfinite(penalty));
}

TEST_F(AvoidanceTest, AWallBehindTheAgentIsDroppedAndOneInFrontKept)
{
    // Seen from its start towards its end, a wall is faced from its left.
    query.AddWall(Vector3f(5, 0, -1), Vector3f(5, 0, 1));
    EXPECT_EQ(query.GetWallCount(), 0);
    query.AddWall(Vector3f(5, 0, 1), Vector3f(5, 0, -1));
    ASSERT_EQ(query.GetWallCount(), 1);
    EXPECT_FALSE(query.GetWall(0).touch);
    query.SampleVelocityAdaptive(Vector3f(), Vector3f(1, 0, 0), 1.0f, 10.0f, Quality(1));
    float time = 0.0f;
    query.ScoreCandidate(Vector3f(1, 0, 0), Vector3f(), Vector3f(1, 0, 0), &time);
    EXPECT_FLOAT_EQ(time, 10.0f) << "walls count half: 5 s away reads as 10";
}

TEST_F(AvoidanceTest, ObstaclesAddEdgesOnlyWithCircles)
{
    ObstacleCapsule capsule;
    capsule.center = Vector3f(3, 1, 0);
    capsule.extents = Vector3f(0.5f, 1.0f, 0.5f);
    capsule.axisY = Vector3f(1, 0, 0);
    query.AddCapsuleObstacle(capsule, Vector3f());
    EXPECT_EQ(query.GetCircleCount(), 2) << "a lying capsule cuts to a two-dimensional capsule";
    EXPECT_EQ(query.GetEdgeCount(), 1);

    query.Begin(Vector3f(0, 0.5f, 0), 0.5f, 1.0f);
    Vector3f corners[8];
    OrientedBoxCorners(corners, Vector3f(3, 1, 0), Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                       Vector3f(0, 0, 1));
    query.AddBoxObstacle(corners, Vector3f());
    // Only the side facing the agent: its edge and both its corners.
    EXPECT_EQ(query.GetEdgeCount(), 1);
    EXPECT_EQ(query.GetCircleCount(), 2);
    EXPECT_FLOAT_EQ(query.GetEdge(0).start.x, 2.0f);
    EXPECT_FLOAT_EQ(query.GetEdge(0).end.x, 2.0f);

    query.Begin(Vector3f(0, 5, 0), 0.5f, 2.0f);
    query.AddBoxObstacle(corners, Vector3f());
    EXPECT_EQ(query.GetCircleCount() + query.GetEdgeCount(), 0) << "above the box: no cross-section";
}

} // namespace obstacle_avoidance_tests
