#include "Runtime/Navigation/CrowdManager.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Navigation/HeightQuery.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/ObstacleShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kCrowdPathGranularity = 32;
constexpr int kJobQueryNodes = 500;
constexpr int kCrowdQueryNodes = 512;
constexpr int kMaxJobs = 16;
constexpr int kAgentsPerJob = 50;
constexpr float kTopologyOptimizeTime = 0.5f;

int RoundUpToGranularity(int count)
{
    return (count + kCrowdPathGranularity - 1) / kCrowdPathGranularity * kCrowdPathGranularity;
}

// The process-wide job queries: one per update job, recreated whenever the crowd binds to a mesh.
void DestroyJobQueries(NavMeshQuery** queries)
{
    for (int index = 0; index < CrowdManager::kMaxJobQueries; ++index) {
        DestroyNavMeshQuery(queries[index]);
        queries[index] = nullptr;
    }
}
} // namespace

// ---- PathQueue ----

PathQueue::~PathQueue()
{
    Release();
}

bool PathQueue::Init(int pathGranularity, int maxSearchNodes, const TiledNavMesh* mesh)
{
    Release();
    m_Granularity = pathGranularity;
    m_Mesh = mesh;
    m_Query = CreateNavMeshQuery(mesh, maxSearchNodes);
    return m_Query != nullptr;
}

void PathQueue::Release()
{
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    NavFree(m_Slot.path);
    m_Slot.path = nullptr;
    m_Slot.capacity = 0;
    FreeSlot();
}

void PathQueue::FreeSlot()
{
    m_Slot.handle = 0;
    m_Slot.status = 0;
    m_Slot.count = 0;
    m_Slot.keepAlive = 0;
}

PathQueue::Handle PathQueue::Request(PolyRef startRef, PolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                                     const QueryFilter& filter)
{
    if (m_Slot.handle != 0)
        return 0;
    const Handle handle = m_NextHandle;
    m_NextHandle = m_NextHandle == 0xFFFFFFFFu ? 1 : m_NextHandle + 1;
    m_Slot.handle = handle;
    m_Slot.startRef = startRef;
    m_Slot.endRef = endRef;
    m_Slot.startPos = startPos;
    m_Slot.endPos = endPos;
    m_Slot.filter = filter;
    m_Slot.status = 0;
    m_Slot.count = 0;
    m_Slot.keepAlive = 0;
    return handle;
}

int PathQueue::Update(int maxIters)
{
    if (m_Slot.handle == 0 || !m_Query)
        return 0;
    ++m_Head;
    if (NavStatusFailed(m_Slot.status) || NavStatusSucceeded(m_Slot.status)) {
        if (++m_Slot.keepAlive > 2)
            FreeSlot();
        return 0;
    }
    if (m_Slot.status == 0) {
        m_Slot.status =
            m_Query->InitSlicedFindPath(m_Slot.startRef, m_Slot.endRef, m_Slot.startPos, m_Slot.endPos, &m_Slot.filter);
        m_Slot.stamp = m_Mesh ? m_Mesh->GetChangeStamp() : 0;
    }
    int used = 0;
    if (m_Slot.status & StatusInProgress) {
        m_Slot.status = m_Query->UpdateSlicedFindPath(maxIters, &used);
    }
    if (NavStatusSucceeded(m_Slot.status)) {
        const NavStatus details = m_Slot.status & 0x00FFFFFFu;
        int count = 0;
        m_Slot.status = m_Query->FinalizeSlicedFindPath(&count);
        if (NavStatusSucceeded(m_Slot.status)) {
            const int wanted = (count + m_Granularity - 1) / m_Granularity * m_Granularity;
            if (wanted > m_Slot.capacity) {
                if (auto* grown = static_cast<PolyRef*>(NavRealloc(m_Slot.path, size_t(wanted) * sizeof(PolyRef)))) {
                    m_Slot.path = grown;
                    m_Slot.capacity = wanted;
                }
            }
            m_Query->GetPath(m_Slot.path, &m_Slot.count, m_Slot.capacity);
            m_Slot.status |= details;
        }
    }
    return used;
}

NavStatus PathQueue::GetRequestStatus(Handle handle) const
{
    return handle != 0 && m_Slot.handle == handle ? m_Slot.status : StatusFailure;
}

int PathQueue::GetPathCount(Handle handle) const
{
    return handle != 0 && m_Slot.handle == handle ? m_Slot.count : 0;
}

NavStatus PathQueue::GetPathResult(Handle handle, PolyRef* path, int* count, Vector3f* endPos, uint32_t* stamp,
                                   int maxPath)
{
    if (handle == 0 || m_Slot.handle != handle)
        return StatusFailure;
    const int copied = std::min(m_Slot.count, maxPath);
    if (copied > 0)
        std::memcpy(path, m_Slot.path, size_t(copied) * sizeof(PolyRef));
    *count = copied;
    *endPos = m_Slot.endPos;
    *stamp = (m_Slot.status & StatusOutOfNodes) ? 0 : m_Slot.stamp;
    const NavStatus details = m_Slot.status & 0x00FFFFFFu;
    m_Slot.handle = 0;
    m_Slot.status = 0;
    return StatusSuccess | details;
}

void PathQueue::InvalidateRequest(Handle handle)
{
    if (handle != 0 && m_Slot.handle == handle && (m_Slot.status == 0 || (m_Slot.status & StatusInProgress)))
        m_Slot.stamp = 0;
}

void PathQueue::Clear()
{
    FreeSlot();
    m_Head = 0;
}

// ---- CrowdManager: set-up ----

CrowdManager::~CrowdManager()
{
    Destroy();
    m_OccupiedLinks.clear();
    m_PathQueue.Release();
}

void CrowdManager::Destroy()
{
    for (CrowdAgent& agent : m_Agents)
        agent.corridor.Release();
    m_Agents.clear();
    m_Animations.clear();
    m_Filters.clear();
    m_Obstacles.clear();
    m_ActiveAgents.clear();
    m_ActiveObstacles.clear();
    m_Requests.clear();
    m_PathResult.clear();
    m_AgentCapacity = 0;
    m_FreeAgent = -1;
    m_ObstacleCapacity = 0;
    m_FreeObstacle = -1;
    m_InFlight = 0;
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    DestroyJobQueries(m_JobQueries);
    m_Grid.~ProximityGrid();
    new (&m_Grid) ProximityGrid();
}

bool CrowdManager::Init(int maxAgents)
{
    Destroy();
    for (ObstacleAvoidanceParams& quality : m_Quality)
        quality = ObstacleAvoidanceParams();
    m_DefaultFilter = QueryFilter();
    if (!GrowAgents(maxAgents) || !GrowObstacles(maxAgents))
        return false;
    m_PathResult.resize(kCrowdPathGranularity);
    return true;
}

bool CrowdManager::AttachNavMesh(const TiledNavMesh* mesh, const HeightQuery* heights, float placementRadius,
                                 int maxNodes)
{
    m_Mesh = mesh;
    if (!m_PathQueue.Init(kCrowdPathGranularity, maxNodes, mesh))
        return false;
    DestroyNavMeshQuery(m_Query);
    m_Query = CreateNavMeshQuery(mesh, std::min(maxNodes, kCrowdQueryNodes));
    if (!m_Query)
        return false;
    DestroyJobQueries(m_JobQueries);
    for (NavMeshQuery*& query : m_JobQueries)
        query = CreateNavMeshQuery(mesh, kJobQueryNodes);
    m_Extents = Vector3f(2.0f * placementRadius, 1.5f * placementRadius, 2.0f * placementRadius);
    m_Heights = heights;
    return true;
}

void CrowdManager::SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params)
{
    if (index >= 0 && index < kQualityCount)
        m_Quality[index] = params;
}

bool CrowdManager::GrowAgents(int capacity)
{
    if (capacity <= m_AgentCapacity)
        return true;
    const int first = m_AgentCapacity;
    m_Animations.resize(size_t(capacity));
    m_Filters.resize(size_t(capacity));
    for (int index = first; index < capacity; ++index) {
        CrowdAgent& agent = m_Agents.emplace_back();
        agent.neighbourCount = index + 1 < capacity ? index + 1 : m_FreeAgent;
    }
    m_FreeAgent = first;
    m_AgentCapacity = capacity;
    m_Requests.reserve(size_t(capacity));
    RecreateGrid();
    return true;
}

bool CrowdManager::GrowObstacles(int capacity)
{
    if (capacity <= m_ObstacleCapacity)
        return true;
    const int first = m_ObstacleCapacity;
    m_Obstacles.resize(size_t(capacity));
    for (int index = first; index < capacity; ++index)
        m_Obstacles[size_t(index)].next = index + 1 < capacity ? index + 1 : m_FreeObstacle;
    m_FreeObstacle = first;
    m_ObstacleCapacity = capacity;
    RecreateGrid();
    return true;
}

void CrowdManager::RecreateGrid()
{
    const int items = std::min(8 * (m_AgentCapacity + m_ObstacleCapacity), ProximityGrid::kMaxItems);
    // The old grid stays in use when the new one cannot be made.
    ProximityGrid fresh;
    if (fresh.Init(items)) {
        m_Grid.~ProximityGrid();
        new (&m_Grid) ProximityGrid();
        m_Grid.Init(items);
    }
}

// ---- Agents ----

bool CrowdManager::AddAgent(const Vector3f& pos, const CrowdAgentParams& params, int* handle)
{
    *handle = -1;
    if (!m_Query)
        return false;
    QueryFilter filter = m_DefaultFilter;
    filter.includeFlags = params.areaMask;
    PolyRef ref = 0;
    Vector3f nearest;
    m_Query->FindNearestPoly(pos, m_Extents, filter, &ref, &nearest);
    if (ref == 0)
        return false;
    if (m_Heights)
        m_Heights->SnapHeight(nearest);
    if (m_FreeAgent == -1 && !GrowAgents(m_AgentCapacity == 0 ? 1 : m_AgentCapacity * 2))
        return false;
    const int slot = m_FreeAgent;
    CrowdAgent& agent = m_Agents[size_t(slot)];
    if (!agent.corridor.Init(m_Mesh, kCrowdPathGranularity))
        return false;
    m_Filters[size_t(slot)] = filter;
    m_FreeAgent = agent.neighbourCount;
    agent.corridor.Reset(ref, nearest);
    agent.boundary.Reset();
    UpdateAgentParameters(slot, params);
    agent.neighbourCount = 0;
    agent.ncorners = 0;
    agent.npos = nearest;
    agent.disp = agent.dvel = agent.vel = agent.nvel = agent.actualVel = Vector3f(0, 0, 0);
    agent.topologyOptTime = 0.0f;
    agent.desiredSpeed = 0.0f;
    agent.targetRef = 0;
    agent.targetState = CrowdAgent::kTargetNone;
    agent.state = CrowdAgent::kStateInvalid;
    agent.remainingDistance = -1.0f;
    agent.flags = uint8_t((agent.flags & 0xC0) | CrowdAgent::kActive);
    agent.requestedTarget = nearest;
    m_Animations[size_t(slot)] = CrowdAgentAnimation();
    *handle = slot;
    return true;
}

void CrowdManager::ReleaseLink(int handle)
{
    CrowdAgentAnimation& animation = m_Animations[size_t(handle)];
    if (animation.polyRef == 0)
        return;
    m_OccupiedLinks.erase(animation.polyRef);
    animation.polyRef = 0;
    CrowdAgent& agent = m_Agents[size_t(handle)];
    agent.state = CrowdAgent::kStateWalking;
    agent.remainingDistance = -1.0f;
}

void CrowdManager::RemoveAgent(int handle)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    ReleaseLink(handle);
    agent.flags = uint8_t(agent.flags & ~CrowdAgent::kActive);
    agent.corridor.Release();
    agent.neighbourCount = m_FreeAgent;
    m_FreeAgent = handle;
    if (agent.targetState != CrowdAgent::kTargetNone)
        DropRequest(handle);
    agent.targetState = CrowdAgent::kTargetNone;
}

// Takes the agent out of the request list, giving back the search it waits for.
void CrowdManager::DropRequest(int handle)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.targetState == CrowdAgent::kTargetWaitingForPath) {
        m_PathQueue.Clear();
        m_InFlight = 0;
    }
    auto found = std::find(m_Requests.begin(), m_Requests.end(), handle);
    if (found != m_Requests.end())
        m_Requests.erase(found);
    agent.flags = uint8_t(agent.flags & ~CrowdAgent::kInRequestList);
}

void CrowdManager::InvalidateAfterFilterChange(int handle)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.ncorners > 0 || agent.corridor.GetPathCount() > 1 || agent.corridor.IsPartial())
        agent.corridor.SetStampCurrent(true);
    if (agent.targetState == CrowdAgent::kTargetWaitingForPath)
        m_PathQueue.InvalidateRequest(m_InFlight);
}

void CrowdManager::UpdateAgentParameters(int handle, const CrowdAgentParams& params)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    agent.params = params;
    QueryFilter& filter = m_Filters[size_t(handle)];
    if (filter.includeFlags != params.areaMask) {
        filter.includeFlags = params.areaMask;
        InvalidateAfterFilterChange(handle);
    }
}

void CrowdManager::SetAgentAreaCost(int handle, int area, float cost)
{
    if (area < 0 || area >= 32)
        return;
    QueryFilter& filter = m_Filters[size_t(handle)];
    if (filter.areaCost[area] == cost)
        return;
    filter.areaCost[area] = cost;
    InvalidateAfterFilterChange(handle);
}

void CrowdManager::SetAreaCost(int area, float cost)
{
    if (area < 0 || area >= 32)
        return;
    m_DefaultFilter.areaCost[area] = cost;
    for (int slot = 0; slot < m_AgentCapacity; ++slot)
        if (m_Agents[size_t(slot)].flags & CrowdAgent::kActive)
            SetAgentAreaCost(slot, area, cost);
}

bool CrowdManager::RequestMoveTarget(int handle, const Vector3f& pos)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    agent.requestedTarget = pos;
    agent.flags |= CrowdAgent::kHasMoveTarget;
    PolyRef ref = 0;
    Vector3f nearest;
    if (m_Query)
        m_Query->FindNearestPoly(pos, m_Extents, m_Filters[size_t(handle)], &ref, &nearest);
    if (ref == 0) {
        agent.targetRef = 0;
        return false;
    }
    bool search = true;
    if (agent.targetState == CrowdAgent::kTargetRequesting) {
        search = false;
        agent.targetRef = ref;
        agent.targetPos = nearest;
    } else if (agent.targetState == CrowdAgent::kTargetWaitingForPath) {
        if (agent.targetRef == ref) {
            search = false;
        } else {
            // The running search is for the old destination: it goes at once.
            m_PathQueue.Clear();
            m_InFlight = 0;
            if (!m_Requests.empty())
                m_Requests.erase(m_Requests.begin());
        }
    } else if (agent.corridor.TrySetTarget(ref, nearest)) {
        search = false;
    }
    if (search) {
        m_Requests.push_back(handle);
        agent.flags |= CrowdAgent::kInRequestList;
        agent.targetRef = ref;
        agent.targetPos = nearest;
        agent.targetState = CrowdAgent::kTargetRequesting;
    }
    if (agent.state != CrowdAgent::kStateOffMesh)
        agent.state = CrowdAgent::kStateWalking;
    return true;
}

void CrowdManager::ResetMoveTarget(int handle)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    ReleaseLink(handle);
    agent.flags = uint8_t(agent.flags & ~CrowdAgent::kInRequestList);
    agent.ncorners = 0;
    agent.corridor.Reset(agent.corridor.GetFirstPoly(), agent.npos);
    agent.remainingDistance = -1.0f;
    agent.state = CrowdAgent::kStateInvalid;
    agent.dvel = Vector3f(0, 0, 0);
    agent.flags =
        uint8_t(agent.flags & ~(CrowdAgent::kStopped | CrowdAgent::kHasMoveTarget | CrowdAgent::kRepathRequested));
    agent.targetRef = 0;
    agent.requestedTarget = agent.npos;
}

void CrowdManager::LeaveWithoutValidCorridor(CrowdAgent& agent, PolyRef first)
{
    agent.corridor.Reset(first, agent.npos);
    agent.corridor.SetValid(false);
    agent.state = CrowdAgent::kStateInvalid;
    agent.remainingDistance = -1.0f;
}

bool CrowdManager::SetAgentPath(int handle, const Vector3f& start, const Vector3f& end, const PolyRef* polygons,
                                int count, bool partial)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    const QueryFilter& filter = m_Filters[size_t(handle)];
    CrowdAgentAnimation& animation = m_Animations[size_t(handle)];
    if (animation.polyRef != 0) {
        m_OccupiedLinks.erase(animation.polyRef);
        animation.polyRef = 0;
        PolyRef ref = 0;
        Vector3f nearest = agent.npos;
        if (m_Query)
            m_Query->FindNearestPoly(agent.npos, m_Extents, filter, &ref, &nearest);
        agent.corridor.Reset(ref, nearest);
        agent.corridor.SetValid(false);
        agent.state = CrowdAgent::kStateInvalid;
        agent.remainingDistance = -1.0f;
    }
    agent.ncorners = 0;
    const PolyRef first = agent.corridor.GetFirstPoly();
    if (count <= 0 || !polygons || !m_Query) {
        LeaveWithoutValidCorridor(agent, first);
        return false;
    }
    const PolyRef* found = first == 0 ? polygons : std::find(polygons, polygons + count, first);
    if (found != polygons + count) {
        const bool passable = std::all_of(found, polygons + count, [&](PolyRef ref) {
            return (m_Mesh->GetPolyFlags(ref) & filter.includeFlags) != 0;
        });
        if (!passable) {
            LeaveWithoutValidCorridor(agent, first);
            return false;
        }
        agent.corridor.SetCorridor(end, *m_Query, found, int(polygons + count - found), partial);
    } else {
        agent.corridor.SetCorridor(end, *m_Query, polygons, count, partial);
        agent.corridor.SetPos(start);
        agent.corridor.MovePosition(agent.npos, *m_Query, filter);
        if (agent.corridor.GetFirstPoly() != first) {
            LeaveWithoutValidCorridor(agent, first);
            return false;
        }
    }
    agent.corridor.FindCorners(*m_Query, agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, &agent.ncorners,
                               CrowdAgent::kMaxCorners);
    agent.remainingDistance = -1.0f;
    agent.state = CrowdAgent::kStateWalking;
    agent.requestedTarget = end;
    agent.targetPos = end;
    return true;
}

void CrowdManager::SetAgentPosition(int handle, const Vector3f& pos)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    agent.npos = pos;
    agent.remainingDistance = -1.0f;
    if (agent.state != CrowdAgent::kStateInvalid || !m_Query)
        return;
    agent.corridor.MovePosition(pos, *m_Query, m_Filters[size_t(handle)]);
    agent.corridor.Reset(agent.corridor.GetFirstPoly(), agent.corridor.GetPos());
    agent.npos = agent.corridor.GetPos();
    agent.ncorners = 0;
}

bool CrowdManager::MoveAgentAlongSurface(int handle, const Vector3f& pos)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    agent.remainingDistance = -1.0f;
    if (!m_Query)
        return false;
    agent.corridor.MovePosition(pos, *m_Query, m_Filters[size_t(handle)]);
    agent.npos = agent.corridor.GetPos();
    return m_Heights && m_Heights->SnapHeight(agent.npos);
}

void CrowdManager::SetAgentStopped(int handle, bool stopped)
{
    CrowdAgent& agent = m_Agents[size_t(handle)];
    agent.flags = stopped ? uint8_t(agent.flags | CrowdAgent::kStopped) : uint8_t(agent.flags & ~CrowdAgent::kStopped);
}

void CrowdManager::SetAgentAreaCosts(int handle, const float* costs, int count)
{
    QueryFilter& filter = m_Filters[size_t(handle)];
    for (int area = 0; area < std::min(count, 32); ++area)
        filter.areaCost[area] = costs[area];
}

void CrowdManager::CompleteOffMeshLink(int handle, bool teleport)
{
    CrowdAgentAnimation& animation = m_Animations[size_t(handle)];
    if (animation.polyRef == 0)
        return;
    const Vector3f end = animation.endPos;
    ReleaseLink(handle);
    if (teleport)
        m_Agents[size_t(handle)].npos = end;
}

Vector3f CrowdManager::GetAgentDestination(int handle) const
{
    const CrowdAgent& agent = m_Agents[size_t(handle)];
    return (agent.flags & CrowdAgent::kInRequestList) ? agent.targetPos : agent.corridor.GetTarget();
}

Vector3f CrowdManager::GetAgentSteeringTarget(int handle) const
{
    const CrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.state == CrowdAgent::kStateOffMesh)
        return m_Animations[size_t(handle)].endPos;
    return agent.ncorners == 0 ? agent.corridor.GetTarget() : agent.cornerVerts[0];
}

bool CrowdManager::AgentHasPath(int handle) const
{
    const CrowdAgent& agent = m_Agents[size_t(handle)];
    return agent.ncorners >= 1 || agent.corridor.GetPathCount() > 1 || m_Animations[size_t(handle)].polyRef != 0;
}

// ---- Obstacles ----

int CrowdManager::AddObstacle()
{
    if (m_FreeObstacle == -1 && !GrowObstacles(m_ObstacleCapacity == 0 ? 1 : m_ObstacleCapacity * 2))
        return -1;
    const int handle = m_FreeObstacle;
    CrowdObstacle& obstacle = m_Obstacles[size_t(handle)];
    m_FreeObstacle = obstacle.next;
    obstacle = CrowdObstacle();
    obstacle.kind = CrowdObstacle::kCapsule;
    return handle;
}

void CrowdManager::RemoveObstacle(int& handle)
{
    CrowdObstacle& obstacle = m_Obstacles[size_t(handle)];
    obstacle.kind = CrowdObstacle::kFree;
    obstacle.next = m_FreeObstacle;
    m_FreeObstacle = handle;
    handle = -1;
}

void CrowdManager::SetObstacleTransform(int handle, const Vector3f& center, const Vector3f& velocity)
{
    CrowdObstacle& obstacle = m_Obstacles[size_t(handle)];
    obstacle.center = center;
    obstacle.velocity = velocity;
}

namespace {
// Kind, extents and axes of an obstacle, and its world-aligned half-sizes from the shape's own rule.
template <typename Shape>
void SetObstacleShape(CrowdObstacle& obstacle, int32_t kind, const Vector3f& extents, const Vector3f& axisX,
                      const Vector3f& axisY, const Vector3f& axisZ, Vector3f (*bounds)(const Shape&))
{
    obstacle.kind = kind;
    obstacle.extents = extents;
    obstacle.axisX = axisX;
    obstacle.axisY = axisY;
    obstacle.axisZ = axisZ;
    Shape shape;
    shape.center = obstacle.center;
    shape.extents = extents;
    shape.axisX = axisX;
    shape.axisY = axisY;
    shape.axisZ = axisZ;
    obstacle.bounds = bounds(shape);
}
} // namespace

void CrowdManager::SetObstacleCapsule(int handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                                      const Vector3f& axisZ)
{
    SetObstacleShape<ObstacleCapsule>(m_Obstacles[size_t(handle)], CrowdObstacle::kCapsule, extents, axisX, axisY,
                                      axisZ, &CapsuleBounds);
}

void CrowdManager::SetObstacleBox(int handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                                  const Vector3f& axisZ)
{
    SetObstacleShape<ObstacleBox>(m_Obstacles[size_t(handle)], CrowdObstacle::kBox, extents, axisX, axisY, axisZ,
                                  &BoxBounds);
}

// ---- Update ----

// What every job of a stage shares, and its own slice.
struct CrowdManager::StageContext
{
    CrowdManager* crowd;
    Stage stage;
    struct Slice
    {
        int first;
        int count;
        NavMeshQuery* query;
    } slices[kMaxJobs];
};

int CrowdManager::ChooseJobCount(int activeAgents, unsigned workers)
{
    if (workers == 0)
        return 1;
    const int byWorkers = int(std::min<unsigned>(4 * (workers + 1), unsigned(kMaxJobs)));
    return std::max(1, std::min(byWorkers, activeAgents / kAgentsPerJob));
}

void CrowdManager::RunStage(Stage stage)
{
    StageContext context;
    context.crowd = this;
    context.stage = stage;
    int first = 0;
    const int jobs = int(m_LastJobSlices.size());
    for (int job = 0; job < jobs; ++job) {
        context.slices[job] = {first, m_LastJobSlices[size_t(job)], m_JobQueries[job]};
        first += m_LastJobSlices[size_t(job)];
    }
    JobTicket ticket;
    SubmitJobRange(
        ticket,
        [](void* userData, unsigned index) {
            auto& shared = *static_cast<StageContext*>(userData);
            const StageContext::Slice& slice = shared.slices[index];
            if (slice.query)
                (shared.crowd->*shared.stage)(slice.first, slice.count, *slice.query);
        },
        &context, unsigned(jobs), nullptr);
    WaitForJobTicket(ticket);
}

void CrowdManager::TakeSnapshot()
{
    m_Snapshot.resize(m_ActiveAgents.size());
    for (size_t index = 0; index < m_ActiveAgents.size(); ++index) {
        const CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[index])];
        m_Snapshot[index] = {agent.npos, agent.vel, agent.params.radius, agent.params.height, agent.params.priority};
    }
}

void CrowdManager::Update(float dt)
{
    m_Dt = dt;
    m_ActiveAgents.clear();
    for (int slot = 0; slot < m_AgentCapacity; ++slot)
        if (m_Agents[size_t(slot)].flags & CrowdAgent::kActive)
            m_ActiveAgents.push_back(slot);
    m_OccupiedLinks.clear();
    for (int slot : m_ActiveAgents)
        if (m_Animations[size_t(slot)].polyRef != 0)
            m_OccupiedLinks.insert(m_Animations[size_t(slot)].polyRef);
    m_LastJobSlices.clear();
    if (m_ActiveAgents.empty())
        return;
    m_ActiveObstacles.clear();
    for (int slot = 0; slot < m_ObstacleCapacity; ++slot)
        if (m_Obstacles[size_t(slot)].kind != CrowdObstacle::kFree)
            m_ActiveObstacles.push_back(slot);

    const int jobs = ChooseJobCount(int(m_ActiveAgents.size()), GetJobWorkerCount());
    int remaining = int(m_ActiveAgents.size());
    for (int job = 0; job < jobs; ++job) {
        const int take = remaining / (jobs - job);
        m_LastJobSlices.push_back(take);
        remaining -= take;
    }

    RunStage(&CrowdManager::ValidityStage);
    for (int slot : m_ActiveAgents) {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.flags & CrowdAgent::kRepathRequested) {
            RequestMoveTarget(slot, agent.requestedTarget);
            agent.flags = uint8_t(agent.flags & ~CrowdAgent::kRepathRequested);
        }
    }
    ProcessRequests();
    OptimizeTopology(dt);
    RebuildGrid();
    // The neighbour stage moves nobody: one copy serves it and the steering stage.
    TakeSnapshot();
    RunStage(&CrowdManager::NeighbourStage);
    RunStage(&CrowdManager::SteeringStage);
    TakeSnapshot();
    RunStage(&CrowdManager::VelocityStage);
    ResolveCollisions();
    RunStage(&CrowdManager::SurfaceStage);
    TriggerOffMeshLinks();
    TraverseOffMeshLinks();
    RunStage(&CrowdManager::MeasurementStage);
}

void CrowdManager::ProcessRequests()
{
    int budget = m_IterationBudget;
    size_t index = 0;
    while (index < m_Requests.size() && budget > 0) {
        const int handle = m_Requests[index];
        CrowdAgent& agent = m_Agents[size_t(handle)];
        if (!(agent.flags & CrowdAgent::kActive) || !(agent.flags & CrowdAgent::kInRequestList)) {
            if (agent.targetState == CrowdAgent::kTargetWaitingForPath) {
                m_PathQueue.Clear();
                m_InFlight = 0;
            }
            agent.targetState = CrowdAgent::kTargetNone;
        } else if (agent.targetState == CrowdAgent::kTargetRequesting) {
            Vector3f projected;
            agent.targetRef = 0;
            m_Query->FindNearestPoly(agent.requestedTarget, m_Extents, m_Filters[size_t(handle)], &agent.targetRef,
                                     &projected);
            const PolyRef first = agent.corridor.GetFirstPoly();
            PathQueue::Handle search = 0;
            if (agent.targetRef != 0 && first != 0)
                search = m_PathQueue.Request(first, agent.targetRef, agent.corridor.GetPos(), projected,
                                             m_Filters[size_t(handle)]);
            if (search != 0) {
                m_InFlight = search;
                agent.targetPos = projected;
                agent.targetState = CrowdAgent::kTargetWaitingForPath;
                // The agent stops steering towards its old destination while it waits.
                agent.corridor.Reset(first, agent.corridor.GetPos());
            } else {
                agent.targetState = CrowdAgent::kTargetNone;
            }
        }
        if (agent.targetState == CrowdAgent::kTargetWaitingForPath) {
            budget -= m_PathQueue.Update(budget);
            const NavStatus status = m_PathQueue.GetRequestStatus(m_InFlight);
            if (NavStatusFailed(status)) {
                agent.corridor.SetValid(false);
                agent.targetState = CrowdAgent::kTargetNone;
            } else if (NavStatusSucceeded(status)) {
                ReadFinishedSearch(agent);
            }
        }
        if (agent.targetState == CrowdAgent::kTargetNone) {
            agent.flags = uint8_t(agent.flags & ~CrowdAgent::kInRequestList);
            m_PathQueue.Clear();
            m_InFlight = 0;
            m_Requests.erase(m_Requests.begin() + std::ptrdiff_t(index));
        } else {
            ++index;
        }
    }
}

void CrowdManager::ReadFinishedSearch(CrowdAgent& agent)
{
    const int found = m_PathQueue.GetPathCount(m_InFlight);
    const size_t wanted = size_t(RoundUpToGranularity(found));
    if (wanted > m_PathResult.size())
        m_PathResult.resize(wanted);
    const int capacity = int(m_PathResult.size());
    PolyRef* path = m_PathResult.data();
    int count = 0;
    Vector3f endPos;
    uint32_t stamp = 0;
    const NavStatus status = m_PathQueue.GetPathResult(m_InFlight, path, &count, &endPos, &stamp, capacity);
    m_InFlight = 0;
    agent.targetState = CrowdAgent::kTargetNone;
    if (NavStatusFailed(status) || count == 0)
        return;
    PathCorridor& corridor = agent.corridor;
    corridor.SetStamp(stamp);
    // A path that does not start where the corridor ends belongs to an older position: it is dropped.
    if (corridor.GetLastPoly() != path[0])
        return;
    const int old = corridor.GetPathCount();
    if (old > 1) {
        const int shift = old - 1;
        const int kept = std::min(count, capacity - shift);
        if (kept > 0)
            std::memmove(path + shift, path, size_t(kept) * sizeof(PolyRef));
        std::memcpy(path, corridor.GetPath(), size_t(shift) * sizeof(PolyRef));
        count = std::max(kept, 0) + shift;
    }
    const bool partial = (status & StatusPartialResult) != 0;
    if (path[count - 1] == agent.targetRef) {
        corridor.SetCorridor(endPos, *m_Query, path, count, partial);
        return;
    }
    Vector3f closest;
    if (NavStatusSucceeded(m_Query->ClosestPointOnPoly(path[count - 1], endPos, &closest)))
        corridor.SetCorridor(closest, *m_Query, path, count, partial);
}

void CrowdManager::OptimizeTopology(float dt)
{
    int best = -1;
    float bestTime = kTopologyOptimizeTime;
    for (int slot : m_ActiveAgents) {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state != CrowdAgent::kStateWalking || agent.corridor.GetPathCount() <= 2)
            continue;
        agent.topologyOptTime += dt;
        if (agent.topologyOptTime > bestTime) {
            bestTime = agent.topologyOptTime;
            best = slot;
        }
    }
    if (best < 0)
        return;
    CrowdAgent& agent = m_Agents[size_t(best)];
    agent.corridor.OptimizePathTopology(*m_Query, m_Filters[size_t(best)]);
    agent.topologyOptTime = 0.0f;
}

void CrowdManager::RebuildGrid()
{
    const int agents = std::min(int(m_ActiveAgents.size()), ProximityGrid::kMaxItems);
    const int obstacles = std::min(int(m_ActiveObstacles.size()), ProximityGrid::kMaxItems - agents);
    float width = 0.0f;
    float height = 0.0f;
    for (int index = 0; index < agents; ++index) {
        const CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(index)])];
        width += std::fabs(agent.vel.x) * m_Horizon + 2.0f * agent.params.radius;
        height += std::fabs(agent.vel.z) * m_Horizon + 2.0f * agent.params.radius;
    }
    for (int index = 0; index < obstacles; ++index) {
        const CrowdObstacle& obstacle = m_Obstacles[size_t(m_ActiveObstacles[size_t(index)])];
        width += std::fabs(obstacle.velocity.x) * m_Horizon + 2.0f * obstacle.bounds.x;
        height += std::fabs(obstacle.velocity.z) * m_Horizon + 2.0f * obstacle.bounds.z;
    }
    const int total = agents + obstacles;
    const float cellWidth = total > 0 ? std::max(width / float(total), 1.0f) : 1.0f;
    const float cellHeight = total > 0 ? std::max(height / float(total), 1.0f) : 1.0f;
    m_Grid.Clear(cellWidth, cellHeight);
    for (int index = 0; index < agents; ++index) {
        const CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(index)])];
        const Vector3f end = agent.npos + agent.vel * m_Horizon;
        const float r = agent.params.radius;
        m_Grid.AddItem(uint16_t(index), std::min(agent.npos.x, end.x) - r, std::min(agent.npos.z, end.z) - r,
                       std::max(agent.npos.x, end.x) + r, std::max(agent.npos.z, end.z) + r);
    }
    for (int index = 0; index < obstacles; ++index) {
        const CrowdObstacle& obstacle = m_Obstacles[size_t(m_ActiveObstacles[size_t(index)])];
        const Vector3f end = obstacle.center + obstacle.velocity * m_Horizon;
        const Vector3f& b = obstacle.bounds;
        m_Grid.AddItem(uint16_t(agents + index), std::min(obstacle.center.x, end.x) - b.x,
                       std::min(obstacle.center.z, end.z) - b.z, std::max(obstacle.center.x, end.x) + b.x,
                       std::max(obstacle.center.z, end.z) + b.z);
    }
}
