#include "Runtime/Navigation/NavMeshQuery.h"

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <cmath>
#include <new>

namespace {

constexpr float kNavFloatMax = 3.4028235e38f;
constexpr float kHeuristicScale = 0.999f;
constexpr int kTinyPoolNodes = 64;
constexpr int kTinyPoolBuckets = 32;

template <typename T, typename... Args> T* NewNav(Args&&... args)
{
    void* block = NavAlloc(sizeof(T));
    return block ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

template <typename T> void DeleteNav(T* object)
{
    if (object) {
        object->~T();
        NavFree(object);
    }
}

Vector3f Lerp3(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

// Keeps the best polygon of a box query: the one whose closest point lies nearest to the centre in 3D.
class FilteredNearestVisitor : public PolyQueryVisitor
{
public:
    FilteredNearestVisitor(const NavMeshQuery& query, const QueryFilter& filter, const Vector3f& center)
        : m_Query(query), m_Filter(filter), m_Center(center)
    {
    }
    void Process(const NavMeshTile*, const NavMeshPoly* const*, const PolyRef* refs, int count) override
    {
        for (int k = 0; k < count; ++k) {
            if (!m_Filter.Passes(*m_Query.GetMesh(), refs[k]))
                continue;
            Vector3f candidate;
            if (m_Query.ClosestPointOnPolyBoundary(refs[k], m_Center, &candidate) != StatusSuccess)
                continue;
            float height = 0.0f;
            if (m_Query.GetPolyHeight(refs[k], candidate, &height) == StatusSuccess)
                candidate.y = height;
            const float distance = SqrMagnitude(candidate - m_Center);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestRef = refs[k];
                bestPoint = candidate;
            }
        }
    }
    PolyRef bestRef = 0;
    float bestDistance = kNavFloatMax;
    Vector3f bestPoint = Vector3f(0.0f, 0.0f, 0.0f);

private:
    const NavMeshQuery& m_Query;
    const QueryFilter& m_Filter;
    Vector3f m_Center;
};

// The part of a polygon's edge that a link covers: the whole edge inside a tile, the linked range across a border.
void PortalOfLink(const NavMeshTile& tile, const NavMeshPoly& poly, const NavLink& link, Vector3f* left,
                  Vector3f* right)
{
    const Vector3f va = GetTileVertex(tile, poly.verts[link.edge]);
    const Vector3f vb = GetTileVertex(tile, poly.verts[(link.edge + 1) % poly.vertCount]);
    *left = va;
    *right = vb;
    if (link.side != kNavLinkInternal && !(link.bmin == 0 && link.bmax == 255)) {
        const float tmin = float(link.bmin) / 255.0f;
        const float tmax = float(link.bmax) / 255.0f;
        *left = Lerp3(va, vb, tmin > 0.0f ? tmin : 0.0f);
        *right = Lerp3(va, vb, tmax < 1.0f ? tmax : 1.0f);
    }
}

// `pos` itself inside the polygon in 2D, else the nearest point of its edges (the first on ties).
Vector3f ClosestPointOnPolygon(const NavMeshTile& tile, const NavMeshPoly& poly, const Vector3f& pos)
{
    Vector3f verts[kNavMeshVertsPerPoly];
    float distances[kNavMeshVertsPerPoly];
    float params[kNavMeshVertsPerPoly];
    const int n = poly.vertCount;
    for (int k = 0; k < n; ++k)
        verts[k] = GetTileVertex(tile, poly.verts[k]);
    if (DistancePtPolyEdgesSqr(pos, verts, n, distances, params))
        return pos;
    int best = 0;
    for (int k = 1; k < n; ++k) {
        if (distances[k] < distances[best])
            best = k;
    }
    return Lerp3(verts[best], verts[(best + 1) % n], params[best]);
}

} // namespace

NavMeshQuery* CreateNavMeshQuery(const TiledNavMesh* mesh, int maxNodes)
{
    if (maxNodes < 0 || maxNodes >= kNavNodePoolLimit)
        return nullptr;
    NavMeshQuery* query = NewNav<NavMeshQuery>();
    if (!query)
        return nullptr;
    if (NavStatusFailed(query->Init(mesh, maxNodes))) {
        DestroyNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

void DestroyNavMeshQuery(NavMeshQuery* query)
{
    DeleteNav(query);
}

NavMeshQuery::NavMeshQuery()
{
    ClearSearchState();
}

NavMeshQuery::~NavMeshQuery()
{
    DeleteNav(m_TinyNodePool);
    DeleteNav(m_NodePool);
    DeleteNav(m_OpenList);
}

NavStatus NavMeshQuery::Init(const TiledNavMesh* mesh, int maxNodes)
{
    if (maxNodes < 0 || maxNodes >= kNavNodePoolLimit)
        return StatusFailure | StatusInvalidParam;
    m_Mesh = mesh;
    DeleteNav(m_TinyNodePool);
    DeleteNav(m_NodePool);
    DeleteNav(m_OpenList);
    m_NodePool = nullptr;
    m_OpenList = nullptr;
    m_TinyNodePool = NewNav<NodePool>(kTinyPoolNodes, kTinyPoolBuckets);
    if (!m_TinyNodePool || !m_TinyNodePool->IsValid())
        return StatusFailure | StatusOutOfMemory;
    if (maxNodes > 0) {
        // Fewer than 4 nodes still get one bucket.
        m_NodePool = NewNav<NodePool>(maxNodes, int(NavNextPow2(uint32_t(maxNodes / 4))));
        m_OpenList = NewNav<NodeQueue>(maxNodes);
        if (!m_NodePool || !m_NodePool->IsValid() || !m_OpenList || !m_OpenList->IsValid())
            return StatusFailure | StatusOutOfMemory;
    }
    ClearSearchState();
    return StatusSuccess;
}

void NavMeshQuery::ClearSearchState()
{
    m_Status = 0;
    m_LastBestNode = nullptr;
    m_PathHead = nullptr;
    m_LastBestNodeCost = 0.0f;
    m_StartRef = 0;
    m_EndRef = 0;
    m_StartPos = Vector3f(0.0f, 0.0f, 0.0f);
    m_EndPos = Vector3f(0.0f, 0.0f, 0.0f);
    m_Filter = nullptr;
}

float NavMeshQuery::CostFactor(PolyRef ref, const QueryFilter& filter) const
{
    if (DecodePolyKind(ref) == kPolyRefOffMesh) {
        const OffMeshConnection* connection = m_Mesh->GetOffMeshConnectionByRef(ref);
        if (connection && connection->costOverride != -1.0f)
            return connection->costOverride;
    }
    return filter.areaCost[m_Mesh->GetPolyArea(ref) & 31];
}

NavStatus NavMeshQuery::FindNearestPoly(const Vector3f& center, const Vector3f& extents, const QueryFilter& filter,
                                        PolyRef* nearestRef, Vector3f* nearestPt) const
{
    FilteredNearestVisitor visitor(*this, filter, center);
    const NavStatus status = m_Mesh->QueryPolygons(center, extents, visitor);
    if (nearestRef)
        *nearestRef = visitor.bestRef;
    if (nearestPt)
        *nearestPt = visitor.bestPoint;
    return status;
}

NavStatus NavMeshQuery::ClosestPointOnPolyBoundary(PolyRef ref, const Vector3f& pos, Vector3f* closest) const
{
    if (DecodePolyKind(ref) == kPolyRefOffMesh) {
        const OffMeshConnection* connection = m_Mesh->GetOffMeshConnectionByRef(ref);
        if (!connection)
            return StatusFailure | StatusInvalidParam;
        const Vector3f& a = connection->ends[0].snappedPos;
        const Vector3f& b = connection->ends[1].snappedPos;
        *closest = SqrMagnitude(pos - a) < SqrMagnitude(pos - b) ? a : b;
        return StatusSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    if (ref == 0 || m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly) != StatusSuccess)
        return StatusFailure | StatusInvalidParam;
    *closest = ClosestPointOnPolygon(*tile, *poly, pos);
    return StatusSuccess;
}

NavStatus NavMeshQuery::ClosestPointOnPoly(PolyRef ref, const Vector3f& pos, Vector3f* closest) const
{
    if (DecodePolyKind(ref) == kPolyRefOffMesh) {
        const NavStatus status = ClosestPointOnPolyBoundary(ref, pos, closest);
        return NavStatusFailed(status) ? StatusFailure : status;
    }
    const NavStatus status = ClosestPointOnPolyBoundary(ref, pos, closest);
    if (NavStatusFailed(status))
        return status;
    float height = 0.0f;
    GetPolyHeight(ref, *closest, &height);
    closest->y = height;
    return StatusSuccess;
}

NavStatus NavMeshQuery::GetPolyHeight(PolyRef ref, const Vector3f& pos, float* height) const
{
    if (DecodePolyKind(ref) == kPolyRefOffMesh) {
        const OffMeshConnection* connection = m_Mesh->GetOffMeshConnectionByRef(ref);
        if (!connection)
            return StatusFailure | StatusInvalidParam;
        const Vector3f& a = connection->ends[0].snappedPos;
        const Vector3f& b = connection->ends[1].snappedPos;
        const float d0 = Magnitude(pos - a);
        const float d1 = Magnitude(pos - b);
        // Both ends at the point: its own end's height rather than a division by zero.
        const float u = d0 + d1 > 0.0f ? d0 / (d0 + d1) : 0.0f;
        *height = a.y + (b.y - a.y) * u;
        return StatusSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    if (ref == 0 || m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly) != StatusSuccess)
        return StatusFailure | StatusInvalidParam;
    const uint32_t polyIndex = DecodePolyIndex(ref);
    const PolyDetail& detail = tile->detailMeshes[polyIndex];
    for (int t = 0; t < detail.triCount; ++t) {
        const uint16_t* tri = &tile->detailTris[(size_t(detail.triBase) + size_t(t)) * 4];
        const Vector3f a = GetDetailTriVertex(*tile, *poly, detail, tri[0]);
        const Vector3f b = GetDetailTriVertex(*tile, *poly, detail, tri[1]);
        const Vector3f c = GetDetailTriVertex(*tile, *poly, detail, tri[2]);
        float h = 0.0f;
        if (ClosestHeightPointTriangle(pos, a, b, c, h)) {
            *height = h;
            return StatusSuccess;
        }
    }
    float best = kNavFloatMax;
    float bestHeight = kNavFloatMax;
    for (int t = 0; t < detail.triCount; ++t) {
        const uint16_t* tri = &tile->detailTris[(size_t(detail.triBase) + size_t(t)) * 4];
        Vector3f v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = GetDetailTriVertex(*tile, *poly, detail, tri[k]);
        for (int k = 0, j = 2; k < 3; j = k++) {
            float s = 0.0f;
            const float d = DistancePtSegSqr2D(pos, v[j], v[k], s);
            if (d < best) {
                best = d;
                bestHeight = v[j].y + (v[k].y - v[j].y) * s;
            }
        }
    }
    *height = bestHeight;
    return StatusSuccess;
}

NavStatus NavMeshQuery::GetPortalPoints(PolyRef from, PolyRef to, Vector3f* left, Vector3f* right) const
{
    if (DecodePolyKind(from) == kPolyRefOffMesh || DecodePolyKind(to) == kPolyRefOffMesh) {
        const PolyRef connectionRef = DecodePolyKind(from) == kPolyRefOffMesh ? from : to;
        const OffMeshConnection* connection = m_Mesh->GetOffMeshConnectionByRef(connectionRef);
        if (!connection)
            return StatusFailure;
        for (const NavLink* link = m_Mesh->GetFirstLink(from); link; link = m_Mesh->GetLink(link->next)) {
            if (link->ref == to && link->edge < 2) {
                *left = connection->ends[link->edge].snappedPos;
                *right = *left;
                return StatusSuccess;
            }
        }
        return StatusFailure;
    }
    const NavMeshTile* fromTile = nullptr;
    const NavMeshPoly* fromPoly = nullptr;
    if (from == 0 || to == 0 || m_Mesh->GetTileAndPolyByRef(from, &fromTile, &fromPoly) != StatusSuccess ||
        m_Mesh->GetTileAndPolyByRef(to, nullptr, nullptr) != StatusSuccess)
        return StatusFailure | StatusInvalidParam;
    for (const NavLink* link = m_Mesh->GetFirstLink(from); link; link = m_Mesh->GetLink(link->next)) {
        if (link->ref != to || link->edge >= fromPoly->vertCount)
            continue;
        PortalOfLink(*fromTile, *fromPoly, *link, left, right);
        return StatusSuccess;
    }
    return StatusFailure | StatusInvalidParam;
}

NavStatus NavMeshQuery::InitSlicedFindPath(PolyRef startRef, PolyRef endRef, const Vector3f& startPos,
                                           const Vector3f& endPos, const QueryFilter* filter)
{
    ClearSearchState();
    m_Status = StatusFailure;
    m_StartRef = startRef;
    m_EndRef = endRef;
    m_StartPos = startPos;
    m_EndPos = endPos;
    m_Filter = filter;
    if (!m_NodePool || !filter || !m_Mesh->IsValidPolyRef(startRef) || !m_Mesh->IsValidPolyRef(endRef))
        return StatusFailure | StatusInvalidParam;
    if (!filter->Passes(*m_Mesh, startRef))
        return StatusFailure;
    if (startRef == endRef) {
        m_Status = StatusSuccess;
        return m_Status;
    }
    m_NodePool->Clear();
    m_OpenList->Clear();
    Vector3f closest;
    ClosestPointOnPoly(startRef, endPos, &closest);
    const float h = kHeuristicScale * Magnitude(endPos - closest);
    NavNode* start = m_NodePool->GetNode(startRef);
    start->pos = startPos;
    start->cost = 0.0f;
    start->total = h;
    start->id = startRef;
    start->flags = kNavNodeOpen;
    m_OpenList->Push(start);
    m_LastBestNode = start;
    m_LastBestNodeCost = h;
    m_Status = StatusInProgress;
    return m_Status;
}

NavStatus NavMeshQuery::UpdateSlicedFindPath(int maxIter, int* doneIters)
{
    if (doneIters)
        *doneIters = 0;
    if ((m_Status & StatusInProgress) == 0)
        return m_Status;
    if (!m_Mesh->IsValidPolyRef(m_StartRef) || !m_Mesh->IsValidPolyRef(m_EndRef)) {
        m_Status = StatusFailure;
        return m_Status;
    }
    const QueryFilter& filter = *m_Filter;
    int iter = 0;
    while (iter < maxIter && !m_OpenList->Empty()) {
        NavNode* best = m_OpenList->Pop();
        best->flags &= ~kNavNodeOpen;
        best->flags |= kNavNodeClosed;
        iter++;
        const PolyRef bestRef = best->id;
        if (bestRef == m_EndRef) {
            m_LastBestNode = best;
            m_Status = (m_Status & ~StatusInProgress) | StatusSuccess;
            if (doneIters)
                *doneIters = iter;
            return m_Status;
        }
        const NavNode* parent = m_NodePool->GetNodeAtIndex(NavNodeParent(*best));
        const PolyRef parentRef = parent ? parent->id : 0;
        // A ground polygon is resolved once: its validity, area, links, portals and the heuristic all come from
        // the one tile and polygon (resolving the same reference again for each dominated the profile).
        const NavMeshTile* bestTile = nullptr;
        const NavMeshPoly* bestPoly = nullptr;
        const bool bestGround = DecodePolyKind(bestRef) == kPolyRefGround;
        const bool bestValid = bestGround ? m_Mesh->GetTileAndPolyByRef(bestRef, &bestTile, &bestPoly) == StatusSuccess
                                          : m_Mesh->IsValidPolyRef(bestRef);
        if (!bestValid || (parent && !m_Mesh->IsValidPolyRef(parentRef))) {
            m_Status = StatusFailure;
            if (doneIters)
                *doneIters = iter;
            return m_Status;
        }
        const float bestCostFactor = bestGround ? filter.areaCost[bestPoly->area & 31] : CostFactor(bestRef, filter);
        const NavLink* firstLink =
            bestGround ? m_Mesh->GetLink(bestTile->firstLink[DecodePolyIndex(bestRef)]) : m_Mesh->GetFirstLink(bestRef);
        for (const NavLink* link = firstLink; link; link = m_Mesh->GetLink(link->next)) {
            const PolyRef neighbourRef = link->ref;
            if (neighbourRef == 0 || neighbourRef == parentRef)
                continue;
            const NavMeshTile* neighbourTile = nullptr;
            const NavMeshPoly* neighbourPoly = nullptr;
            const bool ground =
                bestGround && DecodePolyKind(neighbourRef) == kPolyRefGround && link->edge < bestPoly->vertCount;
            if (ground) {
                // Links only ever name live polygons (removing a tile unhooks its links), so the reference just
                // taken from one needs no validation.
                m_Mesh->GetTileAndPolyByRefUnsafe(neighbourRef, &neighbourTile, &neighbourPoly);
                if ((neighbourPoly->flags & filter.includeFlags) == 0)
                    continue;
            } else if (!filter.Passes(*m_Mesh, neighbourRef)) {
                continue;
            }
            NavNode* neighbour = m_NodePool->GetNode(neighbourRef);
            if (!neighbour) {
                m_Status |= StatusOutOfNodes;
                continue;
            }
            if ((neighbour->flags & (kNavNodeOpen | kNavNodeClosed)) == 0) {
                Vector3f left, right;
                if (ground)
                    PortalOfLink(*bestTile, *bestPoly, *link, &left, &right);
                else if (GetPortalPoints(bestRef, neighbourRef, &left, &right) != StatusSuccess)
                    continue;
                const Vector3f span = right - left;
                const float lengthSqr = SqrMagnitude(span);
                if (lengthSqr > 0.0001f) {
                    float t = Dot(best->pos - left, span) / lengthSqr;
                    t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
                    neighbour->pos = left + span * t;
                } else {
                    neighbour->pos = left;
                }
            }
            float cost = best->cost + Magnitude(neighbour->pos - best->pos) * bestCostFactor;
            float heuristic = 0.0f;
            if (neighbourRef == m_EndRef) {
                const float factor =
                    ground ? filter.areaCost[neighbourPoly->area & 31] : CostFactor(neighbourRef, filter);
                cost += Magnitude(neighbour->pos - m_EndPos) * factor;
            } else {
                Vector3f closest;
                if (ground)
                    closest = ClosestPointOnPolygon(*neighbourTile, *neighbourPoly, m_EndPos);
                else if (NavStatusFailed(ClosestPointOnPolyBoundary(neighbourRef, m_EndPos, &closest)))
                    continue;
                heuristic = kHeuristicScale * Magnitude(m_EndPos - closest);
            }
            if (heuristic < m_LastBestNodeCost) {
                m_LastBestNodeCost = heuristic;
                m_LastBestNode = neighbour;
            }
            const float total = cost + heuristic;
            if ((neighbour->flags & (kNavNodeOpen | kNavNodeClosed)) != 0 && total >= neighbour->total)
                continue;
            const bool wasOpen = (neighbour->flags & kNavNodeOpen) != 0;
            neighbour->id = neighbourRef;
            SetNavNodeParent(*neighbour, m_NodePool->GetNodeIndex(best));
            neighbour->cost = cost;
            neighbour->total = total;
            neighbour->flags &= ~kNavNodeClosed;
            if (wasOpen) {
                m_OpenList->Modify(neighbour);
            } else {
                neighbour->flags |= kNavNodeOpen;
                m_OpenList->Push(neighbour);
            }
        }
    }
    if (m_OpenList->Empty())
        m_Status = (m_Status & ~StatusInProgress) | StatusSuccess;
    if (doneIters)
        *doneIters = iter;
    return m_Status;
}

int NavMeshQuery::ReverseChain(NavNode* last)
{
    NavNode* previous = nullptr;
    NavNode* node = last;
    int count = 0;
    // A chain never holds more nodes than the pool; the bound keeps a damaged chain from looping.
    while (node && count < m_NodePool->GetNodeCount()) {
        NavNode* next = m_NodePool->GetNodeAtIndex(NavNodeParent(*node));
        SetNavNodeParent(*node, m_NodePool->GetNodeIndex(previous));
        previous = node;
        node = next;
        count++;
    }
    m_PathHead = previous;
    return count;
}

NavStatus NavMeshQuery::FinalizeSlicedFindPath(int* pathCount)
{
    *pathCount = 0;
    if (NavStatusFailed(m_Status) || m_Status == 0) {
        ClearSearchState();
        return StatusFailure;
    }
    if (m_StartRef == m_EndRef) {
        *pathCount = 1;
        return StatusSuccess | (m_Status & 0x00FFFFFFu);
    }
    if (!m_LastBestNode)
        return StatusFailure;
    if (m_LastBestNode->id != m_EndRef)
        m_Status |= StatusPartialResult;
    *pathCount = ReverseChain(m_LastBestNode);
    return StatusSuccess | (m_Status & 0x00FFFFFFu);
}

NavStatus NavMeshQuery::FinalizeSlicedFindPathPartial(const PolyRef* existing, int existingCount, int* pathCount)
{
    *pathCount = 0;
    if (!existing || existingCount <= 0)
        return StatusFailure;
    if (NavStatusFailed(m_Status) || m_Status == 0) {
        ClearSearchState();
        return StatusFailure;
    }
    if (m_StartRef == m_EndRef) {
        *pathCount = 1;
        return StatusSuccess | (m_Status & 0x00FFFFFFu);
    }
    NavNode* node = nullptr;
    for (int i = existingCount - 1; i >= 0 && !node; --i)
        node = m_NodePool->FindNode(existing[i]);
    if (!node)
        return StatusFailure;
    *pathCount = ReverseChain(node);
    return StatusSuccess | (m_Status & 0x00FFFFFFu);
}

NavStatus NavMeshQuery::GetPath(PolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (NavStatusFailed(m_Status) || m_Status == 0) {
        ClearSearchState();
        return StatusFailure;
    }
    const NavStatus details = m_Status & 0x00FFFFFFu;
    if (m_StartRef == m_EndRef) {
        NavStatus status = StatusSuccess | details;
        if (maxPath > 0) {
            path[0] = m_StartRef;
            *pathCount = 1;
        } else {
            status |= StatusBufferTooSmall;
        }
        ClearSearchState();
        return status;
    }
    if (!m_PathHead)
        return StatusFailure;
    NavStatus status = StatusSuccess | details;
    int n = 0;
    const NavNode* node = m_PathHead;
    // A reversed chain is no longer than the pool.
    while (node && n <= m_NodePool->GetNodeCount()) {
        if (n >= maxPath) {
            status |= StatusBufferTooSmall;
            break;
        }
        path[n++] = node->id;
        if (n >= maxPath) {
            status |= StatusBufferTooSmall;
            break;
        }
        node = m_NodePool->GetNodeAtIndex(NavNodeParent(*node));
    }
    *pathCount = n;
    ClearSearchState();
    return status;
}

namespace {

// The corner list FindStraightPath fills; appends report whether there was room.
struct StraightPathOut
{
    Vector3f* points;
    uint8_t* flags;
    PolyRef* refs;
    int count;
    int max;

    bool Append(const Vector3f& point, uint8_t flag, PolyRef ref)
    {
        if (count >= max)
            return false;
        points[count] = point;
        if (flags)
            flags[count] = flag;
        if (refs)
            refs[count] = ref;
        count++;
        return true;
    }
    void Overwrite(uint8_t flag, PolyRef ref)
    {
        if (flags)
            flags[count - 1] = flag;
        if (refs)
            refs[count - 1] = ref;
    }
    NavStatus Full() const { return count >= max ? StatusBufferTooSmall : 0; }
    // A new apex of the funnel: merged into the last point when they coincide, else appended. True, with the
    // result, when the path is complete (the end reached or no room left).
    bool EmitApex(const Vector3f& apex, PolyRef ref, bool offMesh, NavStatus& result)
    {
        const uint8_t flag = ref == 0 ? kStraightPathEnd : (offMesh ? kStraightPathOffMeshConnection : 0);
        if (VEqual(points[count - 1], apex)) {
            Overwrite(flag, ref);
            return false;
        }
        Append(apex, flag, ref);
        if (flag != kStraightPathEnd && count < max)
            return false;
        result = StatusSuccess | (flag == kStraightPathEnd ? 0 : Full());
        return true;
    }
};

} // namespace

NavStatus NavMeshQuery::FindStraightPath(const Vector3f& startPos, const Vector3f& endPos, const PolyRef* path,
                                         int pathSize, Vector3f* straightPath, uint8_t* straightPathFlags,
                                         PolyRef* straightPathRefs, int* straightPathCount, int maxStraightPath) const
{
    *straightPathCount = 0;
    if (!path || pathSize <= 0 || path[0] == 0 || maxStraightPath < 2 || !straightPath)
        return StatusFailure | StatusInvalidParam;
    StraightPathOut out{straightPath, straightPathFlags, straightPathRefs, 0, maxStraightPath};
    out.Append(startPos, kStraightPathStart, path[0]);

    if (pathSize > 1) {
        Vector3f apex = startPos;
        Vector3f left = startPos;
        Vector3f right = startPos;
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        PolyRef leftRef = path[0], rightRef = path[0];
        bool leftOffMesh = false, rightOffMesh = false;

        for (int i = 0; i < pathSize; ++i) {
            Vector3f portalLeft, portalRight;
            bool toOffMesh = false;
            if (i + 1 < pathSize) {
                if (GetPortalPoints(path[i], path[i + 1], &portalLeft, &portalRight) != StatusSuccess) {
                    Vector3f closest;
                    if (NavStatusFailed(ClosestPointOnPolyBoundary(path[i], endPos, &closest))) {
                        *straightPathCount = out.count;
                        return StatusFailure | StatusInvalidParam;
                    }
                    out.Append(closest, 0, path[i]);
                    *straightPathCount = out.count;
                    return StatusSuccess | StatusPartialResult | out.Full();
                }
                toOffMesh = DecodePolyKind(path[i + 1]) == kPolyRefOffMesh;
                if (i == 0) {
                    float t = 0.0f;
                    if (DistancePtSegSqr2D(apex, portalLeft, portalRight, t) < 0.000001f) {
                        if (toOffMesh) {
                            if (VEqual(straightPath[out.count - 1], portalLeft))
                                out.count--;
                            out.Append(portalLeft, kStraightPathOffMeshConnection, path[1]);
                        }
                        continue;
                    }
                }
            } else {
                portalLeft = endPos;
                portalRight = endPos;
            }

            // Right side of the funnel.
            if (TriArea2D(apex, right, portalRight) <= 0.0f) {
                if (VEqual(apex, right) || TriArea2D(apex, left, portalRight) > 0.0f) {
                    right = portalRight;
                    rightRef = i + 1 < pathSize ? path[i + 1] : 0;
                    rightOffMesh = toOffMesh;
                    rightIndex = i;
                } else {
                    apex = left;
                    apexIndex = leftIndex;
                    NavStatus done = 0;
                    if (out.EmitApex(apex, leftRef, leftOffMesh, done)) {
                        *straightPathCount = out.count;
                        return done;
                    }
                    left = apex;
                    right = apex;
                    leftIndex = rightIndex = apexIndex;
                    i = apexIndex;
                    continue;
                }
            }

            // Left side, mirrored.
            if (TriArea2D(apex, left, portalLeft) >= 0.0f) {
                if (VEqual(apex, left) || TriArea2D(apex, right, portalLeft) < 0.0f) {
                    left = portalLeft;
                    leftRef = i + 1 < pathSize ? path[i + 1] : 0;
                    leftOffMesh = toOffMesh;
                    leftIndex = i;
                } else {
                    apex = right;
                    apexIndex = rightIndex;
                    NavStatus done = 0;
                    if (out.EmitApex(apex, rightRef, rightOffMesh, done)) {
                        *straightPathCount = out.count;
                        return done;
                    }
                    left = apex;
                    right = apex;
                    leftIndex = rightIndex = apexIndex;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }

    if (VEqual(straightPath[out.count - 1], endPos))
        out.count--;
    out.Append(endPos, kStraightPathEnd, 0);
    *straightPathCount = out.count;
    return StatusSuccess | out.Full();
}
