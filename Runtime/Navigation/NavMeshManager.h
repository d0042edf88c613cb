#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstdint>
#include <map>

class CrowdManager;
class HeightQuery;
class NavMeshCarving;
struct CarveTileBounds;
class NavMeshAgent;
class NavMeshData;
class NavMeshObstacle;
class NavMeshQuery;
class OffMeshLink;
class TiledNavMesh;
class Transform;
struct NavMeshTileData;
struct QueryFilter;

// What the navigation queries give scripts.
struct NavSurfaceHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int32_t mask;
    int32_t hit;

    // Written by every query that fails.
    static NavSurfaceHit Empty();
};

// The native record behind a script's path object.
struct NavMeshPathRecord
{
    enum Status : int32_t
    {
        kComplete = 0,
        kPartial = 1,
        kInvalid = 2,
    };

    int32_t timestamp = 0;
    int32_t status = kInvalid;
    dynamic_array<PolyRef> polygons{kMemDynamicArray};
    Vector3f source;
    Vector3f destination;

    static NavMeshPathRecord* Create();
    static void Destroy(NavMeshPathRecord* record);
    void Clear() { polygons.resize_uninitialized(0); }
};

// The whole loaded mesh as triangles: each polygon a fan over vertices of its own, and each triangle's area.
struct NavMeshTriangulation
{
    dynamic_array<int32_t> areas{kMemDynamicArray};
    dynamic_array<int32_t> indices{kMemDynamicArray};
    dynamic_array<Vector3f> vertices{kMemDynamicArray};
};

// Owns the navigation state of the running game: the mesh of every loaded navigation data set, its queries, the
// height query and the crowd; loads and unloads data sets as surfaces and runs the two per-frame slots.
class NavMeshManager
{
public:
    static constexpr int kMaxWriteBackJobs = 16;

    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // Data loading: the new surface ID, or 0.
    int32_t LoadData(NavMeshData& data);
    void UnloadData(const NavMeshData& data);
    void AddSceneData(int32_t sceneHandle, NavMeshData* data);
    void OnSceneUnloading(int32_t sceneHandle);
    void RemoveSurface(int32_t surfaceID);
    void Cleanup();

    // Components: registration writes the position into the component's index; unregistration swap-removes and
    // writes the moved component's new index.
    void RegisterAgent(NavMeshAgent* agent, int32_t& index);
    void UnregisterAgent(int32_t& index);
    int GetAgentCount() const { return int(m_Agents.size()); }
    NavMeshAgent* GetAgent(int index) const { return m_Agents[size_t(index)]; }
    void RegisterObstacle(NavMeshObstacle* obstacle, int32_t& index);
    void UnregisterObstacle(int32_t& index);
    int GetObstacleCount() const { return int(m_Obstacles.size()); }
    // The crowd's handle of a registered obstacle; -1 while it is no crowd obstacle.
    int GetObstacleCrowdHandle(int index) const { return m_Obstacles[size_t(index)].crowdHandle; }
    void RegisterOffMeshLink(OffMeshLink* link, int32_t& index);
    void UnregisterOffMeshLink(int32_t& index);
    int GetOffMeshLinkCount() const { return int(m_OffMeshLinks.size()); }

    // Off-mesh connections of the link components; each does nothing, or answers 0 or false, without a mesh.
    PolyRef AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int32_t instanceID, bool bidirectional,
                                 uint8_t area);
    void RemoveOffMeshConnection(PolyRef ref);
    void SetOffMeshConnectionCostOverride(PolyRef ref, float cost);
    void SetOffMeshConnectionActive(PolyRef ref, bool active);
    bool GetOffMeshConnectionEndPoints(PolyRef ref, Vector3f& start, Vector3f& end, float& radius) const;
    bool IsOffMeshConnectionOccupied(PolyRef ref) const;

    // Per frame.
    void UpdateAgents();
    void UpdateObstaclesAndCarving();
    void UpdateObstacles();
    void UpdateCrowdAndWriteBack(float dt);
    // Slice sizes of the write-back jobs for n agents.
    static int SplitWriteBackJobs(int agentCount, int* slices);

    // Settings.
    void SetAvoidancePredictionTime(float seconds);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetPathfindingIterationsPerFrame(int32_t iterations);
    int32_t GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    void SetAreaCost(int32_t area, float cost);

    // Scene queries; each fails softly while no mesh is loaded.
    bool SamplePosition(NavSurfaceHit& hit, const Vector3f& position, const QueryFilter& filter,
                        float maxDistance) const;
    // True when the ray stopped before the target; the hit is filled either way once the ray could start.
    bool Raycast(NavSurfaceHit& hit, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const;
    bool FindClosestEdge(NavSurfaceHit& hit, const Vector3f& position, const QueryFilter& filter) const;
    void Triangulate(NavMeshTriangulation& triangulation) const;
    int CalculatePolygonPath(NavMeshPathRecord& path, const Vector3f& source, const Vector3f& target,
                             const QueryFilter& filter) const;
    int CalculatePathCorners(Vector3f* corners, int capacity, const NavMeshPathRecord& path) const;

    // Carving's view of the baked tiles, and its changes to the mesh.
    const NavMeshTileData* FindBakedTile(int32_t surfaceID, int32_t x, int32_t y) const;
    void CollectBakedTileBounds(dynamic_array<CarveTileBounds>& tiles) const;
    void RemoveTileAt(int32_t surfaceID, int32_t x, int32_t y);
    // The mesh owns the blob from here on; a refused blob is freed at once.
    void AddCarvedTile(uint8_t* data, int32_t size, int32_t surfaceID);
    void RestoreBakedTile(int32_t surfaceID, int32_t x, int32_t y);
    NavMeshCarving* GetCarving() const { return m_Carving; }
    // The carving manager's handle of a registered obstacle; -1 while it is not carved.
    int GetObstacleCarvingHandle(int index) const { return m_Obstacles[size_t(index)].carvingHandle; }

    const TiledNavMesh* GetMesh() const { return m_Mesh; }
    NavMeshQuery* GetQuery() const { return m_Query; }
    HeightQuery* GetHeightQuery() const { return m_HeightQuery; }
    CrowdManager* GetCrowd() const { return m_Crowd; }
    const NavMeshParams& GetBakeParams() const { return m_Params; }
    const Vector3f& GetQueryExtents() const { return m_QueryExtents; }
    int GetSurfaceCount() const { return int(m_Surfaces.size()); }
    // The instance IDs of the surfaces' data, in surface-ID order.
    dynamic_array<int> GetSurfaceDataInstanceIDs() const;
    bool HasSurface(int32_t surfaceID) const { return m_Surfaces.count(surfaceID) != 0; }
    // The connections made for the data's automatic off-mesh links; null for no such surface.
    const dynamic_array<PolyRef>* GetSurfaceOffMeshLinks(int32_t surfaceID) const;
    int GetSceneReferenceCount() const { return int(m_SceneReferences.size()); }

private:
    struct TileLocation
    {
        int32_t x;
        int32_t y;
    };
    struct SurfaceRecord
    {
        NavMeshData* data = nullptr;
        dynamic_array<TileLocation> tiles{kMemDynamicArray};
        dynamic_array<PolyRef> offMeshLinks{kMemDynamicArray};
    };
    struct ObstacleEntry
    {
        NavMeshObstacle* obstacle;
        int32_t carvingHandle;
        int32_t crowdHandle;
    };
    struct SceneReference
    {
        int32_t sceneHandle;
        NavMeshData* data;
    };

    void InitializeNavMesh(NavMeshData& data);
    // The nearest polygon within the query extents; false without a mesh or when none is near.
    bool FindNearestOnMesh(const Vector3f& position, const QueryFilter& filter, PolyRef& ref, Vector3f& nearest) const;
    bool CreateCrowd(float maxAgentRadius);
    int32_t LoadTiles(NavMeshData& data);
    void RemoveSurfaceTiles(int32_t surfaceID, const SurfaceRecord& record);
    void CreateCarving();
    // Pending carving results land before anything reads or changes the surface table.
    void ApplyCarving();
    void UpdateCarvingObstacle(ObstacleEntry& entry);
    // Step 3 to 5 of the agents' slot: links re-made by their update are handed again to the agents crossing them.
    void UpdateOffMeshLinks();
    void UpdateCrowdObstacle(ObstacleEntry& entry);

    NavMeshParams m_Params;
    Vector3f m_QueryExtents;
    float m_AvoidancePredictionTime = 2.0f;
    int32_t m_PathfindingIterationsPerFrame = 100;
    dynamic_array<NavMeshAgent*> m_Agents{kMemAI};
    dynamic_array<ObstacleEntry> m_Obstacles{kMemAI};
    dynamic_array<OffMeshLink*> m_OffMeshLinks{kMemAI};
    CrowdManager* m_Crowd = nullptr;
    NavMeshCarving* m_Carving = nullptr;
    TiledNavMesh* m_Mesh = nullptr;
    NavMeshQuery* m_Query = nullptr;
    HeightQuery* m_HeightQuery = nullptr;
    int32_t m_NextSurfaceID = 0;
    std::map<int32_t, SurfaceRecord> m_Surfaces;
    dynamic_array<SceneReference> m_SceneReferences{kMemDynamicArray};
};

NavMeshManager* GetNavMeshManager();
// The navigation module's start and end: the singleton and its two player-loop slots.
void CreateNavMeshManager();
void DestroyNavMeshManager();
