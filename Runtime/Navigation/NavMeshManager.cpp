#include "Runtime/Navigation/NavMeshManager.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightQuery.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/TiledNavMesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int kQueryNodes = 4096;
constexpr int kCrowdSearchNodes = 4096;
constexpr int kInitialCrowdAgents = 4;
constexpr float kBakeTolerance = 1e-5f;
constexpr int kAgentsPerWriteBackJob = 10;
constexpr int kPathIterations = 65535;
constexpr int kPathGranularity = 32;

NavMeshManager* g_NavMeshManager = nullptr;

void ReportNavError(const char* message)
{
    ReportMessage(message, 0, "", 0, kReportError);
}

bool BakeSettingsDiffer(const NavMeshParams& a, const NavMeshParams& b)
{
    return std::fabs(a.tileSize - b.tileSize) > kBakeTolerance ||
           std::fabs(a.walkableHeight - b.walkableHeight) > kBakeTolerance ||
           std::fabs(a.walkableRadius - b.walkableRadius) > kBakeTolerance ||
           std::fabs(a.walkableClimb - b.walkableClimb) > kBakeTolerance;
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float TimeManagerDeltaTime()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? time->GetDeltaTime() : 0.0f;
}

// One slice of the write-back.
struct WriteBackJob
{
    NavMeshAgent* const* agents;
    Transform** transforms;
    int* flags;
    int count;
    float dt;
};

void RunWriteBackJob(void* userData, unsigned index)
{
    const WriteBackJob& job = static_cast<const WriteBackJob*>(userData)[index];
    for (int agent = 0; agent < job.count; ++agent)
        job.flags[agent] = job.agents[agent]->WriteBack(job.dt, &job.transforms[agent]);
}

// Registered component of that class on the component's game object.
template <typename T> bool HasRegisteredSibling(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    auto* sibling = gameObject ? static_cast<T*>(gameObject->FindComponentDerivedFrom(T::kClassID)) : nullptr;
    return sibling && sibling->ManagerIndex() != -1;
}

void WarnAgentAndObstacle(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    ReportMessage("NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to "
                  "errorneous behavior.",
                  0, "", 0, kReportWarning, gameObject ? gameObject->GetInstanceID() : 0);
}

template <typename T> void SwapRemove(dynamic_array<T*>& registry, int32_t& index)
{
    const size_t last = registry.size() - 1;
    registry[size_t(index)] = registry[last];
    registry[size_t(index)]->ManagerIndex() = index;
    registry.pop_back();
    index = -1;
}

void NavigationPreUpdate()
{
    if (g_NavMeshManager)
        g_NavMeshManager->UpdateAgents();
}

void NavigationPostUpdate()
{
    if (g_NavMeshManager)
        g_NavMeshManager->UpdateObstaclesAndCarving();
}
} // namespace

NavSurfaceHit NavSurfaceHit::Empty()
{
    const float inf = std::numeric_limits<float>::infinity();
    return {Vector3f(inf, inf, inf), Vector3f(0, 0, 0), inf, 0, 0};
}

NavMeshPathRecord* NavMeshPathRecord::Create()
{
    return NewWithLabel<NavMeshPathRecord>(kMemNewDelete);
}

void NavMeshPathRecord::Destroy(NavMeshPathRecord* record)
{
    if (record)
        DeleteWithLabel(record, kMemNewDelete);
}

NavMeshManager::NavMeshManager()
{
    SetNavMeshAllocHooks(&GetDefaultNavMeshAllocHooks());
}

NavMeshManager::~NavMeshManager()
{
    Cleanup();
    if (m_Crowd) {
        m_Crowd->~CrowdManager();
        NavFree(m_Crowd);
    }
    if (m_Carving) {
        m_Carving->~NavMeshCarving();
        NavFree(m_Carving);
    }
    SetNavMeshAllocHooks(nullptr);
}

// ---- Loading ----

int32_t NavMeshManager::LoadData(NavMeshData& data)
{
    // Carving jobs read the surface table until their results are applied.
    ApplyCarving();
    if (!m_Mesh) {
        InitializeNavMesh(data);
        if (!m_Mesh)
            return 0;
    } else if (BakeSettingsDiffer(m_Params, data.GetNavMeshParams())) {
        ReportNavError("Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
        return 0;
    }
    const int32_t id = LoadTiles(data);
    if (id == 0) {
        if (m_Surfaces.empty())
            Cleanup();
        return 0;
    }
    // By index: an agent entering the crowd may report, and a report's listener may change the registry.
    for (size_t index = 0; index < m_Agents.size(); ++index)
        if (!m_Agents[index]->IsPlaced())
            m_Agents[index]->AddToCrowd();
    return id;
}

void NavMeshManager::InitializeNavMesh(NavMeshData& data)
{
    Cleanup();
    if (data.GetNavMeshTiles().empty())
        return;
    m_Params = data.GetNavMeshParams();
    m_QueryExtents = Vector3f(m_Params.walkableRadius, m_Params.walkableHeight, m_Params.walkableRadius);
    const char* failure = nullptr;
    m_Mesh = CreateTiledNavMesh();
    if (!m_Mesh)
        failure = "Out of memory";
    else if (NavStatusFailed(m_Mesh->Init(m_Params)))
        failure = "Initialization";
    else if (!(m_Query = CreateNavMeshQuery(m_Mesh, kQueryNodes)))
        failure = "Query allocation";
    else if (!(m_HeightQuery = NewWithLabel<HeightQuery>(kMemAI)))
        failure = "Height query allocation";
    if (!failure) {
        m_HeightQuery->Init(m_Params.walkableClimb * 1.05f, m_Params.cellSize);
        if (!CreateCrowd(m_Params.walkableRadius * 10.0f))
            failure = "Crowd initialization";
    }
    if (failure) {
        ReportNavError(FormatString("Creating NavMesh failed: '%s'", failure).c_str());
        Cleanup();
        return;
    }
    CreateCarving();
}

void NavMeshManager::CreateCarving()
{
    if (m_Carving)
        return;
    if (void* memory = NavAlloc(sizeof(NavMeshCarving)))
        m_Carving = new (memory) NavMeshCarving();
}

void NavMeshManager::ApplyCarving()
{
    if (m_Carving)
        m_Carving->Apply(*this);
}

bool NavMeshManager::CreateCrowd(float maxAgentRadius)
{
    if (!m_Crowd) {
        void* memory = NavAlloc(sizeof(CrowdManager));
        if (!memory)
            return false;
        m_Crowd = new (memory) CrowdManager();
        if (!m_Crowd->Init(kInitialCrowdAgents))
            return false;
        static const uint8_t kQualities[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int quality = 0; quality < 4; ++quality) {
            ObstacleAvoidanceParams params = m_Crowd->GetObstacleAvoidanceParams(0);
            params.adaptiveDivs = kQualities[quality][0];
            params.adaptiveRings = kQualities[quality][1];
            params.adaptiveDepth = kQualities[quality][2];
            m_Crowd->SetObstacleAvoidanceParams(quality + 1, params);
        }
    }
    m_Crowd->SetAvoidanceHorizon(m_AvoidancePredictionTime);
    m_Crowd->SetPathIterationBudget(m_PathfindingIterationsPerFrame);
    return m_Crowd->AttachNavMesh(m_Mesh, m_HeightQuery, maxAgentRadius, kCrowdSearchNodes);
}

int32_t NavMeshManager::LoadTiles(NavMeshData& data)
{
    const int32_t id = m_NextSurfaceID == 0 ? 1 : m_NextSurfaceID;
    m_NextSurfaceID = id + 1;
    SurfaceRecord record;
    record.data = &data;
    auto& tiles = data.GetNavMeshTiles();
    for (size_t index = 0; index < tiles.size(); ++index) {
        dynamic_array<uint8_t>& blob = tiles[index].m_MeshData;
        if (blob.empty())
            continue;
        PolyRef tileRef = 0;
        const int32_t size = blob.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(blob.size());
        const NavStatus status = m_Mesh->AddTile(blob.data(), size, 0, id, &tileRef);
        if (NavStatusFailed(status)) {
            if (status & (StatusWrongMagic | StatusWrongVersion))
                ReportNavError("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if (status & StatusOutOfMemory)
                ReportNavError("Loading NavMesh failed - out of memory.");
            else
                ReportNavError(
                    FormatString("Loading NavMesh tile #%i failed. Error code: %x", int(index), status).c_str());
            // Tiles already added for this data would belong to no surface: they go again.
            RemoveSurfaceTiles(id, record);
            return 0;
        }
        const NavMeshTileHeader* header = m_Mesh->GetTileByRef(tileRef)->header;
        record.tiles.push_back({header->x, header->y});
    }
    m_HeightQuery->AddSurface(id, &data.GetHeightMeshes(), &data.GetHeightmaps());
    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks()) {
        OffMeshConnectionParams params;
        params.startPos = link.m_Start;
        params.endPos = link.m_End;
        params.radius = link.m_Radius;
        params.costOverride = -1.0f;
        params.bidirectional = link.m_LinkDirection;
        // An area past the 32 that exist gives the link no flags: no filter lets an agent onto it.
        params.flags = link.m_Area < 32 ? 1u << link.m_Area : 0u;
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        params.userID = 0;
        if (const PolyRef ref = m_Mesh->AddOffMeshConnection(params))
            record.offMeshLinks.push_back(ref);
    }
    m_Surfaces.emplace(id, std::move(record));
    if (m_Carving)
        m_Carving->AddSurface(id);
    return id;
}

void NavMeshManager::RemoveSurfaceTiles(int32_t surfaceID, const SurfaceRecord& record)
{
    for (const TileLocation& location : record.tiles)
        if (const PolyRef tile = m_Mesh->GetTileRefAt(surfaceID, location.x, location.y))
            m_Mesh->RemoveTile(tile, nullptr, nullptr);
    for (PolyRef link : record.offMeshLinks)
        m_Mesh->RemoveOffMeshConnection(link);
}

void NavMeshManager::RemoveSurface(int32_t surfaceID)
{
    ApplyCarving();
    auto found = m_Surfaces.find(surfaceID);
    if (found == m_Surfaces.end())
        return;
    m_HeightQuery->RemoveSurface(surfaceID);
    RemoveSurfaceTiles(surfaceID, found->second);
    m_Surfaces.erase(found);
    if (m_Surfaces.empty())
        Cleanup();
}

void NavMeshManager::UnloadData(const NavMeshData& data)
{
    dynamic_array<int32_t> surfaces(kMemTempAlloc);
    for (const auto& [id, record] : m_Surfaces)
        if (record.data == &data)
            surfaces.push_back(id);
    for (int32_t id : surfaces)
        RemoveSurface(id);
    dynamic_array<int32_t> handles(kMemTempAlloc);
    for (const SceneReference& reference : m_SceneReferences)
        if (reference.data == &data)
            handles.push_back(reference.sceneHandle);
    auto dropped = std::remove_if(m_SceneReferences.begin(), m_SceneReferences.end(), [&](const SceneReference& r) {
        return std::find(handles.begin(), handles.end(), r.sceneHandle) != handles.end();
    });
    m_SceneReferences.erase(dropped, m_SceneReferences.end());
}

void NavMeshManager::AddSceneData(int32_t sceneHandle, NavMeshData* data)
{
    if (!data)
        return;
    const bool named = std::any_of(m_SceneReferences.begin(), m_SceneReferences.end(),
                                   [&](const SceneReference& r) { return r.data == data; });
    if (!named)
        LoadData(*data);
    m_SceneReferences.push_back({sceneHandle, data});
}

void NavMeshManager::OnSceneUnloading(int32_t sceneHandle)
{
    dynamic_array<NavMeshData*> collected(kMemTempAlloc);
    for (const SceneReference& reference : m_SceneReferences)
        if (reference.sceneHandle == sceneHandle)
            collected.push_back(reference.data);
    auto dropped = std::remove_if(m_SceneReferences.begin(), m_SceneReferences.end(),
                                  [&](const SceneReference& r) { return r.sceneHandle == sceneHandle; });
    m_SceneReferences.erase(dropped, m_SceneReferences.end());
    for (NavMeshData* data : collected) {
        const bool stillNamed = std::any_of(m_SceneReferences.begin(), m_SceneReferences.end(),
                                            [&](const SceneReference& r) { return r.data == data; });
        if (!stillNamed)
            UnloadData(*data);
    }
}

void NavMeshManager::Cleanup()
{
    // Running carving jobs read the surfaces about to be forgotten.
    ApplyCarving();
    // Obstacles keep their crowd registrations; the crowd itself stays for the next mesh.
    for (NavMeshAgent* agent : m_Agents)
        agent->LeaveCrowd();
    for (OffMeshLink* link : m_OffMeshLinks)
        link->RemoveConnection();
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    if (m_HeightQuery) {
        DeleteWithLabel(m_HeightQuery, kMemAI);
        m_HeightQuery = nullptr;
    }
    DestroyTiledNavMesh(m_Mesh);
    m_Mesh = nullptr;
    m_NextSurfaceID = 0;
    m_Surfaces.clear();
    m_PathfindingIterationsPerFrame = 100;
    m_AvoidancePredictionTime = 2.0f;
}

const dynamic_array<PolyRef>* NavMeshManager::GetSurfaceOffMeshLinks(int32_t surfaceID) const
{
    auto found = m_Surfaces.find(surfaceID);
    return found == m_Surfaces.end() ? nullptr : &found->second.offMeshLinks;
}

dynamic_array<int> NavMeshManager::GetSurfaceDataInstanceIDs() const
{
    dynamic_array<int> ids(kMemTempAlloc);
    for (const auto& [id, record] : m_Surfaces)
        ids.push_back(record.data ? record.data->GetInstanceID() : 0);
    return ids;
}

const NavMeshTileData* NavMeshManager::FindBakedTile(int32_t surfaceID, int32_t x, int32_t y) const
{
    auto found = m_Surfaces.find(surfaceID);
    if (found == m_Surfaces.end() || !found->second.data)
        return nullptr;
    for (const NavMeshTileData& tile : found->second.data->GetNavMeshTiles()) {
        if (tile.m_MeshData.size() < sizeof(NavMeshTileHeader))
            continue;
        const auto* header = reinterpret_cast<const NavMeshTileHeader*>(tile.m_MeshData.data());
        if (header->x == x && header->y == y)
            return &tile;
    }
    return nullptr;
}

void NavMeshManager::CollectBakedTileBounds(dynamic_array<CarveTileBounds>& tiles) const
{
    size_t total = 0;
    for (const auto& [id, record] : m_Surfaces)
        total += record.data ? record.data->GetNavMeshTiles().size() : 0;
    tiles.reserve(tiles.size() + total);
    for (const auto& [id, record] : m_Surfaces) {
        if (!record.data)
            continue;
        for (const NavMeshTileData& tile : record.data->GetNavMeshTiles()) {
            if (tile.m_MeshData.size() < sizeof(NavMeshTileHeader))
                continue;
            const auto* header = reinterpret_cast<const NavMeshTileHeader*>(tile.m_MeshData.data());
            CarveTileBounds bounds;
            bounds.bounds = MinMaxBounds(Vector3f(header->bmin[0], header->bmin[1], header->bmin[2]),
                                         Vector3f(header->bmax[0], header->bmax[1], header->bmax[2]));
            bounds.x = header->x;
            bounds.y = header->y;
            bounds.surfaceID = id;
            tiles.push_back(bounds);
        }
    }
}

void NavMeshManager::RemoveTileAt(int32_t surfaceID, int32_t x, int32_t y)
{
    if (!m_Mesh)
        return;
    if (const PolyRef tile = m_Mesh->GetTileRefAt(surfaceID, x, y))
        m_Mesh->RemoveTile(tile, nullptr, nullptr);
}

void NavMeshManager::AddCarvedTile(uint8_t* data, int32_t size, int32_t surfaceID)
{
    if (!m_Mesh || NavStatusFailed(m_Mesh->AddTile(data, size, TileFreeData, surfaceID, nullptr)))
        NavFree(data);
}

void NavMeshManager::RestoreBakedTile(int32_t surfaceID, int32_t x, int32_t y)
{
    const NavMeshTileData* baked = FindBakedTile(surfaceID, x, y);
    if (!m_Mesh || !baked || baked->m_MeshData.empty())
        return;
    uint8_t* data = const_cast<uint8_t*>(baked->m_MeshData.data());
    const NavMeshTile* current = m_Mesh->GetTileAt(surfaceID, x, y);
    if (current && current->data == data)
        return;
    RemoveTileAt(surfaceID, x, y);
    const int32_t size = baked->m_MeshData.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(baked->m_MeshData.size());
    m_Mesh->AddTile(data, size, 0, surfaceID, nullptr);
}

// ---- Registries ----

void NavMeshManager::RegisterAgent(NavMeshAgent* agent, int32_t& index)
{
    index = int32_t(m_Agents.size());
    m_Agents.push_back(agent);
    if (HasRegisteredSibling<NavMeshObstacle>(*agent))
        WarnAgentAndObstacle(*agent);
}

void NavMeshManager::UnregisterAgent(int32_t& index)
{
    SwapRemove(m_Agents, index);
}

void NavMeshManager::RegisterObstacle(NavMeshObstacle* obstacle, int32_t& index)
{
    index = int32_t(m_Obstacles.size());
    m_Obstacles.push_back({obstacle, -1, -1});
    if (HasRegisteredSibling<NavMeshAgent>(*obstacle))
        WarnAgentAndObstacle(*obstacle);
}

void NavMeshManager::UnregisterObstacle(int32_t& index)
{
    ObstacleEntry& entry = m_Obstacles[size_t(index)];
    if (entry.carvingHandle != -1 && m_Carving)
        m_Carving->RemoveObstacle(entry.carvingHandle);
    if (entry.crowdHandle != -1 && m_Crowd)
        m_Crowd->RemoveObstacle(entry.crowdHandle);
    const size_t last = m_Obstacles.size() - 1;
    m_Obstacles[size_t(index)] = m_Obstacles[last];
    m_Obstacles[size_t(index)].obstacle->ManagerIndex() = index;
    m_Obstacles.pop_back();
    index = -1;
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLink* link, int32_t& index)
{
    index = int32_t(m_OffMeshLinks.size());
    m_OffMeshLinks.push_back(link);
}

void NavMeshManager::UnregisterOffMeshLink(int32_t& index)
{
    SwapRemove(m_OffMeshLinks, index);
}

// ---- Off-mesh connections of the link components ----

PolyRef NavMeshManager::AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int32_t instanceID,
                                             bool bidirectional, uint8_t area)
{
    if (!m_Mesh)
        return 0;
    OffMeshConnectionParams params;
    params.startPos = start;
    params.endPos = end;
    params.radius = m_Params.walkableRadius;
    params.costOverride = -1.0f;
    params.bidirectional = bidirectional ? 1 : 0;
    // An area past the 32 that exist gives no flags: no filter lets an agent onto it.
    params.flags = area < 32 ? 1u << area : 0u;
    params.area = area;
    params.linkType = 0;
    params.userID = uint32_t(instanceID);
    return m_Mesh->AddOffMeshConnection(params);
}

void NavMeshManager::RemoveOffMeshConnection(PolyRef ref)
{
    if (m_Mesh)
        m_Mesh->RemoveOffMeshConnection(ref);
}

void NavMeshManager::SetOffMeshConnectionCostOverride(PolyRef ref, float cost)
{
    if (m_Mesh)
        m_Mesh->SetOffMeshConnectionCostModifier(ref, cost);
}

void NavMeshManager::SetOffMeshConnectionActive(PolyRef ref, bool active)
{
    if (!m_Mesh)
        return;
    uint32_t flags = 0;
    uint8_t area = 0;
    m_Mesh->GetPolyFlagsAndArea(ref, &flags, &area);
    if (flags != 0 && !active)
        m_Mesh->SetOffMeshConnectionFlags(ref, 0);
    else if (flags == 0 && active)
        m_Mesh->SetOffMeshConnectionFlags(ref, area < 32 ? 1u << area : 0u);
}

bool NavMeshManager::GetOffMeshConnectionEndPoints(PolyRef ref, Vector3f& start, Vector3f& end, float& radius) const
{
    const OffMeshConnection* connection = m_Mesh ? m_Mesh->GetOffMeshConnectionByRef(ref) : nullptr;
    if (!connection)
        return false;
    start = connection->ends[0].pos;
    end = connection->ends[1].pos;
    radius = connection->radius;
    return true;
}

bool NavMeshManager::IsOffMeshConnectionOccupied(PolyRef ref) const
{
    return m_Crowd && m_Crowd->IsOffMeshLinkOccupied(ref);
}

// ---- Per frame ----

void NavMeshManager::UpdateAgents()
{
    if (!m_Query)
        return;
    ApplyCarving();
    UpdateOffMeshLinks();
    UpdateCrowdAndWriteBack(TimeManagerDeltaTime());
}

void NavMeshManager::UpdateOffMeshLinks()
{
    struct Crossing
    {
        NavMeshAgent* agent;
        int32_t linkInstanceID;
    };
    dynamic_array<Crossing> crossings(kMemTempAlloc);
    if (m_Crowd)
        for (NavMeshAgent* agent : m_Agents) {
            if (!agent->IsPlaced())
                continue;
            const PolyRef ref = m_Crowd->GetAgentAnimation(agent->GetCrowdHandle()).polyRef;
            uint32_t userID = 0;
            if (ref != 0 && NavStatusSucceeded(m_Mesh->GetOffMeshConnectionUserID(ref, &userID)) && userID != 0)
                crossings.push_back({agent, int32_t(userID)});
        }
    // By index: a reconnecting link may report, and a report's listener may change the registry.
    for (size_t index = 0; index < m_OffMeshLinks.size(); ++index)
        m_OffMeshLinks[index]->Update();
    for (const Crossing& crossing : crossings) {
        Object* object = LoadObjectByInstanceID(crossing.linkInstanceID);
        if (!object || !IsDerivedFrom(*object, OffMeshLink::kClassID))
            continue;
        const PolyRef connection = static_cast<OffMeshLink*>(object)->GetConnection();
        if (connection != 0 && crossing.agent->IsPlaced())
            m_Crowd->SetAgentOffMeshLinkRef(crossing.agent->GetCrowdHandle(), connection);
    }
}

int NavMeshManager::SplitWriteBackJobs(int agentCount, int* slices)
{
    const int jobs = std::min(agentCount / kAgentsPerWriteBackJob + 1, kMaxWriteBackJobs);
    int remaining = agentCount;
    for (int job = 0; job < jobs; ++job) {
        slices[job] = remaining / (jobs - job);
        remaining -= slices[job];
    }
    return jobs;
}

void NavMeshManager::UpdateCrowdAndWriteBack(float dt)
{
    if (dt == 0.0f || m_Agents.empty())
        return;
    if (m_Crowd)
        m_Crowd->Update(dt);
    const int count = int(m_Agents.size());
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    dynamic_array<int> flags(kMemTempAlloc);
    transforms.resize_initialized(size_t(count), nullptr);
    flags.resize_initialized(size_t(count), 0);
    int slices[kMaxWriteBackJobs];
    const int jobs = SplitWriteBackJobs(count, slices);
    WriteBackJob table[kMaxWriteBackJobs];
    int first = 0;
    for (int job = 0; job < jobs; ++job) {
        table[job] = {m_Agents.data() + first, transforms.data() + first, flags.data() + first, slices[job], dt};
        first += slices[job];
    }
    JobTicket ticket;
    SubmitJobRange(ticket, &RunWriteBackJob, table, unsigned(jobs), nullptr);
    WaitForJobTicket(ticket);
    // The jobs moved the transforms silently; everyone but the agents themselves hears of it now.
    MessageHandler* handler = GetMessageHandler();
    const int message = kOnTransformChanged.messageID;
    if (handler)
        handler->SetHandlerBit(message, NavMeshAgent::kClassID, false);
    for (int index = 0; index < count; ++index)
        if (flags[size_t(index)] != 0 && transforms[size_t(index)])
            transforms[size_t(index)]->SendTransformChanged(flags[size_t(index)]);
    if (handler)
        handler->SetHandlerBit(message, NavMeshAgent::kClassID, true);
}

void NavMeshManager::UpdateObstaclesAndCarving()
{
    UpdateObstacles();
    if (m_Carving) {
        m_Carving->Update(*this);
        m_Carving->Schedule(*this);
    }
}

void NavMeshManager::UpdateObstacles()
{
    const float dt = TimeManagerDeltaTime();
    for (ObstacleEntry& entry : m_Obstacles) {
        entry.obstacle->UpdateState(dt);
        if (m_Carving)
            UpdateCarvingObstacle(entry);
        if (m_Crowd)
            UpdateCrowdObstacle(entry);
    }
}

void NavMeshManager::UpdateCarvingObstacle(ObstacleEntry& entry)
{
    NavMeshObstacle& obstacle = *entry.obstacle;
    if (!obstacle.GetCarving() || obstacle.IsMoving()) {
        if (entry.carvingHandle != -1)
            m_Carving->RemoveObstacle(entry.carvingHandle);
    } else if (entry.carvingHandle == -1) {
        m_Carving->AddObstacle(obstacle, entry.carvingHandle);
    }
}

void NavMeshManager::UpdateCrowdObstacle(ObstacleEntry& entry)
{
    const NavMeshObstacle& obstacle = *entry.obstacle;
    if (obstacle.GetCarving() && !obstacle.IsMoving()) {
        if (entry.crowdHandle != -1)
            m_Crowd->RemoveObstacle(entry.crowdHandle);
        return;
    }
    if (entry.crowdHandle == -1)
        entry.crowdHandle = m_Crowd->AddObstacle();
    if (entry.crowdHandle == -1)
        return;
    Vector3f center;
    Vector3f axes[3];
    obstacle.GetWorldCenterAndAxes(center, axes);
    m_Crowd->SetObstacleTransform(entry.crowdHandle, center, obstacle.GetVelocity());
    const Vector3f extents = obstacle.GetScaledExtents();
    if (obstacle.GetShape() == NavMeshObstacle::kBox)
        m_Crowd->SetObstacleBox(entry.crowdHandle, extents, axes[0], axes[1], axes[2]);
    else
        m_Crowd->SetObstacleCapsule(entry.crowdHandle, extents, axes[0], axes[1], axes[2]);
}

// ---- Settings ----

void NavMeshManager::SetAvoidancePredictionTime(float seconds)
{
    m_AvoidancePredictionTime = seconds > 0.0f ? seconds : 0.0f;
    if (m_Crowd)
        m_Crowd->SetAvoidanceHorizon(m_AvoidancePredictionTime);
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int32_t iterations)
{
    m_PathfindingIterationsPerFrame = iterations > 0 ? iterations : 0;
    if (m_Crowd)
        m_Crowd->SetPathIterationBudget(m_PathfindingIterationsPerFrame);
}

void NavMeshManager::SetAreaCost(int32_t area, float cost)
{
    if (m_Crowd)
        m_Crowd->SetAreaCost(area, cost);
}

// ---- Queries ----

bool NavMeshManager::SamplePosition(NavSurfaceHit& hit, const Vector3f& position, const QueryFilter& filter,
                                    float maxDistance) const
{
    hit = NavSurfaceHit::Empty();
    if (!m_Query)
        return false;
    PolyRef ref = 0;
    Vector3f nearest;
    const Vector3f extents(maxDistance, maxDistance, maxDistance);
    m_Query->FindNearestPoly(position, extents, filter, &ref, &nearest);
    if (ref == 0)
        return false;
    const float distance = Magnitude(nearest - position);
    if (!(distance <= maxDistance))
        return false;
    m_HeightQuery->SnapHeight(nearest);
    hit.position = nearest;
    hit.normal = Vector3f(0, 0, 0);
    hit.distance = distance;
    hit.mask = int32_t(m_Mesh->GetPolyFlags(ref));
    hit.hit = 1;
    return true;
}

bool NavMeshManager::FindNearestOnMesh(const Vector3f& position, const QueryFilter& filter, PolyRef& ref,
                                       Vector3f& nearest) const
{
    ref = 0;
    if (m_Query)
        m_Query->FindNearestPoly(position, m_QueryExtents, filter, &ref, &nearest);
    return ref != 0;
}

bool NavMeshManager::Raycast(NavSurfaceHit& hit, const Vector3f& source, const Vector3f& target,
                             const QueryFilter& filter) const
{
    hit = NavSurfaceHit::Empty();
    PolyRef startRef = 0;
    Vector3f start;
    if (!FindNearestOnMesh(source, filter, startRef, start))
        return false;
    RaycastHit ray;
    if (NavStatusFailed(m_Query->Raycast(startRef, start, target, filter, &ray, nullptr, nullptr, 0)))
        return false;
    const float t = ray.t;
    Vector3f point = target * t + start * (1.0f - t);
    float height;
    if (NavStatusSucceeded(m_Query->GetPolyHeight(ray.lastPolyRef, point, &height)))
        point.y = height;
    m_HeightQuery->SnapHeight(point);
    hit.position = point;
    hit.normal = Vector3f(ray.hitNormalX, 0.0f, ray.hitNormalZ);
    // Measured from where the caller asked, not from the mesh point the ray started at.
    hit.distance = Magnitude(point - source);
    hit.mask = int32_t(m_Mesh->GetPolyFlags(ray.hitPolyRef));
    hit.hit = t < 1.0f ? 1 : 0;
    return t < 1.0f;
}

bool NavMeshManager::FindClosestEdge(NavSurfaceHit& hit, const Vector3f& position, const QueryFilter& filter) const
{
    hit = NavSurfaceHit::Empty();
    PolyRef ref = 0;
    Vector3f nearest;
    if (!FindNearestOnMesh(position, filter, ref, nearest))
        return false;
    uint32_t flags = 0;
    NavSurfaceHit found = NavSurfaceHit::Empty();
    if (NavStatusFailed(
            m_Query->FindDistanceToWall(ref, nearest, filter, &found.distance, &found.position, &found.normal, &flags)))
        return false;
    found.mask = int32_t(flags);
    found.hit = 1;
    hit = found;
    return true;
}

void NavMeshManager::Triangulate(NavMeshTriangulation& triangulation) const
{
    triangulation.areas.clear_dealloc();
    triangulation.indices.clear_dealloc();
    triangulation.vertices.clear_dealloc();
    if (!m_Mesh || !m_Query)
        return;
    for (int slot = 0; slot < m_Mesh->GetTileCapacity(); ++slot) {
        const NavMeshTile* tile = m_Mesh->GetTile(slot);
        if (!tile->header)
            continue;
        const PolyRef base = m_Mesh->GetTileRef(tile);
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const NavMeshPoly& poly = tile->polys[p];
            if (poly.vertCount <= 2)
                continue;
            const PolyRef ref = base | PolyRef(p);
            // Each polygon its own vertices; a vertex named twice in one polygon is added once.
            int32_t mapped[kNavMeshVertsPerPoly];
            for (int k = 0; k < poly.vertCount; ++k) {
                int seen = 0;
                while (seen < k && poly.verts[seen] != poly.verts[k])
                    ++seen;
                if (seen < k) {
                    mapped[k] = mapped[seen];
                    continue;
                }
                Vector3f vertex = GetTileVertex(*tile, poly.verts[k]);
                float height;
                if (NavStatusSucceeded(m_Query->GetPolyHeight(ref, vertex, &height)))
                    vertex.y = height;
                mapped[k] = int32_t(triangulation.vertices.size());
                triangulation.vertices.push_back(vertex);
            }
            for (int k = 2; k < poly.vertCount; ++k) {
                triangulation.indices.push_back(mapped[0]);
                triangulation.indices.push_back(mapped[k - 1]);
                triangulation.indices.push_back(mapped[k]);
                triangulation.areas.push_back(int32_t(poly.area));
            }
        }
    }
}

int NavMeshManager::CalculatePolygonPath(NavMeshPathRecord& path, const Vector3f& source, const Vector3f& target,
                                         const QueryFilter& filter) const
{
    if (!m_Query || !IsFinite(source) || !IsFinite(target))
        return 0;
    PolyRef endRef = 0;
    PolyRef startRef = 0;
    Vector3f endPos;
    Vector3f startPos;
    m_Query->FindNearestPoly(target, m_QueryExtents, filter, &endRef, &endPos);
    if (endRef == 0)
        return 0;
    m_Query->FindNearestPoly(source, m_QueryExtents, filter, &startRef, &startPos);
    if (startRef == 0)
        return 0;
    int count = 0;
    NavStatus status = m_Query->InitSlicedFindPath(startRef, endRef, startPos, endPos, &filter);
    if (!NavStatusFailed(status))
        status = m_Query->UpdateSlicedFindPath(kPathIterations, nullptr);
    if (!NavStatusFailed(status))
        status = m_Query->FinalizeSlicedFindPath(&count);
    const bool found = !NavStatusFailed(status);
    if (found && count > 0) {
        path.polygons.reserve(size_t((count + kPathGranularity - 1) / kPathGranularity * kPathGranularity));
        path.polygons.resize_uninitialized(path.polygons.capacity());
        int copied = 0;
        m_Query->GetPath(path.polygons.data(), &copied, int(path.polygons.size()));
        count = copied;
    } else {
        count = 0;
    }
    path.polygons.resize_uninitialized(size_t(count));
    path.timestamp = int32_t(m_Mesh->GetChangeStamp());
    path.source = startPos;
    path.destination = endPos;
    if (!found || count == 0) {
        path.status = NavMeshPathRecord::kInvalid;
        return 0;
    }
    if (status & StatusPartialResult) {
        Vector3f closest;
        if (NavStatusFailed(m_Query->ClosestPointOnPoly(path.polygons[size_t(count - 1)], endPos, &closest))) {
            path.status = NavMeshPathRecord::kInvalid;
            return 0;
        }
        path.destination = closest;
        path.status = NavMeshPathRecord::kPartial;
        return count;
    }
    path.status = NavMeshPathRecord::kComplete;
    return count;
}

int NavMeshManager::CalculatePathCorners(Vector3f* corners, int capacity, const NavMeshPathRecord& path) const
{
    if (!m_Query || !corners || capacity <= 1 || path.polygons.empty())
        return 0;
    int count = 0;
    const NavStatus status =
        m_Query->FindStraightPath(path.source, path.destination, path.polygons.data(), int(path.polygons.size()),
                                  corners, nullptr, nullptr, &count, capacity);
    return NavStatusFailed(status) ? 0 : count;
}

// ---- The singleton ----

NavMeshManager* GetNavMeshManager()
{
    return g_NavMeshManager;
}

void CreateNavMeshManager()
{
    g_NavMeshManager = NewWithLabel<NavMeshManager>(kMemAI);
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.NavigationPreUpdate = &NavigationPreUpdate;
    hooks.NavigationPostUpdate = &NavigationPostUpdate;
}

void DestroyNavMeshManager()
{
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.NavigationPreUpdate = nullptr;
    hooks.NavigationPostUpdate = nullptr;
    if (g_NavMeshManager)
        DeleteWithLabel(g_NavMeshManager, kMemAI);
    g_NavMeshManager = nullptr;
}
