#pragma once

#include "Runtime/Navigation/NavNodePool.h"
#include "Runtime/Navigation/TiledNavMesh.h"

#include <cstdint>

// Area costs and an include mask over polygon flags. Baked polygons carry 1 << area as flags.
struct QueryFilter
{
    QueryFilter()
    {
        for (float& cost : areaCost)
            cost = 1.0f;
    }
    float areaCost[32];
    uint32_t includeFlags = 0xFFFFFFFFu;

    bool Passes(const TiledNavMesh& mesh, PolyRef ref) const { return (mesh.GetPolyFlags(ref) & includeFlags) != 0; }
};

// What a ray cast over the surface found; cleared at the start of every cast.
struct RaycastHit
{
    float t;
    float hitNormalX;
    float hitNormalZ;
    float pathCost;
    PolyRef lastPolyRef;
    PolyRef hitPolyRef;
};

// Straight-path point flags.
constexpr uint8_t kStraightPathStart = 1;
constexpr uint8_t kStraightPathEnd = 2;
constexpr uint8_t kStraightPathOffMeshConnection = 4;

// Search state over the tiled mesh: nearest polygons, heights, portals, the sliced A* search and the corner path.
// A query owns its pools and open list, borrows the mesh and serves one thread.
class NavMeshQuery
{
public:
    NavMeshQuery();
    ~NavMeshQuery();
    NavMeshQuery(const NavMeshQuery&) = delete;
    NavMeshQuery& operator=(const NavMeshQuery&) = delete;

    NavStatus Init(const TiledNavMesh* mesh, int maxNodes);

    NavStatus FindNearestPoly(const Vector3f& center, const Vector3f& extents, const QueryFilter& filter,
                              PolyRef* nearestRef, Vector3f* nearestPt) const;
    NavStatus ClosestPointOnPolyBoundary(PolyRef ref, const Vector3f& pos, Vector3f* closest) const;
    NavStatus ClosestPointOnPoly(PolyRef ref, const Vector3f& pos, Vector3f* closest) const;
    NavStatus GetPolyHeight(PolyRef ref, const Vector3f& pos, float* height) const;
    NavStatus GetPortalPoints(PolyRef from, PolyRef to, Vector3f* left, Vector3f* right) const;

    NavStatus InitSlicedFindPath(PolyRef startRef, PolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                                 const QueryFilter* filter);
    NavStatus UpdateSlicedFindPath(int maxIter, int* doneIters);
    NavStatus FinalizeSlicedFindPath(int* pathCount);
    NavStatus FinalizeSlicedFindPathPartial(const PolyRef* existing, int existingCount, int* pathCount);
    NavStatus GetPath(PolyRef* path, int* pathCount, int maxPath);

    NavStatus FindStraightPath(const Vector3f& startPos, const Vector3f& endPos, const PolyRef* path, int pathSize,
                               Vector3f* straightPath, uint8_t* straightPathFlags, PolyRef* straightPathRefs,
                               int* straightPathCount, int maxStraightPath) const;

    // Local walks over the surface.
    NavStatus Raycast(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const QueryFilter& filter,
                      RaycastHit* hit, PolyRef* path, int* pathCount, int maxPath) const;
    NavStatus MoveAlongSurface(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                               const QueryFilter& filter, Vector3f* resultPos, PolyRef* visited, int* visitedCount,
                               int maxVisited) const;
    NavStatus FindLocalNeighbourhood(PolyRef startRef, const Vector3f& centerPos, float radius,
                                     const QueryFilter& filter, PolyRef* resultRef, PolyRef* resultParent,
                                     int* resultCount, int maxResult) const;
    NavStatus GetPolyWallSegments(PolyRef ref, const QueryFilter& filter, Vector3f* segments, PolyRef* segmentRefs,
                                  int* segmentCount, int maxSegments) const;
    NavStatus FindDistanceToWall(PolyRef startRef, const Vector3f& centerPos, const QueryFilter& filter,
                                 float* hitDist, Vector3f* hitPos, Vector3f* hitNormal, uint32_t* hitFlags) const;

    const TiledNavMesh* GetMesh() const { return m_Mesh; }
    const NodePool* GetNodePool() const { return m_NodePool; }
    NodePool* GetTinyNodePool() const { return m_TinyNodePool; }

private:
    float CostFactor(PolyRef ref, const QueryFilter& filter) const;
    void ClearSearchState();
    int ReverseChain(NavNode* last);

    const TiledNavMesh* m_Mesh = nullptr;

    NavStatus m_Status = 0;
    NavNode* m_LastBestNode = nullptr;
    NavNode* m_PathHead = nullptr;
    float m_LastBestNodeCost = 0.0f;
    PolyRef m_StartRef = 0;
    PolyRef m_EndRef = 0;
    Vector3f m_StartPos;
    Vector3f m_EndPos;
    const QueryFilter* m_Filter = nullptr;

    NodePool* m_TinyNodePool = nullptr;
    NodePool* m_NodePool = nullptr;
    NodeQueue* m_OpenList = nullptr;
};

// Refuses 65535 nodes or more (chains end at 0xFFFF) and negative counts. A query of 0 nodes has no A* storage
// and fails every search with StatusFailure | StatusInvalidParam.
NavMeshQuery* CreateNavMeshQuery(const TiledNavMesh* mesh, int maxNodes);
void DestroyNavMeshQuery(NavMeshQuery* query);
