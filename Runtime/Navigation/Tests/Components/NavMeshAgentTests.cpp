#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Navigation/Tests/Support/NavComponentFixture.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nav_mesh_agent_tests {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

using NavMeshAgentTest = NavComponentTest;

TEST_F(NavMeshAgentTest, AnAgentEnabledBeforeDataWarnsAndIsPlacedByTheLoad)
{
    NavMeshAgent& agent = MakeAgent(Vector3f(1.5f, 0, 1.5f));
    EXPECT_EQ(CountReports(kLogTypeWarning, "Failed to create agent because there is no valid NavMesh"), 1);
    EXPECT_FALSE(agent.IsOnNavMesh());
    EXPECT_EQ(Manager().GetAgentCount(), 1);

    LoadFloor();
    ASSERT_TRUE(agent.IsOnNavMesh());
    const Vector3f crowdPosition = Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle()).npos;
    EXPECT_NEAR(crowdPosition.x, 1.5f, 1e-4f);
    EXPECT_NEAR(crowdPosition.z, 1.5f, 1e-4f);

    // Unloading every surface takes it out of the crowd; it stays registered.
    Manager().Cleanup();
    EXPECT_FALSE(agent.IsOnNavMesh());
    EXPECT_EQ(Manager().GetAgentCount(), 1);
}

TEST_F(NavMeshAgentTest, AnAgentTooFarFromTheMeshWarnsWithItsInstanceID)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ASSERT_TRUE(agent.IsOnNavMesh());
    EXPECT_FALSE(agent.Warp(Vector3f(50, 0, 50)));
    EXPECT_FALSE(agent.IsOnNavMesh());
    EXPECT_EQ(TransformOf(agent).GetPosition(), Vector3f(50, 0, 50));
    EXPECT_EQ(CountReports(kLogTypeWarning, "Failed to create agent because it is not close enough to the NavMesh"), 1);
    // Warping back onto the mesh places it again.
    EXPECT_TRUE(agent.Warp(Vector3f(2, 0, 2)));
}

TEST_F(NavMeshAgentTest, OperationsOfAnUnplacedAgentReportAndAnswerNeutrally)
{
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    NavReports().clear();
    EXPECT_FALSE(agent.SetDestination(Vector3f(2, 0, 2)));
    EXPECT_EQ(agent.GetRemainingDistance(), kInfinity);
    EXPECT_EQ(agent.GetAreaCost(0), 0.0f);
    agent.Stop();
    agent.ResetPath();
    const char* operations[] = {"SetDestination", "GetRemainingDistance", "GetAreaCost", "Stop", "ResetPath"};
    ASSERT_EQ(NavReports().size(), 5u);
    for (size_t index = 0; index < 5; ++index) {
        EXPECT_EQ(NavReports()[index].type, kLogTypeError);
        EXPECT_EQ(NavReports()[index].text, std::string("\"") + operations[index] +
                                                "\" can only be called on an active agent that has been placed on a "
                                                "NavMesh.");
    }
    // Silent neutral answers.
    EXPECT_EQ(agent.GetDestination(), Vector3f(kInfinity, kInfinity, kInfinity));
    EXPECT_EQ(agent.GetVelocity(), Vector3f());
    EXPECT_EQ(agent.GetPathStatus(), 2);
    EXPECT_FALSE(agent.HasPath());
    EXPECT_EQ(NavReports().size(), 5u);
}

TEST_F(NavMeshAgentTest, ParametersAreClampedAndScaledIntoTheCrowd)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(2, 0, 2));
    ASSERT_TRUE(agent.IsOnNavMesh());
    const CrowdAgentParams& stored = Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle()).params;

    agent.SetAvoidancePriority(150);
    EXPECT_EQ(agent.GetAvoidancePriority(), 99);
    EXPECT_EQ(stored.priority, 0);
    agent.SetSpeed(-3);
    EXPECT_EQ(agent.GetSpeed(), 0.0f);
    EXPECT_EQ(stored.maxSpeed, 0.0f);
    // Safe forms: NaN fails every comparison, so it is turned into the floor.
    struct Case
    {
        const char* name;
        void (NavMeshAgent::*set)(float);
        float (NavMeshAgent::*get)() const;
        float expected;
    };
    const Case cases[] = {
        {"speed", &NavMeshAgent::SetSpeed, &NavMeshAgent::GetSpeed, 0.0f},
        {"acceleration", &NavMeshAgent::SetAcceleration, &NavMeshAgent::GetAcceleration, 0.0f},
        {"angular speed", &NavMeshAgent::SetAngularSpeed, &NavMeshAgent::GetAngularSpeed, 0.0f},
        {"stopping distance", &NavMeshAgent::SetStoppingDistance, &NavMeshAgent::GetStoppingDistance, 0.0f},
        {"radius", &NavMeshAgent::SetRadius, &NavMeshAgent::GetRadius, 1e-5f},
        {"height", &NavMeshAgent::SetHeight, &NavMeshAgent::GetHeight, 1e-5f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        (agent.*test.set)(kNaN);
        EXPECT_EQ((agent.*test.get)(), test.expected);
    }

    agent.SetRadius(0.5f);
    agent.SetHeight(2.0f);
    Transform& transform = TransformOf(agent);
    transform.SetLocalScale(Vector3f(-2, 3, 1));
    EXPECT_FLOAT_EQ(stored.radius, 1.0f);
    EXPECT_FLOAT_EQ(stored.height, 6.0f);
    transform.SetLocalScale(Vector3f(0, 0, 0));
    EXPECT_EQ(agent.BuildCrowdAgentParams().radius, 1e-5f);
    EXPECT_EQ(agent.BuildCrowdAgentParams().height, 1e-5f);
}

TEST_F(NavMeshAgentTest, AnAgentWalksToItsDestinationAndStandsItsBaseOffsetAboveTheCrowdPosition)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    Transform& transform = TransformOf(agent);
    transform.SetLocalScale(Vector3f(2, 2, 2));
    agent.SetRadius(0.2f);
    agent.SetBaseOffset(1.0f);
    ASSERT_TRUE(agent.IsOnNavMesh());
    ASSERT_TRUE(agent.SetDestination(Vector3f(7, 0, 3)));
    EXPECT_TRUE(agent.IsPathPending());
    bool walking = false;
    for (int frame = 0; frame < 400 && !(agent.HasPath() && agent.GetRemainingDistance() < 0.01f); ++frame) {
        RunFrames(1);
        walking = walking || agent.GetVelocity().x > 0.0f;
    }
    EXPECT_TRUE(walking);
    EXPECT_FALSE(agent.IsPathPending());
    EXPECT_EQ(agent.GetPathStatus(), 0);
    const Vector3f crowdPosition = Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle()).npos;
    EXPECT_NEAR(crowdPosition.x, 7.0f, 0.05f);
    EXPECT_NEAR(crowdPosition.z, 3.0f, 0.05f);
    // The base offset is in the transform's space: 1 under a scale of 2 stands 2 above.
    EXPECT_NEAR(transform.GetPosition().x, crowdPosition.x, 1e-4f);
    EXPECT_NEAR(transform.GetPosition().y, crowdPosition.y + 2.0f, 1e-4f);
    EXPECT_NEAR(agent.GetNextPosition().y, transform.GetPosition().y, 1e-4f);
}

TEST_F(NavMeshAgentTest, AreaCostsOfAPlacedAgentAreBoundsChecked)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(2, 0, 2));
    agent.SetAreaCost(3, 4.5f);
    EXPECT_EQ(agent.GetAreaCost(3), 4.5f);
    NavReports().clear();
    for (uint32_t area : {32u, uint32_t(-1)}) {
        EXPECT_EQ(agent.GetAreaCost(area), 0.0f);
        agent.SetAreaCost(area, 2.0f);
    }
    EXPECT_EQ(CountReports(kLogTypeError, "Area index out of bounds"), 4);
}

TEST_F(NavMeshAgentTest, AStillAgentLosesPitchAndRollButKeepsItsHeading)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(2, 0, 2));
    Transform& transform = TransformOf(agent);
    transform.SetRotation(EulerToQuaternion(Vector3f(0.3f, 1.0f, 0.2f)));
    RunFrames(2);
    const Quaternionf rotation = transform.GetRotation();
    EXPECT_NEAR(rotation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(rotation.z, 0.0f, 1e-6f);
    const float yaw = QuaternionToEuler(rotation, kOrderZXY).y;
    EXPECT_NEAR(yaw, QuaternionToEuler(EulerToQuaternion(Vector3f(0.3f, 1.0f, 0.2f)), kOrderZXY).y, 1e-4f);
}

TEST_F(NavMeshAgentTest, AMovingAgentTurnsTowardsItsVelocityNoFasterThanItsAngularSpeed)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 2));
    agent.SetAngularSpeed(90.0f);
    // Facing -x, walking to +x: half a turn, at most 90 degrees a second.
    TransformOf(agent).SetRotation(Quaternionf(0, std::sin(-0.25f * 3.14159265f), 0, std::cos(-0.25f * 3.14159265f)));
    ASSERT_TRUE(agent.SetDestination(Vector3f(7, 0, 2)));
    const int frames = 25;
    RunFrames(frames);
    const float yaw = QuaternionToEuler(TransformOf(agent).GetRotation(), kOrderZXY).y;
    // From 3/2 pi (or -pi/2), by at most pi/2 a second.
    const float turned = std::fabs(std::remainder(yaw - 1.5f * 3.14159265f, 2.0f * 3.14159265f));
    EXPECT_GT(turned, 0.1f);
    EXPECT_LE(turned, float(frames) * kFrameTime * 0.5f * 3.14159265f + 1e-3f);
}

TEST_F(NavMeshAgentTest, APausedFrameSkipsTheCrowdStepAndTheWriteBack)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ASSERT_TRUE(agent.SetDestination(Vector3f(6, 0, 3)));
    Manager().UpdateCrowdAndWriteBack(0.0f);
    EXPECT_TRUE(agent.IsPathPending()) << "the crowd did not step";
    EXPECT_EQ(TransformOf(agent).GetPosition(), Vector3f(1, 0, 1));
    for (int frame = 0; frame < 10; ++frame)
        Manager().UpdateCrowdAndWriteBack(kFrameTime);
    EXPECT_FALSE(agent.IsPathPending());
    EXPECT_GT(TransformOf(agent).GetPosition().x, 1.0f);
}

TEST_F(NavMeshAgentTest, AnAgentHearsNothingOfItsOwnWriteBackWhileItsChildAndNeighboursDo)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    GameObject& child = MakePlacedGameObject("Child", Vector3f(1, 1, 1), "NavMeshObstacle");
    TransformOf(*FindComponentOf<NavMeshObstacle>(child)).SetParent(&TransformOf(agent));
    ASSERT_TRUE(agent.SetDestination(Vector3f(6, 0, 3)));
    RunFrames(5);
    ASSERT_GT(TransformOf(agent).GetPosition().x, 1.0f);
    // A notification to the agent itself would set its crowd position again and forget the measured distance.
    RunFrames(1);
    EXPECT_NE(Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle()).remainingDistance, -1.0f);
    // The child's obstacle heard of the move: its change flags hold the position.
    Manager().UpdateCrowdAndWriteBack(kFrameTime);
    EXPECT_NE(FindComponentOf<NavMeshObstacle>(child)->GetChangeFlags() & NavMeshObstacle::kPositionMoved, 0u);
    // The handler is switched back on: a script's move reaches the agent.
    TransformOf(agent).SetPosition(Vector3f(2, 0, 2));
    EXPECT_EQ(Manager().GetCrowd()->GetAgent(agent.GetCrowdHandle()).remainingDistance, -1.0f);
}

TEST_F(NavMeshAgentTest, AnAgentAndAnObstacleOnOneObjectWarnEitherWay)
{
    const char* warning =
        "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous "
        "behavior.";
    MakePlacedGameObject("Both", Vector3f(1, 0, 1), "NavMeshAgent", "NavMeshObstacle");
    EXPECT_EQ(CountReports(kLogTypeWarning, warning), 1);
    MakePlacedGameObject("Both again", Vector3f(1, 0, 1), "NavMeshObstacle", "NavMeshAgent");
    EXPECT_EQ(CountReports(kLogTypeWarning, warning), 2);
    MakePlacedGameObject("Agent", Vector3f(1, 0, 1), "NavMeshAgent");
    MakePlacedGameObject("Obstacle", Vector3f(1, 0, 1), "NavMeshObstacle");
    EXPECT_EQ(CountReports(kLogTypeWarning, warning), 2);
}

TEST_F(NavMeshAgentTest, RegistriesSwapRemoveAndKeepEveryIndexTrue)
{
    std::vector<NavMeshAgent*> agents;
    for (int index = 0; index < 4; ++index)
        agents.push_back(&MakeAgent(Vector3f(1, 0, 1)));
    DestroyObjectWithChecks(&agents[0]->GetGameObject());
    agents.erase(agents.begin());
    ASSERT_EQ(Manager().GetAgentCount(), 3);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(Manager().GetAgent(Manager().GetAgent(index)->ManagerIndex()), Manager().GetAgent(index));
    agents[1]->SetEnabled(false);
    EXPECT_EQ(agents[1]->ManagerIndex(), -1);
    EXPECT_EQ(Manager().GetAgentCount(), 2);

    // Safe form: components deleted without being deactivated leave the registries as well.
    GameObject& both = MakePlacedGameObject("Both", Vector3f(1, 0, 1), "NavMeshObstacle", "OffMeshLink");
    ASSERT_EQ(Manager().GetObstacleCount(), 1);
    ASSERT_EQ(Manager().GetOffMeshLinkCount(), 1);
    const auto deleteOnly = [](Component* component) {
        GameObject& owner = component->GetGameObject();
        for (size_t index = 0; index < owner.GetComponentCount(); ++index)
            if (&owner.GetComponentAtIndex(index) == component) {
                owner.RemoveComponentAtIndex(index);
                break;
            }
        DeleteObject(component);
    };
    deleteOnly(agents[0]);
    deleteOnly(FindComponentOf<NavMeshObstacle>(both));
    deleteOnly(FindComponentOf<OffMeshLink>(both));
    EXPECT_EQ(Manager().GetAgentCount(), 1);
    EXPECT_EQ(Manager().GetObstacleCount(), 0);
    EXPECT_EQ(Manager().GetOffMeshLinkCount(), 0);
    EXPECT_EQ(Manager().GetAgent(0), agents[2]);
    EXPECT_EQ(agents[2]->ManagerIndex(), 0);
}

} // namespace nav_mesh_agent_tests
