#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cmath>

namespace {

constexpr float kSurfaceFloatMax = 3.4028235e38f;
// Breadth-first walks keep at most this many nodes waiting.
constexpr int kSurfaceStackSize = 48;
constexpr int kNeighboursPerEdge = 4;

// The walks' fixed stack; entries are taken from the front.
struct NodeStack
{
    NavNode* entries[kSurfaceStackSize];
    int count = 0;

    void Push(NavNode* node)
    {
        if (count < kSurfaceStackSize)
            entries[count++] = node;
    }
    NavNode* TakeFirst()
    {
        NavNode* first = entries[0];
        for (int i = 1; i < count; ++i)
            entries[i - 1] = entries[i];
        count--;
        return first;
    }
};

Vector3f LerpPoint(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

// The ray's crossing point lies within the part of a border edge that a link covers.
bool CrossingWithinLink(const NavLink& link, const Vector3f& va, const Vector3f& vb, const Vector3f& crossing)
{
    const float s = 1.0f / 255.0f;
    const bool alongZ = link.side == 0 || link.side == 4;
    const bool alongX = link.side == 2 || link.side == 6;
    if (!alongZ && !alongX)
        return false;
    const float a = alongZ ? va.z : va.x;
    const float b = alongZ ? vb.z : vb.x;
    float lmin = a + (b - a) * (float(link.bmin) * s);
    float lmax = a + (b - a) * (float(link.bmax) * s);
    if (lmin > lmax) {
        const float swap = lmin;
        lmin = lmax;
        lmax = swap;
    }
    const float c = alongZ ? crossing.z : crossing.x;
    return c >= lmin && c <= lmax;
}

} // namespace

NavStatus NavMeshQuery::Raycast(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                const QueryFilter& filter, RaycastHit* hit, PolyRef* path, int* pathCount,
                                int maxPath) const
{
    *hit = RaycastHit{0.0f, 0.0f, 0.0f, 0.0f, 0, 0};
    if (pathCount)
        *pathCount = 0;
    if (!m_Mesh->IsValidPolyRef(startRef))
        return StatusFailure | StatusInvalidParam;
    NavStatus status = StatusSuccess;
    float lastT = 0.0f;
    float costSum = 0.0f;
    int n = 0;
    PolyRef cur = startRef;
    hit->lastPolyRef = startRef;
    Vector3f verts[kNavMeshVertsPerPoly];
    // Each polygon is left through a farther edge than it was entered by, so the walk ends; the bound only
    // guards against links that lead back.
    for (int steps = 0; steps <= 65536; ++steps) {
        const NavMeshTile* tile = nullptr;
        const NavMeshPoly* poly = nullptr;
        const int nv = m_Mesh->GetPolyGeometry(cur, verts, nullptr, 0);
        if (nv == 0 || m_Mesh->GetTileAndPolyByRef(cur, &tile, &poly) != StatusSuccess)
            break;
        float tmin = 0.0f, tmax = 0.0f;
        int segMin = -1, segMax = -1;
        if (!IntersectSegmentPoly2D(startPos, endPos, verts, nv, tmin, tmax, segMin, segMax)) {
            if (segMax != -1) {
                hit->hitPolyRef = cur;
                break;
            }
        }
        if (tmax > lastT) {
            costSum += CostFactor(cur, filter) * (tmax - lastT);
            lastT = tmax;
        }
        hit->lastPolyRef = cur;
        if (n < maxPath && path)
            path[n++] = cur;
        else
            status |= StatusBufferTooSmall;
        if (segMax == -1) {
            lastT = 1.0f;
            hit->hitPolyRef = cur;
            break;
        }

        const Vector3f va = verts[segMax];
        const Vector3f vb = verts[(segMax + 1) % nv];
        const NavLink* taken = nullptr;
        for (const NavLink* link = m_Mesh->GetFirstLink(cur); link; link = m_Mesh->GetLink(link->next)) {
            if (DecodePolyKind(link->ref) == kPolyRefOffMesh || link->edge != segMax)
                continue;
            if (link->side == kNavLinkInternal || (link->bmin == 0 && link->bmax == 255) ||
                CrossingWithinLink(*link, va, vb, LerpPoint(startPos, endPos, tmax))) {
                taken = link;
                break;
            }
        }
        if (taken && taken->ref != 0 && filter.Passes(*m_Mesh, taken->ref)) {
            cur = taken->ref;
            continue;
        }
        hit->hitPolyRef = taken ? taken->ref : 0;
        const float dx = vb.x - va.x;
        const float dz = vb.z - va.z;
        const float lengthSqr = dx * dx + dz * dz;
        if (lengthSqr > 0.0f) {
            const float length = std::sqrt(lengthSqr);
            hit->hitNormalX = dz / length;
            hit->hitNormalZ = -dx / length;
        }
        break;
    }
    hit->t = lastT;
    hit->pathCost = Magnitude(endPos - startPos) * costSum;
    if (pathCount)
        *pathCount = n;
    return status;
}

NavStatus NavMeshQuery::MoveAlongSurface(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                         const QueryFilter& filter, Vector3f* resultPos, PolyRef* visited,
                                         int* visitedCount, int maxVisited) const
{
    *visitedCount = 0;
    if (!m_Mesh->IsValidPolyRef(startRef))
        return StatusFailure | StatusInvalidParam;
    if (!filter.Passes(*m_Mesh, startRef))
        return StatusFailure;
    NavStatus status = StatusSuccess;
    NodePool& pool = *m_TinyNodePool;
    pool.Clear();
    NavNode* start = pool.GetNode(startRef);
    start->flags = kNavNodeClosed;
    NodeStack stack;
    stack.Push(start);

    Vector3f bestPos = startPos;
    float bestDist = kSurfaceFloatMax;
    NavNode* bestNode = nullptr;
    const Vector3f searchPos = LerpPoint(startPos, endPos, 0.5f);
    const float radius = Magnitude(endPos - startPos) * 0.5f + 0.001f;
    const float radiusSqr = radius * radius;

    Vector3f verts[kNavMeshVertsPerPoly];
    PolyRef neis[kNavMeshVertsPerPoly * kNeighboursPerEdge];
    while (stack.count > 0) {
        NavNode* cur = stack.TakeFirst();
        const int nv = m_Mesh->GetPolyGeometry(cur->id, verts, neis, kNeighboursPerEdge);
        if (nv == 0)
            continue;
        if (PointInConvexPoly(endPos, verts, nv)) {
            bestNode = cur;
            bestPos = endPos;
            break;
        }
        for (int i = 0, j = nv - 1; i < nv; j = i++) {
            int counted = 0;
            const PolyRef* edgeNeis = &neis[j * kNeighboursPerEdge];
            float t = 0.0f;
            const bool withinCircle = DistancePtSegSqr2D(searchPos, verts[j], verts[i], t) <= radiusSqr;
            for (int k = 0; k < kNeighboursPerEdge && edgeNeis[k] != 0; ++k) {
                NavNode* neighbour = pool.GetNode(edgeNeis[k]);
                if (!neighbour || (neighbour->flags & kNavNodeClosed) || !filter.Passes(*m_Mesh, edgeNeis[k]) ||
                    !withinCircle)
                    continue;
                counted++;
                neighbour->flags |= kNavNodeClosed;
                SetNavNodeParent(*neighbour, pool.GetNodeIndex(cur));
                stack.Push(neighbour);
            }
            if (counted == 0) {
                float tseg = 0.0f;
                const float distSqr = DistancePtSegSqr2D(endPos, verts[j], verts[i], tseg);
                if (distSqr < bestDist) {
                    bestDist = distSqr;
                    bestPos = LerpPoint(verts[j], verts[i], tseg);
                    bestNode = cur;
                }
            }
        }
    }

    if (bestNode) {
        // The parent chain runs back to the start; reverse it so the list starts there.
        NavNode* previous = nullptr;
        NavNode* node = bestNode;
        for (int guard = 0; node && guard <= pool.GetNodeCount(); ++guard) {
            NavNode* next = pool.GetNodeAtIndex(NavNodeParent(*node));
            SetNavNodeParent(*node, pool.GetNodeIndex(previous));
            previous = node;
            node = next;
        }
        int n = 0;
        for (node = previous; node && n <= pool.GetNodeCount(); node = pool.GetNodeAtIndex(NavNodeParent(*node))) {
            if (n >= maxVisited) {
                status |= StatusBufferTooSmall;
                break;
            }
            visited[n++] = node->id;
        }
        *visitedCount = n;
    }
    *resultPos = bestPos;
    return status;
}

NavStatus NavMeshQuery::FindLocalNeighbourhood(PolyRef startRef, const Vector3f& centerPos, float radius,
                                               const QueryFilter& filter, PolyRef* resultRef, PolyRef* resultParent,
                                               int* resultCount, int maxResult) const
{
    *resultCount = 0;
    if (!m_Mesh->IsValidPolyRef(startRef))
        return StatusFailure | StatusInvalidParam;
    NodePool& pool = *m_TinyNodePool;
    pool.Clear();
    NavNode* start = pool.GetNode(startRef);
    start->flags = kNavNodeClosed;
    NodeStack stack;
    stack.Push(start);
    NavStatus status = StatusSuccess;
    int n = 0;
    if (maxResult <= 0) {
        status |= StatusBufferTooSmall;
    } else {
        resultRef[0] = startRef;
        if (resultParent)
            resultParent[0] = 0;
        n = 1;
    }
    const float radiusSqr = radius * radius;
    Vector3f targetVerts[kNavMeshVertsPerPoly];
    Vector3f otherVerts[kNavMeshVertsPerPoly];
    while (stack.count > 0) {
        NavNode* cur = stack.TakeFirst();
        const PolyRef curRef = cur->id;
        for (const NavLink* link = m_Mesh->GetFirstLink(curRef); link; link = m_Mesh->GetLink(link->next)) {
            const PolyRef target = link->ref;
            if (target == 0 || DecodePolyKind(target) == kPolyRefOffMesh)
                continue;
            NavNode* node = pool.GetNode(target);
            if (!node || (node->flags & kNavNodeClosed) || !filter.Passes(*m_Mesh, target))
                continue;
            Vector3f left, right;
            if (GetPortalPoints(curRef, target, &left, &right) != StatusSuccess)
                continue;
            float t = 0.0f;
            if (DistancePtSegSqr2D(centerPos, left, right, t) > radiusSqr)
                continue;
            node->flags |= kNavNodeClosed;
            SetNavNodeParent(*node, pool.GetNodeIndex(cur));

            const int nt = m_Mesh->GetPolyGeometry(target, targetVerts, nullptr, 0);
            bool overlap = false;
            for (int k = 0; k < n && !overlap; ++k) {
                bool connected = false;
                for (const NavLink* own = m_Mesh->GetFirstLink(curRef); own; own = m_Mesh->GetLink(own->next)) {
                    if (own->ref == resultRef[k]) {
                        connected = true;
                        break;
                    }
                }
                if (connected)
                    continue;
                const int no = m_Mesh->GetPolyGeometry(resultRef[k], otherVerts, nullptr, 0);
                overlap = OverlapPolyPoly2D(targetVerts, nt, otherVerts, no);
            }
            if (overlap)
                continue;
            if (n < maxResult) {
                resultRef[n] = target;
                if (resultParent)
                    resultParent[n] = curRef;
                n++;
            } else {
                status |= StatusBufferTooSmall;
            }
            stack.Push(node);
        }
    }
    *resultCount = n;
    return status;
}

NavStatus NavMeshQuery::GetPolyWallSegments(PolyRef ref, const QueryFilter& filter, Vector3f* segments,
                                            PolyRef* segmentRefs, int* segmentCount, int maxSegments) const
{
    *segmentCount = 0;
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    if (ref == 0 || DecodePolyKind(ref) == kPolyRefOffMesh || m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly) != StatusSuccess)
        return StatusFailure | StatusInvalidParam;
    const bool storePortals = segmentRefs != nullptr;
    NavStatus status = StatusSuccess;
    int n = 0;
    auto store = [&](const Vector3f& a, const Vector3f& b, PolyRef segmentRef) {
        if (n >= maxSegments) {
            status |= StatusBufferTooSmall;
            return;
        }
        segments[n * 2] = a;
        segments[n * 2 + 1] = b;
        if (segmentRefs)
            segmentRefs[n] = segmentRef;
        n++;
    };
    const PolyRef tileRef = m_Mesh->GetTileRef(tile);
    const int nv = poly->vertCount;
    for (int i = 0, j = nv - 1; i < nv; j = i++) {
        const Vector3f va = GetTileVertex(*tile, poly->verts[j]);
        const Vector3f vb = GetTileVertex(*tile, poly->verts[i]);
        if (poly->neis[j] & kNavMeshExtLink) {
            struct Interval
            {
                int tmin, tmax;
                PolyRef ref;
            };
            constexpr int kMaxIntervals = 16;
            Interval intervals[kMaxIntervals];
            int count = 0;
            auto insert = [&](int tmin, int tmax, PolyRef intervalRef) {
                if (count >= kMaxIntervals)
                    return;
                int at = 0;
                while (at < count && intervals[at].tmin < tmax)
                    at++;
                for (int k = count; k > at; --k)
                    intervals[k] = intervals[k - 1];
                intervals[at] = Interval{tmin, tmax, intervalRef};
                count++;
            };
            for (const NavLink* link = m_Mesh->GetFirstLink(ref); link; link = m_Mesh->GetLink(link->next)) {
                if (link->edge != j || link->ref == 0 || DecodePolyKind(link->ref) == kPolyRefOffMesh ||
                    !filter.Passes(*m_Mesh, link->ref))
                    continue;
                insert(link->bmin, link->bmax, link->ref);
            }
            insert(-1, 0, 0);
            insert(255, 256, 0);
            for (int k = 1; k < count; ++k) {
                if (storePortals && intervals[k].ref)
                    store(LerpPoint(va, vb, float(intervals[k].tmin) / 255.0f),
                          LerpPoint(va, vb, float(intervals[k].tmax) / 255.0f), intervals[k].ref);
                const int wallMin = intervals[k - 1].tmax;
                const int wallMax = intervals[k].tmin;
                if (wallMin != wallMax)
                    store(LerpPoint(va, vb, float(wallMin) / 255.0f), LerpPoint(va, vb, float(wallMax) / 255.0f), 0);
            }
            continue;
        }
        const PolyRef neighbour = poly->neis[j] ? (tileRef | PolyRef(poly->neis[j] - 1)) : 0;
        if (storePortals) {
            store(va, vb, neighbour);
        } else if (neighbour == 0 || !filter.Passes(*m_Mesh, neighbour)) {
            store(va, vb, 0);
        }
    }
    *segmentCount = n;
    return status;
}

NavStatus NavMeshQuery::FindDistanceToWall(PolyRef startRef, const Vector3f& centerPos, const QueryFilter& filter,
                                           float* hitDist, Vector3f* hitPos, Vector3f* hitNormal,
                                           uint32_t* hitFlags) const
{
    if (!m_Mesh->IsValidPolyRef(startRef))
        return StatusFailure | StatusInvalidParam;
    if (!m_NodePool)
        return StatusFailure | StatusInvalidParam;
    NodePool& pool = *m_NodePool;
    NodeQueue& open = *m_OpenList;
    pool.Clear();
    open.Clear();
    NavNode* start = pool.GetNode(startRef);
    start->pos = centerPos;
    start->cost = 0.0f;
    start->total = 0.0f;
    start->id = startRef;
    start->flags = kNavNodeOpen;
    open.Push(start);

    NavStatus status = StatusSuccess;
    float radiusSqr = kSurfaceFloatMax;
    bool found = false;
    Vector3f wallDir(0.0f, 0.0f, 0.0f);
    Vector3f foundPos = centerPos;
    Vector3f verts[kNavMeshVertsPerPoly];
    PolyRef neis[kNavMeshVertsPerPoly * kNeighboursPerEdge];
    while (!open.Empty()) {
        NavNode* best = open.Pop();
        best->flags = (best->flags & ~kNavNodeOpen) | kNavNodeClosed;
        const NavNode* parent = pool.GetNodeAtIndex(NavNodeParent(*best));
        const PolyRef parentRef = parent ? parent->id : 0;
        const int nv = m_Mesh->GetPolyGeometry(best->id, verts, neis, kNeighboursPerEdge);
        if (nv == 0)
            continue;
        for (int i = 0, j = nv - 1; i < nv; j = i++) {
            const PolyRef* edgeNeis = &neis[j * kNeighboursPerEdge];
            bool passable = false;
            for (int k = 0; k < kNeighboursPerEdge && edgeNeis[k] != 0; ++k)
                passable = passable || filter.Passes(*m_Mesh, edgeNeis[k]);
            if (passable)
                continue;
            float t = 0.0f;
            const float distSqr = DistancePtSegSqr2D(centerPos, verts[j], verts[i], t);
            if (distSqr > radiusSqr)
                continue;
            radiusSqr = distSqr;
            found = true;
            if (hitFlags)
                *hitFlags = m_Mesh->GetPolyFlags(best->id);
            foundPos = LerpPoint(verts[j], verts[i], t);
            if (hitPos)
                *hitPos = foundPos;
            wallDir = verts[i] - verts[j];
        }
        for (int i = 0, j = nv - 1; i < nv; j = i++) {
            const PolyRef* edgeNeis = &neis[j * kNeighboursPerEdge];
            for (int k = 0; k < kNeighboursPerEdge && edgeNeis[k] != 0; ++k) {
                const PolyRef neighbourRef = edgeNeis[k];
                if (neighbourRef == parentRef || DecodePolyKind(neighbourRef) == kPolyRefOffMesh)
                    continue;
                float t = 0.0f;
                if (DistancePtSegSqr2D(centerPos, verts[j], verts[i], t) > radiusSqr ||
                    !filter.Passes(*m_Mesh, neighbourRef))
                    continue;
                NavNode* neighbour = pool.GetNode(neighbourRef);
                if (!neighbour) {
                    status |= StatusOutOfNodes;
                    continue;
                }
                if (neighbour->flags & kNavNodeClosed)
                    continue;
                if ((neighbour->flags & kNavNodeOpen) == 0)
                    neighbour->pos = LerpPoint(verts[j], verts[i], 0.5f);
                const float total = best->total + Magnitude(best->pos - neighbour->pos);
                const bool wasOpen = (neighbour->flags & kNavNodeOpen) != 0;
                if (wasOpen && total >= neighbour->total)
                    continue;
                neighbour->id = neighbourRef;
                SetNavNodeParent(*neighbour, pool.GetNodeIndex(best));
                neighbour->total = total;
                neighbour->flags &= ~kNavNodeClosed;
                if (wasOpen) {
                    open.Modify(neighbour);
                } else {
                    neighbour->flags |= kNavNodeOpen;
                    open.Push(neighbour);
                }
            }
        }
    }
    *hitDist = std::sqrt(radiusSqr);
    Vector3f normal(0.0f, 0.0f, 0.0f);
    if (found) {
        const float wx = centerPos.x - foundPos.x;
        const float wz = centerPos.z - foundPos.z;
        if (wx * wallDir.z - wz * wallDir.x > 0.0001f) {
            const float length = std::sqrt(wx * wx + wz * wz);
            normal = Vector3f(wx / length, 0.0f, wz / length);
        } else {
            const float length = std::sqrt(wallDir.x * wallDir.x + wallDir.z * wallDir.z);
            if (length > 0.0f)
                normal = Vector3f(wallDir.z / length, 0.0f, -wallDir.x / length);
        }
    }
    *hitNormal = normal;
    return status;
}
