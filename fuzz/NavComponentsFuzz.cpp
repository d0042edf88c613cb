// Reads a navigation component's stored form from arbitrary bytes: the first byte picks the agent, the obstacle or
// the off-mesh link, the rest is read in both byte orders and through the component's layout stamped with every
// stored version from 1 to 3. Each read component is woken on an active game object over a floor the data writer's
// baker made, under the running navigation manager, and a few frames run: the agent is sent across the floor, the
// obstacle is moved, the link joins two transforms. Whatever was read, the checked values end within their ranges,
// the crowd's agents stay within their buffers, and once removed the component leaves no registration behind.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Tools/DataWriter/NavMeshBaker.h"

#include <cmath>
#include <vector>

namespace {
constexpr int kFrames = 4;
constexpr float kFrameTime = 0.1f;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <typename T> T* Make()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

// The manager with a 6 x 4 floor of unit squares in one tile, loaded once.
NavMeshManager& StartNavigationOnce()
{
    static NavMeshData* floor = nullptr;
    if (floor)
        return *GetNavMeshManager();
    CreateNavMeshManager();
    NavMeshBakeInput input;
    input.params.tileSize = 10.0f;
    input.params.walkableHeight = 2.0f;
    input.params.walkableRadius = 0.5f;
    input.params.walkableClimb = 0.4f;
    input.params.cellSize = 0.1f;
    for (int x = 0; x < 6; ++x)
        for (int z = 0; z < 4; ++z) {
            NavMeshBakePolygon square;
            const float x0 = float(x), z0 = float(z);
            square.points = {Vector3f(x0, 0, z0), Vector3f(x0, 0, z0 + 1), Vector3f(x0 + 1, 0, z0 + 1),
                             Vector3f(x0 + 1, 0, z0)};
            input.polygons.push_back(square);
        }
    std::vector<dynamic_array<uint8_t>> tiles;
    std::string error;
    Check(BakeNavMeshTiles(input, tiles, error));
    floor = Make<NavMeshData>();
    floor->SetNavMeshParams(input.params);
    for (dynamic_array<uint8_t>& blob : tiles) {
        NavMeshTileData tile;
        tile.m_MeshData = blob;
        floor->GetNavMeshTiles().push_back(tile);
    }
    Check(GetNavMeshManager()->LoadData(*floor) == 1);
    return *GetNavMeshManager();
}

bool AtLeastMinSize(float value)
{
    return value >= 1e-5f;
}

void CheckRanges(const NavMeshAgent& agent)
{
    Check(agent.GetSpeed() >= 0.0f && agent.GetSpeed() <= 1e15f);
    Check(agent.GetAcceleration() >= 0.0f && agent.GetAngularSpeed() >= 0.0f && agent.GetStoppingDistance() >= 0.0f);
    Check(AtLeastMinSize(agent.GetRadius()) && AtLeastMinSize(agent.GetHeight()));
    Check(agent.GetAvoidancePriority() >= 0 && agent.GetAvoidancePriority() <= 99);
}

void CheckRanges(const NavMeshObstacle& obstacle)
{
    const Vector3f& e = obstacle.GetExtents();
    Check(AtLeastMinSize(e.x) && AtLeastMinSize(e.y) && AtLeastMinSize(e.z));
    Check(obstacle.GetShape() == NavMeshObstacle::kBox || obstacle.GetShape() == NavMeshObstacle::kCapsule);
    Check(obstacle.GetCarvingMoveThreshold() >= 0.0f && obstacle.GetCarvingTimeToStationary() >= 0.0f);
}

void CheckRanges(const OffMeshLink&)
{
}

void CheckCrowd(const NavMeshManager& manager)
{
    for (int index = 0; index < manager.GetAgentCount(); ++index) {
        NavMeshAgent& agent = *manager.GetAgent(index);
        Check(agent.ManagerIndex() == index);
        if (!agent.IsPlaced())
            continue;
        const CrowdAgent& crowdAgent = manager.GetCrowd()->GetAgent(agent.GetCrowdHandle());
        Check(crowdAgent.ncorners >= 0 && crowdAgent.ncorners <= CrowdAgent::kMaxCorners);
        Check(crowdAgent.corridor.GetPathCount() <= crowdAgent.corridor.GetMaxPath());
    }
}

// What each frame does besides the manager's slots.
void Drive(NavMeshAgent& agent, int frame)
{
    if (frame == 0)
        agent.SetDestination(Vector3f(5.5f, 0, 3.5f));
    agent.GetRemainingDistance();
    agent.GetNextPosition();
    OffMeshLinkDataRecord link;
    agent.GetNextOffMeshLinkData(link);
}

void Drive(NavMeshObstacle& obstacle, int frame)
{
    obstacle.GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f + 0.3f * float(frame), 0.5f, 2));
    obstacle.UpdateState(kFrameTime);
}

void Drive(OffMeshLink& link, int frame)
{
    if (frame == 0) {
        link.SetAutoUpdatePositions(true);
        link.SetStartTransform(link.GetGameObject().QueryTransform());
        link.SetEndTransform(link.GetGameObject().QueryTransform());
    }
    link.GetEndTransform();
}

template <typename T> void Exercise(T& component)
{
    DetachStoredComponent(component);
    component.CheckConsistency();
    CheckRanges(component);
    NavMeshManager& manager = StartNavigationOnce();

    GameObject* gameObject = Make<GameObject>();
    Transform* transform = Make<Transform>();
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(&component);
    transform->SetPosition(Vector3f(0.5f, 0, 0.5f));
    gameObject->Activate();
    component.AwakeAfterLoad(kAwakeActivation);
    CheckRanges(component);
    for (int frame = 0; frame < kFrames; ++frame) {
        Drive(component, frame);
        manager.UpdateAgents();
        manager.UpdateCrowdAndWriteBack(kFrameTime);
        manager.UpdateObstaclesAndCarving();
        CheckCrowd(manager);
    }

    component.Deactivate(kDeactivateNormal);
    Check(manager.GetAgentCount() == 0 && manager.GetObstacleCount() == 0 && manager.GetOffMeshLinkCount() == 0);
    DeleteObject(transform);
    DeleteObject(gameObject);
    component.SetGameObjectInternal(nullptr);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(component, written);
}

template <typename T> void ReadEveryStoredVersion(T& component, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(component, buffer, 3, Exercise<T>);
}

template <typename T> void Read(const uint8_t* data, size_t size)
{
    ReadObjectInBothByteOrders<T>(T::kClassID, data, size, Exercise<T>, ReadEveryStoredVersion<T>);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    StartObjectModelOnce(RegisterNavigationClassCallbacks);
    switch (data[0] % 3) {
    case 0:
        Read<NavMeshAgent>(data + 1, size - 1);
        break;
    case 1:
        Read<NavMeshObstacle>(data + 1, size - 1);
        break;
    default:
        Read<OffMeshLink>(data + 1, size - 1);
        break;
    }
    return 0;
}
