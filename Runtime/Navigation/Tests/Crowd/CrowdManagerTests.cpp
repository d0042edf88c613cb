#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Navigation/Tests/Support/CrowdTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace crowd_manager_tests {

// A crowd over a floor of 6 x 6 unit squares.
class CrowdManagerTest : public CrowdTestFixture
{
protected:
    void SetUp() override { Build(SquareGrid(0, 0, 6, 6)); }

    int Add(float x, float z)
    {
        int handle = -1;
        EXPECT_TRUE(m_Crowd.AddAgent(Vector3f(x, 0, z), CrowdAgentParams(), &handle));
        return handle;
    }

    // An agent at the first square whose search to the far corner is still running after one update.
    int AddAgentWithRunningSearch()
    {
        const int agent = Add(0.5f, 0.5f);
        m_Crowd.SetPathIterationBudget(1);
        EXPECT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(5.5f, 0, 5.5f)));
        m_Crowd.Update(0.02f);
        EXPECT_EQ(m_Crowd.GetAgent(agent).targetState, CrowdAgent::kTargetWaitingForPath);
        return agent;
    }
};

TEST_F(CrowdManagerTest, TheJobStagesCutTheActiveAgentsIntoSlicesOfAtLeastFifty)
{
    EXPECT_EQ(CrowdManager::ChooseJobCount(120, 0), 1);
    EXPECT_EQ(CrowdManager::ChooseJobCount(120, 8), 2);
    EXPECT_EQ(CrowdManager::ChooseJobCount(49, 8), 1);
    EXPECT_EQ(CrowdManager::ChooseJobCount(5000, 1), 8);
    EXPECT_EQ(CrowdManager::ChooseJobCount(5000, 8), 16);
    for (int agent = 0; agent < 120; ++agent)
        Add(0.5f + float(agent % 6), 0.5f + float(agent / 20));
    EXPECT_EQ(m_Crowd.GetAgentCapacity(), 128);

    m_Crowd.Update(0.02f);
    EXPECT_EQ(m_Crowd.GetLastJobSlices(), std::vector<int>({120}));
    CreateJobSystem(8);
    m_Crowd.Update(0.02f);
    DestroyJobSystem();
    EXPECT_EQ(m_Crowd.GetLastJobSlices(), std::vector<int>({60, 60}));
    EXPECT_EQ(m_Crowd.GetActiveAgentCount(), 120);
}

TEST_F(CrowdManagerTest, AnUpdateWithoutAgentsListsNoObstacles)
{
    const int obstacle = m_Crowd.AddObstacle();
    EXPECT_EQ(obstacle, 0);
    m_Crowd.Update(0.02f);
    EXPECT_EQ(m_Crowd.GetActiveObstacleCount(), 0);
    Add(1.5f, 1.5f);
    m_Crowd.Update(0.02f);
    EXPECT_EQ(m_Crowd.GetActiveObstacleCount(), 1);
}

TEST_F(CrowdManagerTest, AnAgentFarFromTheMeshIsRefusedAndChangesNothing)
{
    int handle = 5;
    EXPECT_FALSE(m_Crowd.AddAgent(Vector3f(50, 0, 50), CrowdAgentParams(), &handle));
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(m_Crowd.GetAgentCapacity(), 4);
    EXPECT_EQ(Add(0.5f, 0.5f), 0);
    EXPECT_EQ(m_Crowd.GetAgent(0).state, CrowdAgent::kStateInvalid);
    EXPECT_EQ(m_Crowd.GetAgent(0).flags, CrowdAgent::kActive);
}

TEST_F(CrowdManagerTest, PathQueueHandlesSkipZeroWhenTheyWrap)
{
    PathQueue& queue = m_Crowd.GetPathQueue();
    const PolyRef start = PolyAt(0.5f, 0.5f);
    const PolyRef end = PolyAt(1.5f, 0.5f);
    queue.SetNextHandle(0xFFFFFFFEu);
    const Vector3f a(0.5f, 0, 0.5f);
    const Vector3f b(1.5f, 0, 0.5f);
    EXPECT_EQ(queue.Request(start, end, a, b, QueryFilter()), 0xFFFFFFFEu);
    EXPECT_EQ(queue.Request(start, end, a, b, QueryFilter()), 0u) << "one search at a time";
    queue.Clear();
    EXPECT_EQ(queue.Request(start, end, a, b, QueryFilter()), 0xFFFFFFFFu);
    queue.Clear();
    const PathQueue::Handle wrapped = queue.Request(start, end, a, b, QueryFilter());
    EXPECT_EQ(wrapped, 1u);
    queue.Update(100);
    EXPECT_TRUE(NavStatusSucceeded(queue.GetRequestStatus(wrapped)));
    EXPECT_EQ(queue.GetPathCount(wrapped), 2);
}

TEST_F(CrowdManagerTest, ADestinationInTheCorridorsLastPolygonNeedsNoSearch)
{
    const int agent = Add(0.3f, 0.3f);
    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(0.8f, 0, 0.7f)));
    EXPECT_EQ(m_Crowd.GetRequestCount(), 0);
    EXPECT_EQ(m_Crowd.GetAgent(agent).targetState, CrowdAgent::kTargetNone);
    EXPECT_EQ(m_Crowd.GetAgent(agent).corridor.GetTarget(), Vector3f(0.8f, 0, 0.7f));
    EXPECT_EQ(m_Crowd.GetAgent(agent).state, CrowdAgent::kStateWalking);

    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(4.5f, 0, 4.5f)));
    EXPECT_EQ(m_Crowd.GetRequestCount(), 1);
    EXPECT_EQ(m_Crowd.GetAgent(agent).targetState, CrowdAgent::kTargetRequesting);
    m_Crowd.Update(0.02f);
    EXPECT_EQ(m_Crowd.GetRequestCount(), 0);
    EXPECT_EQ(m_Crowd.GetAgent(agent).corridor.GetLastPoly(), PolyAt(4.5f, 4.5f));
    EXPECT_EQ(m_Crowd.GetAgent(agent).corridor.GetFirstPoly(), PolyAt(0.5f, 0.5f));
}

TEST_F(CrowdManagerTest, ANewDestinationCancelsTheRunningSearchAtOnce)
{
    const int agent = AddAgentWithRunningSearch();
    const PathQueue::Handle running = m_Crowd.GetPathQueue().GetNextHandle() - 1;
    ASSERT_TRUE(m_Crowd.GetPathQueue().GetRequestStatus(running) & StatusInProgress);

    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(5.5f, 0, 0.5f)));
    EXPECT_TRUE(NavStatusFailed(m_Crowd.GetPathQueue().GetRequestStatus(running)));
    EXPECT_EQ(m_Crowd.GetAgent(agent).targetState, CrowdAgent::kTargetRequesting);
    EXPECT_EQ(m_Crowd.GetRequestCount(), 1);

    m_Crowd.SetPathIterationBudget(100);
    m_Crowd.Update(0.02f);
    EXPECT_EQ(m_Crowd.GetAgent(agent).corridor.GetLastPoly(), PolyAt(5.5f, 0.5f));
}

TEST_F(CrowdManagerTest, APathNotStartingWhereTheCorridorEndsIsDiscarded)
{
    const int agent = AddAgentWithRunningSearch();
    // The agent moved on while its search ran.
    const PolyRef moved = PolyAt(1.5f, 0.5f);
    m_Crowd.GetAgent(agent).corridor.Reset(moved, Vector3f(1.5f, 0, 0.5f));
    m_Crowd.GetAgent(agent).npos = Vector3f(1.5f, 0, 0.5f);

    m_Crowd.SetPathIterationBudget(100);
    m_Crowd.Update(0.02f);
    const CrowdAgent& after = m_Crowd.GetAgent(agent);
    EXPECT_EQ(after.targetState, CrowdAgent::kTargetNone);
    EXPECT_EQ(m_Crowd.GetRequestCount(), 0);
    EXPECT_EQ(after.corridor.GetPathCount(), 1);
    EXPECT_EQ(after.corridor.GetFirstPoly(), moved);
}

TEST_F(CrowdManagerTest, OnlyATopologyTimePastHalfASecondIsOptimised)
{
    const int agent = Add(0.5f, 0.5f);
    CrowdAgent& walking = m_Crowd.GetAgent(agent);
    const PolyRef path[] = {PolyAt(0.5f, 0.5f), PolyAt(1.5f, 0.5f), PolyAt(2.5f, 0.5f)};
    walking.corridor.SetCorridor(Vector3f(2.5f, 0, 0.5f), *m_Query, path, 3, false);
    walking.state = CrowdAgent::kStateWalking;
    walking.topologyOptTime = 0.25f;

    m_Crowd.Update(0.25f);
    EXPECT_EQ(walking.topologyOptTime, 0.5f);
    m_Crowd.Update(0.25f);
    EXPECT_EQ(walking.topologyOptTime, 0.0f);
}

TEST_F(CrowdManagerTest, AFilterChangeMarksALongCorridorStale)
{
    const int agent = Add(0.5f, 0.5f);
    ASSERT_TRUE(m_Crowd.RequestMoveTarget(agent, Vector3f(3.5f, 0, 0.5f)));
    m_Crowd.Update(0.02f);
    ASSERT_GT(m_Crowd.GetAgent(agent).corridor.GetPathCount(), 1);
    EXPECT_FALSE(m_Crowd.GetAgent(agent).corridor.IsStale());
    m_Crowd.SetAgentAreaCost(agent, 0, 1.0f);
    EXPECT_FALSE(m_Crowd.GetAgent(agent).corridor.IsStale()) << "an equal cost changes nothing";
    m_Crowd.SetAreaCost(0, 3.0f);
    EXPECT_TRUE(m_Crowd.GetAgent(agent).corridor.IsStale());
    EXPECT_EQ(m_Crowd.GetAgentFilter(agent).areaCost[0], 3.0f);
}

TEST_F(CrowdManagerTest, APathFromElsewhereIsTakenFromTheAgentsPolygonOn)
{
    const int agent = Add(0.5f, 0.5f);
    const PolyRef row[] = {PolyAt(0.5f, 0.5f), PolyAt(1.5f, 0.5f), PolyAt(2.5f, 0.5f)};
    const Vector3f end(2.5f, 0, 0.5f);
    EXPECT_FALSE(m_Crowd.AgentHasPath(agent));
    ASSERT_TRUE(m_Crowd.SetAgentPath(agent, Vector3f(0.5f, 0, 0.5f), end, row, 3, false));
    EXPECT_EQ(m_Crowd.GetAgent(agent).corridor.GetPathCount(), 3);
    EXPECT_EQ(m_Crowd.GetAgent(agent).state, CrowdAgent::kStateWalking);
    EXPECT_TRUE(m_Crowd.AgentHasPath(agent));
    EXPECT_EQ(m_Crowd.GetAgentDestination(agent), end);
    EXPECT_EQ(m_Crowd.GetAgentSteeringTarget(agent), m_Crowd.GetAgent(agent).cornerVerts[0]);

    // A path that starts elsewhere is walked back to the agent along the surface.
    ASSERT_TRUE(m_Crowd.SetAgentPath(agent, Vector3f(1.5f, 0, 0.5f), end, row + 1, 2, false));
    EXPECT_EQ(m_Crowd.GetAgent(agent).corridor.GetFirstPoly(), row[0]);
    EXPECT_EQ(m_Crowd.GetAgent(agent).corridor.GetLastPoly(), row[2]);

    EXPECT_FALSE(m_Crowd.SetAgentPath(agent, Vector3f(0.5f, 0, 0.5f), end, row, 0, false));
    EXPECT_EQ(m_Crowd.GetAgent(agent).state, CrowdAgent::kStateInvalid);
    EXPECT_FALSE(m_Crowd.GetAgent(agent).corridor.IsValid());

    // Polygons the agent's filter excludes are refused.
    CrowdAgentParams params;
    params.areaMask = 2;
    m_Crowd.UpdateAgentParameters(agent, params);
    EXPECT_FALSE(m_Crowd.SetAgentPath(agent, Vector3f(0.5f, 0, 0.5f), end, row, 3, false));
    EXPECT_EQ(m_Crowd.GetAgent(agent).corridor.GetPathCount(), 1);
}

TEST_F(CrowdManagerTest, RemovedAgentsAndObstaclesGiveTheirSlotsBack)
{
    const int first = Add(0.5f, 0.5f);
    const int second = Add(1.5f, 0.5f);
    ASSERT_TRUE(m_Crowd.RequestMoveTarget(second, Vector3f(4.5f, 0, 4.5f)));
    m_Crowd.RemoveAgent(second);
    EXPECT_EQ(m_Crowd.GetRequestCount(), 0);
    EXPECT_EQ(Add(2.5f, 0.5f), second);
    m_Crowd.RemoveAgent(first);
    m_Crowd.Update(0.02f);
    EXPECT_EQ(m_Crowd.GetActiveAgentCount(), 1);

    int obstacle = m_Crowd.AddObstacle();
    m_Crowd.SetObstacleTransform(obstacle, Vector3f(3, 0, 3), Vector3f(0, 0, 0));
    m_Crowd.SetObstacleBox(obstacle, Vector3f(1, 1, 2), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    m_Crowd.Update(0.02f);
    EXPECT_EQ(m_Crowd.GetActiveObstacleCount(), 1);
    const int taken = obstacle;
    m_Crowd.RemoveObstacle(obstacle);
    EXPECT_EQ(obstacle, -1);
    EXPECT_EQ(m_Crowd.AddObstacle(), taken);
}

} // namespace crowd_manager_tests
