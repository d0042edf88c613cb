#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstdint>

class NavMeshQuery;
class TiledNavMesh;
struct QueryFilter;

// The part of an agent's path still ahead of it: its position on the mesh, its target and the polygons between
// them, first under the agent and last under the target. It follows the agent, shortens itself, steps over
// off-mesh links and knows whether the mesh's off-mesh connections changed since its path was found.
class PathCorridor
{
public:
    enum Flags : uint8_t
    {
        kValid = 1,
        kPartial = 2,
    };

    PathCorridor() = default;
    ~PathCorridor();
    PathCorridor(const PathCorridor&) = delete;
    PathCorridor& operator=(const PathCorridor&) = delete;

    // The capacity is also the growth step of the buffer.
    bool Init(const TiledNavMesh* mesh, int capacity);
    void Release();

    // A nonzero polygon becomes the whole corridor, at pos; the null one keeps pos and target and clears Valid.
    void Reset(PolyRef ref, const Vector3f& pos);
    void ResetToNone();
    void SnapToTarget();
    void SetValid(bool valid);
    // The stamp of "current" is the mesh's change stamp; 0 marks the corridor stale.
    void SetStampCurrent(bool invalidate);
    // The stamp a path search recorded when it started (0 when it ran out of nodes).
    void SetStamp(uint32_t stamp) { m_Stamp = stamp; }
    // Only the position: a path computed from elsewhere starts where it was asked from.
    void SetPos(const Vector3f& pos) { m_Pos = pos; }
    bool IsStale() const;
    // Takes the new target only when the corridor already ends on ref and is not stale.
    bool TrySetTarget(PolyRef ref, const Vector3f& pos);
    // count >= 1. When the buffer cannot grow it keeps its capacity and takes the first polygons that fit.
    void SetCorridor(const Vector3f& target, const NavMeshQuery& query, const PolyRef* polygons, int count,
                     bool partial);

    // Steering corners ahead of pos (flags: kStraightPath*); corners practically at pos are dropped unless they
    // enter an off-mesh connection, which ends the list.
    NavStatus FindCorners(const NavMeshQuery& query, Vector3f* corners, uint8_t* cornerFlags, PolyRef* cornerPolys,
                          int* cornerCount, int maxCorners) const;
    void OptimizePathVisibility(const Vector3f& next, const NavMeshQuery& query, const QueryFilter& filter);
    bool OptimizePathTopology(NavMeshQuery& query, const QueryFilter& filter);
    bool MoveOverOffMeshConnection(PolyRef link, const NavMeshQuery& query, Vector3f& start, Vector3f& end);
    void MovePosition(const Vector3f& newPosition, const NavMeshQuery& query, const QueryFilter& filter);

    const Vector3f& GetPos() const { return m_Pos; }
    const Vector3f& GetTarget() const { return m_Target; }
    const PolyRef* GetPath() const { return m_Path; }
    int GetPathCount() const { return m_PathCount; }
    int GetMaxPath() const { return m_MaxPath; }
    PolyRef GetFirstPoly() const { return m_PathCount > 0 ? m_Path[0] : 0; }
    PolyRef GetLastPoly() const { return m_PathCount > 0 ? m_Path[m_PathCount - 1] : 0; }
    bool IsValid() const { return (m_Flags & kValid) != 0; }
    bool IsPartial() const { return (m_Flags & kPartial) != 0; }
    uint32_t GetStamp() const { return m_Stamp; }

private:
    uint32_t MeshStamp() const;
    bool Reserve(int count);

    Vector3f m_Pos;
    Vector3f m_Target;
    const TiledNavMesh* m_Mesh = nullptr;
    PolyRef* m_Path = nullptr;
    int32_t m_PathCount = 0;
    int32_t m_MaxPath = 0;
    int32_t m_Granularity = 0;
    uint8_t m_Flags = 0;
    uint32_t m_Stamp = 0;
};

// The corridor's merges, each returning the new count (at most maxPath). Moved: the polygons visited while moving,
// in travel order, replace the corridor's start (newest first). Shortcut: the polygons of a ray or a search from
// the corridor's first polygon replace its start. Both leave the corridor unchanged when it shares no polygon with
// them; the shortcut also when they share only their first.
int MergeCorridorMoved(PolyRef* path, int count, int maxPath, const PolyRef* visited, int visitedCount);
int MergeCorridorShortcut(PolyRef* path, int count, int maxPath, const PolyRef* visited, int visitedCount);
