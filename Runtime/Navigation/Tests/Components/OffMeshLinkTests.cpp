#include "Runtime/Navigation/Tests/Support/NavComponentFixture.h"
#include "Runtime/Navigation/TiledNavMesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace off_mesh_link_tests {

// Two islands of 2 x 2 unit squares, 2 apart, and a link from the first to the second.
class OffMeshLinkTest : public NavComponentTest
{
protected:
    void LoadIslands()
    {
        std::vector<NavMeshBakePolygon> squares = SquareGrid(0, 0, 2, 2);
        for (const NavMeshBakePolygon& square : SquareGrid(4, 0, 2, 2))
            squares.push_back(square);
        ASSERT_NE(Manager().LoadData(MakeData(squares)), 0);
    }

    OffMeshLink& MakeLink(bool autoUpdate = false)
    {
        GameObject& start = MakePlacedGameObject("Start", Vector3f(1.5f, 0, 1));
        GameObject& end = MakePlacedGameObject("End", Vector3f(4.5f, 0, 1));
        OffMeshLink& link = *FindComponentOf<OffMeshLink>(MakePlacedGameObject("Link", Vector3f(), "OffMeshLink"));
        link.SetAutoUpdatePositions(autoUpdate);
        link.SetStartTransform(start.QueryTransform());
        link.SetEndTransform(end.QueryTransform());
        link.UpdatePositions();
        return link;
    }

    static const OffMeshConnection* ConnectionOf(const OffMeshLink& link)
    {
        return Manager().GetMesh()->GetOffMeshConnectionByRef(link.GetConnection());
    }
};

TEST_F(OffMeshLinkTest, ALinkConnectsItsTwoTransformsUnderItsOwnInstanceID)
{
    LoadIslands();
    OffMeshLink& link = MakeLink();
    const OffMeshConnection* connection = ConnectionOf(link);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->userID, uint32_t(link.GetInstanceID()));
    EXPECT_EQ(connection->ends[0].pos, Vector3f(1.5f, 0, 1));
    EXPECT_EQ(connection->ends[1].pos, Vector3f(4.5f, 0, 1));
    EXPECT_EQ(connection->flags, 1u);

    // A negative override means the area's cost: the mesh stores -1.
    link.SetCostOverride(-5);
    EXPECT_EQ(link.GetCostOverride(), -5.0f);
    EXPECT_EQ(ConnectionOf(link)->costOverride, -1.0f);
    link.SetCostOverride(2.5f);
    EXPECT_EQ(ConnectionOf(link)->costOverride, 2.5f);
    link.SetActivated(false);
    EXPECT_EQ(ConnectionOf(link)->flags, 0u);
    link.SetActivated(true);
    EXPECT_EQ(ConnectionOf(link)->flags, 1u);

    // The area agents cannot walk never connects.
    link.SetArea(1);
    EXPECT_EQ(link.GetConnection(), 0u);
    RunFrames(2);
    link.UpdatePositions();
    EXPECT_EQ(link.GetConnection(), 0u);
    link.SetArea(3);
    ASSERT_NE(ConnectionOf(link), nullptr);
    EXPECT_EQ(ConnectionOf(link)->flags, 1u << 3);
    // Safe form: an area past the 32 that exist connects with no flags (no filter lets an agent on), and stays so.
    link.SetArea(40);
    ASSERT_NE(ConnectionOf(link), nullptr);
    EXPECT_EQ(ConnectionOf(link)->flags, 0u);
    link.SetActivated(false);
    link.SetActivated(true);
    EXPECT_EQ(ConnectionOf(link)->flags, 0u);
    link.SetArea(3);

    // Disabling removes the connection.
    link.SetEnabled(false);
    EXPECT_EQ(link.GetConnection(), 0u);
    EXPECT_EQ(Manager().GetOffMeshLinkCount(), 0);
}

TEST_F(OffMeshLinkTest, AMovedEndReconnectsOnlyOnceItLeavesTheRadius)
{
    LoadIslands();
    OffMeshLink& link = MakeLink(true);
    const PolyRef first = link.GetConnection();
    ASSERT_NE(first, 0u);
    Transform& end = *link.GetEndTransform();
    end.SetPosition(Vector3f(4.5f, 0, 1.3f));
    RunFrames(1);
    EXPECT_EQ(link.GetConnection(), first);
    EXPECT_EQ(ConnectionOf(link)->ends[1].pos, Vector3f(4.5f, 0, 1));
    end.SetPosition(Vector3f(4.5f, 0, 1.6f));
    RunFrames(1);
    EXPECT_NE(link.GetConnection(), first);
    EXPECT_EQ(ConnectionOf(link)->ends[1].pos, Vector3f(4.5f, 0, 1.6f));

    // Without auto-update a new end waits for UpdatePositions.
    link.SetAutoUpdatePositions(false);
    const PolyRef second = link.GetConnection();
    end.SetPosition(Vector3f(5.5f, 0, 1.5f));
    RunFrames(1);
    EXPECT_EQ(link.GetConnection(), second);
    link.UpdatePositions();
    EXPECT_EQ(ConnectionOf(link)->ends[1].pos, Vector3f(5.5f, 0, 1.5f));
}

TEST_F(OffMeshLinkTest, ALinkEnabledBeforeDataConnectsInTheFirstFrameAfterTheLoad)
{
    OffMeshLink& link = MakeLink();
    RunFrames(1);
    EXPECT_EQ(link.GetConnection(), 0u);
    LoadIslands();
    EXPECT_EQ(link.GetConnection(), 0u);
    RunFrames(1);
    EXPECT_NE(ConnectionOf(link), nullptr);

    // Unloading every surface removes it; new data leaves it unconnected until something reconnects it.
    Manager().Cleanup();
    EXPECT_EQ(link.GetConnection(), 0u);
    LoadIslands();
    RunFrames(1);
    EXPECT_EQ(link.GetConnection(), 0u);
    link.UpdatePositions();
    EXPECT_NE(ConnectionOf(link), nullptr);
}

TEST_F(OffMeshLinkTest, AnAgentCrossesALinkAndIsOnItMeanwhile)
{
    LoadIslands();
    OffMeshLink& link = MakeLink();
    // Far enough from the link that the path is found before the agent reaches it.
    GameObject& walker = MakePlacedGameObject("Walker", Vector3f(0.2f, 0, 0.2f), "NavMeshAgent");
    NavMeshAgent& agent = *FindComponentOf<NavMeshAgent>(walker);
    ASSERT_TRUE(agent.SetDestination(Vector3f(5.5f, 0, 1)));
    bool crossed = false;
    bool nextSeen = false;
    for (int frame = 0; frame < 400; ++frame) {
        OffMeshLinkDataRecord next;
        if (agent.GetNextOffMeshLinkData(next) && next.instanceID == link.GetInstanceID())
            nextSeen = true;
        RunFrames(1);
        if (agent.IsOnOffMeshLink()) {
            crossed = true;
            OffMeshLinkDataRecord current;
            EXPECT_TRUE(agent.GetCurrentOffMeshLinkData(current));
            EXPECT_EQ(current.instanceID, link.GetInstanceID());
            EXPECT_TRUE(link.GetOccupied());
        }
    }
    EXPECT_TRUE(nextSeen);
    EXPECT_TRUE(crossed);
    EXPECT_FALSE(agent.IsOnOffMeshLink());
    EXPECT_NEAR(TransformOf(agent).GetPosition().x, 5.5f, 0.1f);
}

} // namespace off_mesh_link_tests
