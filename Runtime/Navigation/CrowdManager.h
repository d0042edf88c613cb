#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Navigation/LocalBoundary.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/PathCorridor.h"
#include "Runtime/Navigation/ProximityGrid.h"

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

class HeightQuery;
class ObstacleAvoidanceQuery;

// What an agent component hands to the crowd; copied into the agent as a whole.
struct CrowdAgentParams
{
    enum UpdateFlags : uint8_t
    {
        kObstacleAvoidance = 1,
        kAutoTraverseOffMeshLink = 2,
        kAutoBraking = 4,
        kAutoRepath = 8,
    };

    float radius = 0.0f;
    float height = 0.0f;
    float maxAcceleration = 0.0f;
    float maxSpeed = 0.0f;
    float stoppingDistance = 0.0f;
    uint32_t areaMask = 0xFFFFFFFFu;
    uint8_t priority = 0;
    uint8_t updateFlags = 0;
    uint8_t obstacleAvoidanceType = 0;
};

struct CrowdNeighbour
{
    int32_t index;
    float timeToCollision;
};

struct CrowdAgent
{
    enum TargetState : uint8_t
    {
        kTargetNone = 0,
        kTargetRequesting = 1,
        kTargetWaitingForPath = 2,
    };
    enum State : uint8_t
    {
        kStateInvalid = 0,
        kStateWalking = 1,
        kStateOffMesh = 2,
        kStateWaitingAtOffMeshLink = 3,
    };
    enum Flags : uint8_t
    {
        kActive = 1,
        kBraking = 2,
        kInRequestList = 4,
        kStopped = 8,
        kHasMoveTarget = 0x10,
        kRepathRequested = 0x20,
    };
    static constexpr int kMaxNeighbours = 8;
    static constexpr int kMaxCorners = 4;

    PathCorridor corridor;
    LocalBoundary boundary;
    CrowdAgentParams params;
    CrowdNeighbour neighbours[kMaxNeighbours] = {};
    // The neighbour count; while the slot is free, the next free slot.
    int32_t neighbourCount = 0;
    PolyRef cornerPolys[kMaxCorners] = {};
    Vector3f cornerVerts[kMaxCorners];
    uint8_t cornerFlags[kMaxCorners] = {};
    int32_t ncorners = 0;
    Vector3f npos;
    Vector3f disp;
    Vector3f dvel;
    Vector3f vel;
    Vector3f nvel;
    Vector3f actualVel;
    float remainingDistance = -1.0f;
    float topologyOptTime = 0.0f;
    float desiredSpeed = 0.0f;
    Vector3f requestedTarget;
    Vector3f targetPos;
    PolyRef targetRef = 0;
    uint8_t targetState = kTargetNone;
    uint8_t state = kStateInvalid;
    uint8_t flags = 0;
};

// How an agent crosses an off-mesh link.
struct CrowdAgentAnimation
{
    Vector3f initPos;
    Vector3f startPos;
    Vector3f endPos;
    PolyRef polyRef = 0;
    float progress = 0.0f;
    float length = 0.0f;
};

struct CrowdObstacle
{
    enum Kind : int32_t
    {
        kFree = 0,
        kCapsule = 1,
        kBox = 2,
    };
    Vector3f center;
    Vector3f velocity;
    Vector3f extents;
    Vector3f bounds;
    Vector3f axisX;
    Vector3f axisY;
    Vector3f axisZ;
    int32_t kind = kFree;
    int32_t next = -1;
};

struct ObstacleAvoidanceParams
{
    float velBias = 0.7f;
    float weightDesVel = 0.2f;
    float weightCurVel = 0.1f;
    float weightToi = 2.0f;
    uint8_t adaptiveDivs = 7;
    uint8_t adaptiveRings = 3;
    uint8_t adaptiveDepth = 3;
};

// The crowd's one path search at a time, addressed by handles that skip 0.
class PathQueue
{
public:
    using Handle = uint32_t;

    PathQueue() = default;
    ~PathQueue();
    PathQueue(const PathQueue&) = delete;
    PathQueue& operator=(const PathQueue&) = delete;

    bool Init(int pathGranularity, int maxSearchNodes, const TiledNavMesh* mesh);
    void Release();

    Handle Request(PolyRef startRef, PolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                   const QueryFilter& filter);
    // Iterations spent.
    int Update(int maxIters);
    NavStatus GetRequestStatus(Handle handle) const;
    int GetPathCount(Handle handle) const;
    NavStatus GetPathResult(Handle handle, PolyRef* path, int* count, Vector3f* endPos, uint32_t* stamp, int maxPath);
    void InvalidateRequest(Handle handle);
    void Clear();

    Handle GetNextHandle() const { return m_NextHandle; }
    // Tests start the handles near the end of their range.
    void SetNextHandle(Handle handle) { m_NextHandle = handle; }

private:
    struct Slot
    {
        Handle handle = 0;
        Vector3f startPos;
        Vector3f endPos;
        PolyRef startRef = 0;
        PolyRef endRef = 0;
        PolyRef* path = nullptr;
        int32_t count = 0;
        int32_t capacity = 0;
        NavStatus status = 0;
        int32_t keepAlive = 0;
        uint32_t stamp = 0;
        QueryFilter filter;
    };

    void FreeSlot();

    Slot m_Slot;
    Handle m_NextHandle = 1;
    int32_t m_Granularity = 32;
    int32_t m_Head = 0;
    const TiledNavMesh* m_Mesh = nullptr;
    NavMeshQuery* m_Query = nullptr;
};

// Moves every navigation agent over the mesh. Each update runs its stages in a fixed order: some on the main thread,
// the others as jobs over consecutive slices of the active agents. A job writes only its own slice; what it reads of
// other agents comes from a copy taken before its stage starts, so results depend neither on the split nor on
// timing.
class CrowdManager
{
public:
    static constexpr int kQualityCount = 5;
    static constexpr int kMaxJobQueries = 16;

    CrowdManager() = default;
    ~CrowdManager();
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    bool Init(int maxAgents);
    bool AttachNavMesh(const TiledNavMesh* mesh, const HeightQuery* heights, float placementRadius, int maxNodes);
    void Destroy();

    void SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params);
    const ObstacleAvoidanceParams& GetObstacleAvoidanceParams(int index) const { return m_Quality[index]; }

    // Agents. Handles are slot indices; nothing checks them.
    bool AddAgent(const Vector3f& pos, const CrowdAgentParams& params, int* handle);
    void RemoveAgent(int handle);
    void UpdateAgentParameters(int handle, const CrowdAgentParams& params);
    void SetAreaCost(int area, float cost);
    void SetAgentAreaCost(int handle, int area, float cost);
    const QueryFilter& GetAgentFilter(int handle) const { return m_Filters[size_t(handle)]; }
    bool RequestMoveTarget(int handle, const Vector3f& pos);
    void ResetMoveTarget(int handle);
    // A path found elsewhere: false when the agent could not take it (it is then left without a valid corridor).
    bool SetAgentPath(int handle, const Vector3f& start, const Vector3f& end, const PolyRef* polygons, int count,
                      bool partial);
    void SetAgentPosition(int handle, const Vector3f& pos);
    bool MoveAgentAlongSurface(int handle, const Vector3f& pos);
    void SetAgentStopped(int handle, bool stopped);
    void SetAgentVelocity(int handle, const Vector3f& velocity) { m_Agents[size_t(handle)].vel = velocity; }
    void SetAgentAreaCosts(int handle, const float* costs, int count);
    void CompleteOffMeshLink(int handle, bool teleport);
    void SetAgentOffMeshLinkRef(int handle, PolyRef ref) { m_Animations[size_t(handle)].polyRef = ref; }
    Vector3f GetAgentDestination(int handle) const;
    Vector3f GetAgentSteeringTarget(int handle) const;
    bool AgentHasPath(int handle) const;
    const CrowdAgent& GetAgent(int handle) const { return m_Agents[size_t(handle)]; }
    CrowdAgent& GetAgent(int handle) { return m_Agents[size_t(handle)]; }
    const CrowdAgentAnimation& GetAgentAnimation(int handle) const { return m_Animations[size_t(handle)]; }
    // The stored value when known, else computed now; infinity while crossing a link.
    float GetAgentRemainingDistance(int handle) const;
    // One agent's path validity and replan check on the crowd's query, as the validity stage runs them; lets a
    // caller see their outcome before the main thread acts on RepathRequested.
    void RunValidityStep(int handle);
    bool IsOffMeshLinkOccupied(PolyRef ref) const { return m_OccupiedLinks.count(ref) != 0; }

    // Obstacles.
    int AddObstacle();
    void RemoveObstacle(int& handle);
    void SetObstacleTransform(int handle, const Vector3f& center, const Vector3f& velocity);
    void SetObstacleCapsule(int handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                            const Vector3f& axisZ);
    void SetObstacleBox(int handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                        const Vector3f& axisZ);

    void Update(float dt);

    void SetAvoidanceHorizon(float seconds) { m_Horizon = seconds; }
    float GetAvoidanceHorizon() const { return m_Horizon; }
    void SetPathIterationBudget(int iterations) { m_IterationBudget = iterations; }
    int GetPathIterationBudget() const { return m_IterationBudget; }

    int GetAgentCapacity() const { return m_AgentCapacity; }
    int GetActiveAgentCount() const { return int(m_ActiveAgents.size()); }
    int GetActiveObstacleCount() const { return int(m_ActiveObstacles.size()); }
    int GetRequestCount() const { return int(m_Requests.size()); }
    const Vector3f& GetPlacementExtents() const { return m_Extents; }
    PathQueue& GetPathQueue() { return m_PathQueue; }
    const ProximityGrid& GetGrid() const { return m_Grid; }
    // Job slices of the last update, in order.
    const std::vector<int>& GetLastJobSlices() const { return m_LastJobSlices; }

    // 1 without workers, else min(4 x (workers + 1), 16, agents / 50), at least 1.
    static int ChooseJobCount(int activeAgents, unsigned workers);

    // What the jobs of one stage share.
    struct StageContext;
    // What jobs read of other agents: taken before each stage that reads them.
    struct AgentSnapshot
    {
        Vector3f npos;
        Vector3f vel;
        float radius;
        float height;
        uint8_t priority;
    };

private:
    using Stage = void (CrowdManager::*)(int first, int count, NavMeshQuery& query);
    bool GrowAgents(int capacity);
    bool GrowObstacles(int capacity);
    void RecreateGrid();
    void ReleaseLink(int handle);
    void LeaveWithoutValidCorridor(CrowdAgent& agent, PolyRef first);
    void InvalidateAfterFilterChange(int handle);
    void DropRequest(int handle);
    void RunStage(Stage stage);
    void TakeSnapshot();

    // The agents' steps (CrowdAgentSteps.cpp). Stages take a slice of the active list and the job's query.
    void ValidityStage(int first, int count, NavMeshQuery& query);
    void NeighbourStage(int first, int count, NavMeshQuery& query);
    void SteeringStage(int first, int count, NavMeshQuery& query);
    void VelocityStage(int first, int count, NavMeshQuery& query);
    void SurfaceStage(int first, int count, NavMeshQuery& query);
    void MeasurementStage(int first, int count, NavMeshQuery& query);
    void CheckPathValidity(int slot, NavMeshQuery& query);
    void ResetAfterFailedRepair(CrowdAgent& agent, PolyRef first);
    void CheckReplan(CrowdAgent& agent) const;
    void FindNeighbours(int activeIndex);
    void UpdateWallBoundary(int slot, NavMeshQuery& query);
    void UpdateCorners(int slot, NavMeshQuery& query);
    void Steer(int slot);
    void PlanVelocity(int activeIndex, ObstacleAvoidanceQuery& avoidance);
    void Integrate(CrowdAgent& agent) const;
    void ResolveCollisions();
    Vector3f CollisionDisplacement(int activeIndex) const;
    void TriggerOffMeshLinks();
    void TraverseOffMeshLinks();
    void ProcessRequests();
    bool ProcessRequest(int handle, int& budget);
    void ReadFinishedSearch(CrowdAgent& agent);
    void OptimizeTopology(float dt);
    void RebuildGrid();

    int32_t m_AgentCapacity = 0;
    int32_t m_FreeAgent = -1;
    QueryFilter m_DefaultFilter;
    std::deque<CrowdAgent, stl_allocator<CrowdAgent, kMemAI>> m_Agents;
    std::vector<CrowdAgentAnimation, stl_allocator<CrowdAgentAnimation, kMemAI>> m_Animations;
    std::vector<QueryFilter, stl_allocator<QueryFilter, kMemAI>> m_Filters;
    PathQueue m_PathQueue;
    ObstacleAvoidanceParams m_Quality[kQualityCount];
    ProximityGrid m_Grid;
    std::vector<PolyRef, stl_allocator<PolyRef, kMemAI>> m_PathResult;
    std::set<PolyRef, std::less<PolyRef>, stl_allocator<PolyRef, kMemAI>> m_OccupiedLinks;
    std::vector<int, stl_allocator<int, kMemAI>> m_ActiveAgents;
    std::vector<int, stl_allocator<int, kMemAI>> m_ActiveObstacles;
    int32_t m_ObstacleCapacity = 0;
    int32_t m_FreeObstacle = -1;
    std::vector<CrowdObstacle, stl_allocator<CrowdObstacle, kMemAI>> m_Obstacles;
    Vector3f m_Extents;
    float m_Horizon = 2.0f;
    int32_t m_IterationBudget = 100;
    PathQueue::Handle m_InFlight = 0;
    std::vector<int, stl_allocator<int, kMemAI>> m_Requests;
    const TiledNavMesh* m_Mesh = nullptr;
    NavMeshQuery* m_Query = nullptr;
    const HeightQuery* m_Heights = nullptr;
    NavMeshQuery* m_JobQueries[kMaxJobQueries] = {};
    std::vector<int> m_LastJobSlices;
    std::vector<AgentSnapshot, stl_allocator<AgentSnapshot, kMemAI>> m_Snapshot;
    float m_Dt = 0.0f;
};
