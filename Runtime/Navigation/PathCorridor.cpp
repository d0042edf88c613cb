#include "Runtime/Navigation/PathCorridor.h"

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshQuery.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr float kCornerDropDistanceSqr = 0.01f * 0.01f;
constexpr int kMaxVisibilityPolys = 32;
constexpr int kMaxTopologyIterations = 8;
constexpr int kMaxTopologyPolys = 8;
constexpr int kMaxMovePolys = 16;

// The last corridor polygon found among the polygons, and the first place it has there; false when none is.
bool FindFurthestShared(const PolyRef* path, int count, const PolyRef* visited, int visitedCount, int& pathIndex,
                        int& visitedIndex)
{
    for (int i = count - 1; i >= 0; --i) {
        for (int j = 0; j < visitedCount; ++j) {
            if (path[i] == visited[j]) {
                pathIndex = i;
                visitedIndex = j;
                return true;
            }
        }
    }
    return false;
}

// Keeps path[from..count) after a new head of headCount polygons, cut to maxPath; returns the new count.
int ShiftTail(PolyRef* path, int count, int maxPath, int from, int headCount)
{
    const int tail = std::max(0, std::min(count - from, maxPath - headCount));
    if (tail > 0)
        std::memmove(path + headCount, path + from, sizeof(PolyRef) * size_t(tail));
    return headCount + tail;
}
} // namespace

int MergeCorridorMoved(PolyRef* path, int count, int maxPath, const PolyRef* visited, int visitedCount)
{
    int furthestPath, furthestVisited;
    if (!FindFurthestShared(path, count, visited, visitedCount, furthestPath, furthestVisited))
        return count;
    const int head = std::min(visitedCount - furthestVisited, maxPath);
    const int total = ShiftTail(path, count, maxPath, furthestPath + 1, head);
    for (int i = 0; i < head; ++i)
        path[i] = visited[visitedCount - 1 - i];
    return total;
}

int MergeCorridorShortcut(PolyRef* path, int count, int maxPath, const PolyRef* visited, int visitedCount)
{
    int furthestPath, furthestVisited;
    if (!FindFurthestShared(path, count, visited, visitedCount, furthestPath, furthestVisited) || furthestVisited == 0)
        return count;
    const int head = std::min(furthestVisited, maxPath);
    const int total = ShiftTail(path, count, maxPath, furthestPath, head);
    std::copy(visited, visited + head, path);
    return total;
}

PathCorridor::~PathCorridor()
{
    Release();
}

bool PathCorridor::Init(const TiledNavMesh* mesh, int capacity)
{
    Release();
    m_Mesh = mesh;
    if (capacity > 0) {
        m_Path = static_cast<PolyRef*>(NavAlloc(sizeof(PolyRef) * size_t(capacity)));
        if (!m_Path)
            return false;
    }
    m_Granularity = m_MaxPath = std::max(capacity, 0);
    m_PathCount = 0;
    m_Flags = kValid;
    m_Stamp = MeshStamp();
    return true;
}

void PathCorridor::Release()
{
    NavFree(m_Path);
    m_Path = nullptr;
    m_PathCount = 0;
    m_MaxPath = 0;
}

uint32_t PathCorridor::MeshStamp() const
{
    return m_Mesh ? m_Mesh->GetChangeStamp() : 0;
}

void PathCorridor::Reset(PolyRef ref, const Vector3f& pos)
{
    if (m_MaxPath < 1)
        return;
    m_Path[0] = ref;
    m_PathCount = 1;
    if (ref) {
        m_Pos = pos;
        m_Target = pos;
        m_Flags = kValid;
    } else {
        m_Flags = 0;
    }
    m_Stamp = MeshStamp();
}

void PathCorridor::ResetToNone()
{
    if (m_MaxPath < 1)
        return;
    m_Path[0] = 0;
    m_PathCount = 1;
    m_Flags = 0;
    m_Stamp = MeshStamp();
}

void PathCorridor::SnapToTarget()
{
    m_Pos = m_Target;
    if (m_PathCount > 1) {
        m_Path[0] = m_Path[m_PathCount - 1];
        m_PathCount = 1;
    }
}

void PathCorridor::SetValid(bool valid)
{
    m_Flags = valid ? (m_Flags | kValid) : (m_Flags & ~kValid);
}

void PathCorridor::SetStampCurrent(bool invalidate)
{
    m_Stamp = invalidate ? 0 : MeshStamp();
}

bool PathCorridor::IsStale() const
{
    return m_Stamp == 0 || m_Stamp != MeshStamp();
}

bool PathCorridor::TrySetTarget(PolyRef ref, const Vector3f& pos)
{
    if (GetLastPoly() != ref || IsStale())
        return false;
    m_Target = pos;
    return true;
}

bool PathCorridor::Reserve(int count)
{
    if (count <= m_MaxPath)
        return true;
    if (m_Granularity <= 0)
        return false;
    const int64_t steps = (int64_t(count) + m_Granularity - 1) / m_Granularity;
    const int64_t capacity = steps * m_Granularity;
    if (capacity > std::numeric_limits<int32_t>::max() ||
        uint64_t(capacity) > std::numeric_limits<size_t>::max() / sizeof(PolyRef))
        return false;
    auto* grown = static_cast<PolyRef*>(NavRealloc(m_Path, sizeof(PolyRef) * size_t(capacity)));
    if (!grown)
        return false;
    m_Path = grown;
    m_MaxPath = int32_t(capacity);
    return true;
}

void PathCorridor::SetCorridor(const Vector3f& target, const NavMeshQuery& query, const PolyRef* polygons, int count,
                               bool partial)
{
    Reserve(count);
    const int kept = std::min(std::max(count, 0), m_MaxPath);
    if (kept > 0)
        std::copy(polygons, polygons + kept, m_Path);
    m_PathCount = kept;
    m_Flags = kept > 0 ? uint8_t(kValid | (partial ? kPartial : 0)) : 0;
    m_Target = target;
    float height;
    if (kept > 0 && NavStatusSucceeded(query.GetPolyHeight(m_Path[kept - 1], target, &height)))
        m_Target.y = height;
}

NavStatus PathCorridor::FindCorners(const NavMeshQuery& query, Vector3f* corners, uint8_t* cornerFlags,
                                    PolyRef* cornerPolys, int* cornerCount, int maxCorners) const
{
    int count = 0;
    *cornerCount = 0;
    const NavStatus status = query.FindStraightPath(m_Pos, m_Target, m_Path, m_PathCount, corners, cornerFlags,
                                                    cornerPolys, &count, maxCorners);
    if (NavStatusFailed(status))
        return status;
    if (count == 0)
        return StatusSuccess;

    int first = 0;
    while (first < count && !(cornerFlags[first] & kStraightPathOffMeshConnection)) {
        const float dx = corners[first].x - m_Pos.x;
        const float dz = corners[first].z - m_Pos.z;
        if (dx * dx + dz * dz > kCornerDropDistanceSqr)
            break;
        ++first;
    }
    int kept = 0;
    for (int i = first; i < count; ++i) {
        corners[kept] = corners[i];
        cornerFlags[kept] = cornerFlags[i];
        cornerPolys[kept] = cornerPolys[i];
        ++kept;
        if (cornerFlags[i] & kStraightPathOffMeshConnection)
            break;
    }
    *cornerCount = kept;
    return StatusSuccess | (status & StatusPartialResult);
}

void PathCorridor::OptimizePathVisibility(const Vector3f& next, const NavMeshQuery& query, const QueryFilter& filter)
{
    if (m_PathCount < 1)
        return;
    PolyRef visited[kMaxVisibilityPolys];
    int visitedCount = 0;
    RaycastHit hit;
    query.Raycast(m_Path[0], m_Pos, next, filter, &hit, visited, &visitedCount, kMaxVisibilityPolys);
    if (visitedCount > 1 && hit.t > 0.99f)
        m_PathCount = MergeCorridorShortcut(m_Path, m_PathCount, m_MaxPath, visited, visitedCount);
}

bool PathCorridor::OptimizePathTopology(NavMeshQuery& query, const QueryFilter& filter)
{
    if (m_PathCount < 3)
        return false;
    PolyRef result[kMaxTopologyPolys];
    int resultCount = 0;
    query.InitSlicedFindPath(m_Path[0], m_Path[m_PathCount - 1], m_Pos, m_Target, &filter);
    int done = 0;
    const NavStatus status = query.UpdateSlicedFindPath(kMaxTopologyIterations, &done);
    if (!NavStatusSucceeded(status))
        return false;
    int found = 0;
    query.FinalizeSlicedFindPathPartial(m_Path, m_PathCount, &found);
    query.GetPath(result, &resultCount, kMaxTopologyPolys);
    if (resultCount < 1)
        return false;
    m_PathCount = MergeCorridorShortcut(m_Path, m_PathCount, m_MaxPath, result, resultCount);
    return true;
}

bool PathCorridor::MoveOverOffMeshConnection(PolyRef link, const NavMeshQuery& query, Vector3f& start, Vector3f& end)
{
    PolyRef previous = 0;
    int index = 0;
    while (index < m_PathCount && m_Path[index] != link) {
        previous = m_Path[index];
        ++index;
    }
    if (index == m_PathCount || (index >= 1 && index == m_PathCount - 1))
        return false;
    if (index >= 1) {
        std::memmove(m_Path, m_Path + index + 1, sizeof(PolyRef) * size_t(m_PathCount - index - 1));
        m_PathCount -= index + 1;
    }
    if (NavStatusFailed(query.GetMesh()->GetOffMeshConnectionEndPoints(previous, link, &start, &end)))
        return false;
    m_Pos = end;
    return true;
}

void PathCorridor::MovePosition(const Vector3f& newPosition, const NavMeshQuery& query, const QueryFilter& filter)
{
    const float dx = newPosition.x - m_Pos.x;
    const float dz = newPosition.z - m_Pos.z;
    if (dx * dx + dz * dz == 0.0f || m_PathCount < 1)
        return;
    PolyRef visited[kMaxMovePolys];
    int visitedCount = 0;
    Vector3f reached;
    const NavStatus status =
        query.MoveAlongSurface(m_Path[0], m_Pos, newPosition, filter, &reached, visited, &visitedCount, kMaxMovePolys);
    if (NavStatusFailed(status)) {
        SetValid(false);
        return;
    }
    m_PathCount = MergeCorridorMoved(m_Path, m_PathCount, m_MaxPath, visited, visitedCount);
    float height = m_Pos.y;
    query.GetPolyHeight(m_Path[0], reached, &height);
    m_Pos = Vector3f(reached.x, height, reached.z);
}
