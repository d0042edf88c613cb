// The crowd's per-agent steps through CrowdManager::Update, on meshes the data writer bakes: a strip of unit
// squares, an open square, two islands joined by an off-mesh link and a corridor along a wall.
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Navigation/Tests/Support/CrowdTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace crowd_agent_steps_tests {

constexpr float kDt = 0.02f;

CrowdAgentParams Walker(uint8_t flags = CrowdAgentParams::kObstacleAvoidance | CrowdAgentParams::kAutoBraking |
                                        CrowdAgentParams::kAutoTraverseOffMeshLink)
{
    CrowdAgentParams params;
    params.radius = 0.3f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 2.0f;
    params.updateFlags = flags;
    params.priority = 50;
    params.obstacleAvoidanceType = 4;
    return params;
}

class CrowdStepsTest : public CrowdTestFixture
{
protected:
    // The baked polygon's flags live in the test's blob: 0 makes it impassable for every filter.
    void Block(float x, float z)
    {
        const NavMeshTile* tile = nullptr;
        const NavMeshPoly* poly = nullptr;
        ASSERT_EQ(m_Mesh->GetTileAndPolyByRef(PolyAt(x, z), &tile, &poly), StatusSuccess);
        const_cast<NavMeshPoly*>(poly)->flags = 0;
    }

    int Add(float x, float z, const CrowdAgentParams& params = Walker())
    {
        int handle = -1;
        EXPECT_TRUE(m_Crowd.AddAgent(Vector3f(x, 0, z), params, &handle));
        return handle;
    }

    // Agent a's corridor along the strip from its square to square `to`.
    void WalkStripTo(int agent, int to)
    {
        ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(float(to) + 0.5f, 0, 0.5f)));
        m_Crowd.Update(kDt);
        ASSERT_EQ(m_Crowd.GetAgent(agent).corridor.GetLastPoly(), PolyAt(float(to) + 0.5f, 0.5f));
    }

    const CrowdAgent& Agent(int handle) const { return m_Crowd.GetAgent(handle); }
};

TEST_F(CrowdStepsTest, TwoAgentsAtOneSpotArePushedApartSidewaysBySlotIndex)
{
    Build({SquarePolygon(0, 0, 6, 6)});
    const int first = Add(1, 3);
    const int second = Add(1, 3);
    for (int agent : {first, second})
        ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(5, 0, 3)));
    m_Crowd.Update(kDt);
    // Both wanted +x; the later slot goes to +z (its left), the earlier one to -z.
    EXPECT_GT(Agent(first).dvel.x, 0.0f);
    EXPECT_NEAR(Agent(first).npos.x, 1.0f, 1e-5f);
    EXPECT_NEAR(Agent(second).npos.x, 1.0f, 1e-5f);
    EXPECT_LT(Agent(first).npos.z, 3.0f);
    EXPECT_GT(Agent(second).npos.z, 3.0f);
    EXPECT_NEAR(Agent(first).npos.z - 3.0f, 3.0f - Agent(second).npos.z, 1e-5f);
}

TEST_F(CrowdStepsTest, AnAgentNeverListsALowerPriorityNeighbour)
{
    Build({SquarePolygon(0, 0, 6, 6)});
    CrowdAgentParams low = Walker();
    low.priority = 10;
    const int humble = Add(2, 3, low);
    const int proud = Add(2.5f, 3);
    const int peer = Add(3, 3);
    for (int agent : {humble, proud, peer})
        ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(5, 0, 3)));
    for (int step = 0; step < 5; ++step) {
        m_Crowd.Update(kDt);
        // Neighbour indices are positions in the active list, which runs in slot order here.
        for (int agent : {proud, peer}) {
            for (int n = 0; n < Agent(agent).neighbourCount; ++n)
                EXPECT_NE(Agent(agent).neighbours[n].index, humble) << "agent " << agent;
        }
        EXPECT_EQ(Agent(humble).neighbourCount, 2);
        EXPECT_EQ(Agent(proud).neighbourCount, 1);
    }
}

TEST_F(CrowdStepsTest, AnAgentWithNoPassablePolygonNearbyTurnsInvalidAndAsksForAPath)
{
    Build(SquareGrid(0, 0, 10, 1));
    const int agent = Add(0.5f, 0.5f);
    WalkStripTo(agent, 8);
    Block(0.5f, 0.5f);
    Block(1.5f, 0.5f);
    m_Crowd.RunValidityStep(agent);
    EXPECT_EQ(Agent(agent).state, CrowdAgent::kStateInvalid);
    EXPECT_TRUE(Agent(agent).flags & CrowdAgent::kRepathRequested);
    EXPECT_EQ(Agent(agent).corridor.GetFirstPoly(), 0u);
    EXPECT_FALSE(Agent(agent).corridor.IsValid());
    EXPECT_EQ(Agent(agent).dvel, Vector3f(0, 0, 0));
}

// The nearest passable polygon is the corridor's next one: the repair has nothing to search and the corridor
// shrinks to that polygon, still aiming at the target, and follows the agent from there.
TEST_F(CrowdStepsTest, AnImpassableFirstPolygonMovesTheAgentToTheNearestPassableOne)
{
    Build(SquareGrid(0, 0, 10, 1));
    CrowdAgentParams params = Walker();
    params.updateFlags |= CrowdAgentParams::kAutoRepath;
    const int agent = Add(0.5f, 0.5f, params);
    WalkStripTo(agent, 8);
    Block(0.5f, 0.5f);
    m_Crowd.RunValidityStep(agent);
    EXPECT_EQ(Agent(agent).state, CrowdAgent::kStateWalking);
    EXPECT_EQ(Agent(agent).corridor.GetPathCount(), 1);
    EXPECT_EQ(Agent(agent).corridor.GetFirstPoly(), PolyAt(1.5f, 0.5f));
    EXPECT_FLOAT_EQ(Agent(agent).corridor.GetTarget().x, 8.5f);
    EXPECT_FLOAT_EQ(Agent(agent).npos.x, 1.0f);

    // The corridor picks up the polygons the agent walks over on its way to the target.
    for (int step = 0; step < 400; ++step)
        m_Crowd.Update(kDt);
    EXPECT_NEAR(Agent(agent).npos.x, 8.5f, 1e-4f);
}

// The corridor runs on past a gap of 21 impassable polygons: at index 2 or later the corridor stays as it is (the
// agent can walk on and find out later); at index 1 nothing is left to keep and the agent is reset.
TEST_F(CrowdStepsTest, AGapLongerThanTheLookAheadKeepsTheCorridorOnlyPastIndexOne)
{
    for (int gapStart : {1, 2, 3}) {
        SCOPED_TRACE(gapStart);
        Build(SquareGrid(0, 0, 30, 1));
        const int agent = Add(0.5f, 0.5f);
        WalkStripTo(agent, 29);
        ASSERT_EQ(Agent(agent).corridor.GetPathCount(), 30);
        for (int square = gapStart; square <= gapStart + 20; ++square)
            Block(float(square) + 0.5f, 0.5f);
        m_Crowd.RunValidityStep(agent);
        if (gapStart >= 2) {
            EXPECT_EQ(Agent(agent).corridor.GetPathCount(), 30);
            EXPECT_FALSE(Agent(agent).flags & CrowdAgent::kRepathRequested);
        } else {
            EXPECT_EQ(Agent(agent).corridor.GetPathCount(), 1);
            EXPECT_EQ(Agent(agent).state, CrowdAgent::kStateInvalid);
            EXPECT_TRUE(Agent(agent).flags & CrowdAgent::kRepathRequested);
        }
        TearDown();
    }
}

// Rows: the strip, and the maze from its first corridor over two walls into its third (up the first corridor, round
// the far gap, down the second and through the near gap). The route is the shortest way round the walls' corners: the
// walk takes at least its length at full speed, and the braking at the end adds no more than 1.5 s.
struct WalkCase
{
    const char* name;
    NavMeshBakeInput mesh;
    std::vector<Vector3f> route; // start, the corners passed, target
};

std::vector<WalkCase> WalkCases()
{
    NavMeshBakeInput strip;
    strip.params = TestNavParams();
    strip.polygons = SquareGrid(0, 0, 10, 1);
    const float square = NavMazeSquareSize(), wallEnd = NavMazeExtent() - 2.0f * square;
    return {
        {"strip", strip, {Vector3f(0.5f, 0, 0.5f), Vector3f(8.5f, 0, 0.5f)}},
        {"maze",
         NavMazeBakeInput(),
         {Vector3f(1, 0, 1), Vector3f(2 * square, 0, wallEnd), Vector3f(3 * square, 0, wallEnd),
          Vector3f(6 * square, 0, 2 * square), Vector3f(7.5f * square, 0, 1)}},
    };
}

float RouteLength(const std::vector<Vector3f>& route)
{
    float length = 0.0f;
    for (size_t i = 1; i < route.size(); ++i)
        length += Magnitude(route[i] - route[i - 1]);
    return length;
}

TEST_F(CrowdStepsTest, AnAgentSentAlongTheMeshStopsOnItsTarget)
{
    for (const WalkCase& row : WalkCases()) {
        SCOPED_TRACE(row.name);
        Build(row.mesh);
        const Vector3f target = row.route.back();
        const int agent = Add(row.route.front().x, row.route.front().z);
        ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, target));
        const float least = RouteLength(row.route) / Walker().maxSpeed;
        const int most = int((least + 1.5f) / kDt);
        int steps = 0;
        while (steps <= most && !(Agent(agent).npos == target && Agent(agent).vel == Vector3f())) {
            m_Crowd.Update(kDt), ++steps;
            // Always on a polygon of the mesh: never inside a wall of the maze.
            ASSERT_NE(PolyAt(Agent(agent).npos.x, Agent(agent).npos.z), 0u) << "step " << steps;
        }
        EXPECT_LE(steps, most);
        EXPECT_GT(float(steps) * kDt, least);
        m_Crowd.Update(kDt);
        EXPECT_EQ(Agent(agent).npos, target);
        EXPECT_EQ(Agent(agent).vel, Vector3f(0, 0, 0));
        EXPECT_EQ(Agent(agent).remainingDistance, 0.0f);
        EXPECT_EQ(m_Crowd.GetAgentRemainingDistance(agent), 0.0f);
        EXPECT_EQ(Agent(agent).actualVel, Vector3f(0, 0, 0));
        TearDown();
    }
}

// The stopping distance lies well inside the braking zone (2 x radius = 0.6), so braking would show as frames below
// full speed between the two.
TEST_F(CrowdStepsTest, WithoutAutoBrakingFullSpeedHoldsUntilTheStoppingDistance)
{
    Build(SquareGrid(0, 0, 10, 1));
    CrowdAgentParams params = Walker(0);
    params.maxAcceleration = 100.0f;
    params.stoppingDistance = 0.2f;
    const int agent = Add(0.5f, 0.5f, params);
    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(8.5f, 0, 0.5f)));
    m_Crowd.Update(kDt);
    float lastFullSpeedRemaining = 100.0f;
    for (int step = 0; step < 400; ++step) {
        const float before = Agent(agent).remainingDistance;
        m_Crowd.Update(kDt);
        if (before > params.stoppingDistance) {
            EXPECT_FLOAT_EQ(Magnitude(Agent(agent).vel), params.maxSpeed) << "remaining " << before;
            lastFullSpeedRemaining = before;
        }
    }
    EXPECT_LT(lastFullSpeedRemaining, params.stoppingDistance + params.maxSpeed * kDt + 1e-4f);
    EXPECT_EQ(Agent(agent).vel, Vector3f(0, 0, 0));
    EXPECT_EQ(Agent(agent).desiredSpeed, 0.0f);
    EXPECT_LE(Agent(agent).remainingDistance, params.stoppingDistance);
    // The frame that zeroes the desired speed and the next one still move at the old velocity.
    EXPECT_GT(Agent(agent).remainingDistance, params.stoppingDistance - 2.0f * params.maxSpeed * kDt - 1e-4f);
}

// A box and then a capsule, both taller than the agent, stand across its straight way over an open floor. The agent
// turns aside before it reaches the box, its circle never enters either and it still reaches its target. Then each
// is set down overlapping the standing agent, and one update's collision passes push the agent out of it.
TEST_F(CrowdStepsTest, AnAgentWalksPastABoxAndACapsuleClearOfBoth)
{
    Build({SquarePolygon(0, 0, 10, 6)});
    const Vector3f boxHalf(0.5f, 1.25f, 0.5f), boxAt(3.5f, 1.25f, 3.1f), capsuleAt(7, 1.25f, 2.9f);
    const float capsuleRadius = 0.4f, radius = Walker().radius;
    const int box = m_Crowd.AddObstacle();
    m_Crowd.SetObstacleTransform(box, boxAt, Vector3f());
    m_Crowd.SetObstacleBox(box, boxHalf, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    const int capsule = m_Crowd.AddObstacle();
    m_Crowd.SetObstacleTransform(capsule, capsuleAt, Vector3f());
    m_Crowd.SetObstacleCapsule(capsule, Vector3f(capsuleRadius, 1.25f, capsuleRadius), Vector3f(1, 0, 0),
                               Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    // Distances from the agent's circle to the upright shapes: below 0 inside.
    auto boxGap = [&](const Vector3f& center) {
        const Vector3f& p = Agent(0).npos;
        const float dx = std::max(std::fabs(p.x - center.x) - boxHalf.x, 0.0f);
        const float dz = std::max(std::fabs(p.z - center.z) - boxHalf.z, 0.0f);
        return std::sqrt(dx * dx + dz * dz) - radius;
    };
    auto capsuleGap = [&](const Vector3f& center) {
        const Vector3f& p = Agent(0).npos;
        return std::hypot(p.x - center.x, p.z - center.z) - capsuleRadius - radius;
    };

    const int agent = Add(0.5f, 3);
    ASSERT_EQ(agent, 0);
    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(9.5f, 0, 3)));
    const float turnBy = boxAt.x - boxHalf.x - radius - 0.25f;
    float sideways = -1.0f, nearestBox = 100.0f, nearestCapsule = 100.0f;
    bool listedBoth = false;
    for (int step = 0; step < 600; ++step) {
        m_Crowd.Update(kDt);
        if (sideways < 0.0f && Agent(agent).npos.x >= turnBy)
            sideways = std::fabs(Agent(agent).npos.z - 3.0f);
        nearestBox = std::min(nearestBox, boxGap(boxAt));
        nearestCapsule = std::min(nearestCapsule, capsuleGap(capsuleAt));
        listedBoth = listedBoth || Agent(agent).neighbourCount == 2;
    }
    EXPECT_TRUE(listedBoth) << "both obstacles were neighbours at once";
    EXPECT_GT(sideways, 0.2f) << "the agent steered round the box before touching it";
    EXPECT_GE(nearestBox, -1e-3f);
    EXPECT_GE(nearestCapsule, -1e-3f);
    EXPECT_LT(nearestBox, 0.5f) << "the agent passed close by the box";
    EXPECT_LT(nearestCapsule, 0.5f) << "the agent passed close by the capsule";
    EXPECT_NEAR(Agent(agent).npos.x, 9.5f, 1e-3f);
    EXPECT_NEAR(Agent(agent).npos.z, 3.0f, 1e-3f);

    // Each in turn set 0.2 deep into the agent ahead of it along x, then put back.
    struct Overlap
    {
        int handle;
        float reach; // from the agent's centre to the obstacle's centre when they just touch
        Vector3f home;
        bool isBox;
    };
    for (const Overlap& row :
         {Overlap{box, radius + boxHalf.x, boxAt, true}, Overlap{capsule, radius + capsuleRadius, capsuleAt, false}}) {
        SCOPED_TRACE(row.isBox ? "box" : "capsule");
        const Vector3f before = Agent(agent).npos;
        const Vector3f onAgent(before.x + row.reach - 0.2f, row.home.y, before.z);
        m_Crowd.SetObstacleTransform(row.handle, onAgent, Vector3f());
        m_Crowd.Update(kDt);
        EXPECT_GT(row.isBox ? boxGap(onAgent) : capsuleGap(onAgent), -0.01f);
        EXPECT_LT(Agent(agent).npos.x, before.x - 0.15f);
        EXPECT_NEAR(Agent(agent).npos.z, before.z, 1e-3f);
        m_Crowd.SetObstacleTransform(row.handle, row.home, Vector3f());
    }
}

// Two islands, x 0 to 3 and 7 to 10, joined by a link from (2.5, 0.5) to (7.5, 0.5): 5 long.
class CrowdLinkTest : public CrowdStepsTest
{
protected:
    void SetUp() override
    {
        std::vector<NavMeshBakePolygon> polygons = SquareGrid(0, 0, 3, 1);
        const std::vector<NavMeshBakePolygon> far = SquareGrid(7, 0, 3, 1);
        polygons.insert(polygons.end(), far.begin(), far.end());
        Build(polygons);
        OffMeshConnectionParams link;
        link.startPos = Vector3f(2.5f, 0, 0.5f);
        link.endPos = Vector3f(7.5f, 0, 0.5f);
        link.radius = 0.1f;
        link.flags = 1;
        m_Link = m_Mesh->AddOffMeshConnection(link);
        ASSERT_NE(m_Link, 0u);
    }

    // Updates until the agent is on the link; false when it never gets there.
    bool WalkOntoTheLink(int agent)
    {
        for (int step = 0; step < 500; ++step) {
            m_Crowd.Update(kDt);
            if (Agent(agent).state == CrowdAgent::kStateOffMesh)
                return true;
        }
        return false;
    }

    PolyRef m_Link = 0;
};

TEST_F(CrowdLinkTest, ALinkIsCrossedAtTwiceTheMaximumSpeedRampIncluded)
{
    const int agent = Add(0.5f, 0.5f);
    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(9.5f, 0, 0.5f)));
    ASSERT_TRUE(WalkOntoTheLink(agent));
    EXPECT_TRUE(m_Crowd.IsOffMeshLinkOccupied(m_Link));
    const CrowdAgentAnimation& animation = m_Crowd.GetAgentAnimation(agent);
    EXPECT_EQ(animation.polyRef, m_Link);
    EXPECT_FLOAT_EQ(animation.length, 5.0f);
    int steps = 1;
    while (Agent(agent).state == CrowdAgent::kStateOffMesh && steps < 1000) {
        EXPECT_LE(Agent(agent).npos.x, 7.5f + 1e-4f);
        m_Crowd.Update(kDt), ++steps;
    }
    // 5 / (2 x 2) = 1.25 s.
    EXPECT_NEAR(float(steps) * kDt, 1.25f, kDt * 1.01f);
    EXPECT_EQ(Agent(agent).state, CrowdAgent::kStateWalking);
    EXPECT_FALSE(m_Crowd.IsOffMeshLinkOccupied(m_Link));
    EXPECT_GE(Agent(agent).npos.x, 7.5f - 1e-4f);
    for (int step = 0; step < 300; ++step)
        m_Crowd.Update(kDt);
    EXPECT_NEAR(Agent(agent).npos.x, 9.5f, 1e-4f);
}

TEST_F(CrowdLinkTest, AStoppedAgentHaltsMidLink)
{
    const int agent = Add(0.5f, 0.5f);
    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(9.5f, 0, 0.5f)));
    ASSERT_TRUE(WalkOntoTheLink(agent));
    for (int step = 0; step < 20; ++step)
        m_Crowd.Update(kDt);
    m_Crowd.SetAgentStopped(agent, true);
    const Vector3f halted = Agent(agent).npos;
    EXPECT_GT(halted.x, 2.5f);
    EXPECT_LT(halted.x, 7.5f);
    for (int step = 0; step < 100; ++step)
        m_Crowd.Update(kDt);
    EXPECT_EQ(Agent(agent).npos, halted);
    EXPECT_EQ(Agent(agent).state, CrowdAgent::kStateOffMesh);
    m_Crowd.SetAgentStopped(agent, false);
    m_Crowd.Update(kDt);
    EXPECT_GT(Agent(agent).npos.x, halted.x);
}

TEST_F(CrowdLinkTest, AnAgentReachingAnOccupiedLinkWaitsWithoutDesiredVelocity)
{
    // Another agent holds the link without crossing it.
    const int holder = Add(9.5f, 0.5f, Walker(0));
    m_Crowd.SetAgentOffMeshLinkRef(holder, m_Link);
    const int agent = Add(0.5f, 0.5f);
    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(9.5f, 0, 0.5f)));
    for (int step = 0; step < 200; ++step)
        m_Crowd.Update(kDt);
    EXPECT_EQ(Agent(agent).state, CrowdAgent::kStateWaitingAtOffMeshLink);
    EXPECT_EQ(Agent(agent).dvel, Vector3f(0, 0, 0));
    EXPECT_EQ(Agent(agent).desiredSpeed, 0.0f);
    EXPECT_LT(Agent(agent).npos.x, 3.0f);

    m_Crowd.CompleteOffMeshLink(holder, false);
    EXPECT_TRUE(WalkOntoTheLink(agent)) << "the freed link is taken";
}

// A corridor along a wall at z = 0 that turns up at its end: until the turn the agent steers past the corner
// with the walls near it in its avoidance, and never crosses the wall.
TEST_F(CrowdStepsTest, AnAgentAlongAWallAvoidsItAndStaysOnTheMesh)
{
    std::vector<NavMeshBakePolygon> corridor = SquareGrid(0, 0, 10, 1);
    const std::vector<NavMeshBakePolygon> turn = SquareGrid(9, 1, 1, 5);
    corridor.insert(corridor.end(), turn.begin(), turn.end());
    Build(corridor);
    const int agent = Add(0.5f, 0.35f);
    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(9.5f, 0, 5.5f)));
    int mostWalls = 0;
    for (int step = 0; step < 600; ++step) {
        m_Crowd.Update(kDt);
        ASSERT_GE(Agent(agent).npos.z, 0.0f);
        ASSERT_LE(Agent(agent).npos.x, 10.0f);
        mostWalls = std::max(mostWalls, Agent(agent).boundary.GetSegmentCount());
    }
    EXPECT_GT(mostWalls, 0) << "the walls were among the segments avoided";
    EXPECT_NEAR(Agent(agent).npos.x, 9.5f, 1e-3f);
    EXPECT_NEAR(Agent(agent).npos.z, 5.5f, 1e-3f);
}

// The same crowd stepped with one job and with sixteen: every agent ends bit for bit the same.
TEST_F(CrowdStepsTest, OneAndSixteenJobsGiveTheSameAgents)
{
    auto run = [this](int workers) {
        Build(SquareGrid(0, 0, 30, 30));
        for (int i = 0; i < 800; ++i) {
            const float x = 0.5f + float(i % 28), z = 0.5f + float(i / 28);
            const int agent = Add(x, z);
            EXPECT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(29.5f - x, 0, 29.5f - z)));
        }
        if (workers > 0)
            CreateJobSystem(workers);
        for (int step = 0; step < 100; ++step)
            m_Crowd.Update(kDt);
        if (workers > 0)
            DestroyJobSystem();
        std::vector<float> state;
        for (int i = 0; i < 800; ++i) {
            const CrowdAgent& a = Agent(i);
            for (const Vector3f* v : {&a.npos, &a.vel, &a.dvel, &a.nvel, &a.actualVel})
                state.insert(state.end(), {v->x, v->y, v->z});
            state.push_back(a.remainingDistance);
        }
        std::vector<int> slices = m_Crowd.GetLastJobSlices();
        TearDown();
        return std::make_pair(state, slices);
    };
    const auto single = run(0);
    const auto split = run(8);
    EXPECT_EQ(single.second.size(), 1u);
    EXPECT_EQ(split.second.size(), 16u);
    ASSERT_EQ(single.first.size(), split.first.size());
    EXPECT_EQ(std::memcmp(single.first.data(), split.first.data(), single.first.size() * sizeof(float)), 0);
}

} // namespace crowd_agent_steps_tests
