#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshPools.h"
#include "Runtime/Navigation/TiledNavMesh.h"

namespace {
// Connection indices are 16 bits wide in a reference.
constexpr int32_t kMaxOffMeshConnections = 65536;

// Keeps the polygon whose detail surface comes nearest to a point, in 3D.
class NearestPolyVisitor : public PolyQueryVisitor
{
public:
    explicit NearestPolyVisitor(const Vector3f& point) : m_Point(point) {}

    void Process(const NavMeshTile* tile, const NavMeshPoly* const* polys, const PolyRef* refs, int count) override
    {
        for (int n = 0; n < count; ++n) {
            const NavMeshPoly& poly = *polys[n];
            const PolyDetail& detail = tile->detailMeshes[polys[n] - tile->polys];
            for (int t = 0; t < detail.triCount; ++t) {
                const uint16_t* tri = &tile->detailTris[(size_t(detail.triBase) + t) * 4];
                Vector3f closest;
                ClosestPtPointTriangle(m_Point, GetDetailTriVertex(*tile, poly, detail, tri[0]),
                                       GetDetailTriVertex(*tile, poly, detail, tri[1]),
                                       GetDetailTriVertex(*tile, poly, detail, tri[2]), closest);
                const float distance = SqrMagnitude(closest - m_Point);
                if (!nearest || distance < nearestDistance) {
                    nearest = refs[n];
                    nearestDistance = distance;
                    nearestPoint = closest;
                }
            }
        }
    }

    PolyRef nearest = 0;
    float nearestDistance = 0.0f;
    Vector3f nearestPoint;

private:
    Vector3f m_Point;
};
} // namespace

PolyRef TiledNavMesh::AddOffMeshConnection(const OffMeshConnectionParams& params)
{
    if (m_TilesInUse == 0)
        return 0;
    if (m_OffMeshFreeList == -1 && !GrowNavPool(m_OffMesh, m_OffMeshCapacity, m_OffMeshFreeList, kMaxOffMeshConnections,
                                                [](OffMeshConnection& record) {
                                                    record = OffMeshConnection{};
                                                    record.salt = 1;
                                                    record.firstLink = -1;
                                                }))
        return 0;
    const int32_t index = m_OffMeshFreeList;
    OffMeshConnection& record = m_OffMesh[index];
    m_OffMeshFreeList = record.next;

    const uint32_t salt = record.salt;
    record = OffMeshConnection{};
    record.salt = salt;
    record.next = m_OffMeshActive;
    m_OffMeshActive = index;
    record.ends[0].pos = params.startPos;
    record.ends[1].pos = params.endPos;
    record.radius = params.radius;
    record.costOverride = params.costOverride;
    record.bidirectional = params.bidirectional;
    record.flags = params.flags;
    record.area = params.area;
    record.linkType = params.linkType;
    record.userID = params.userID;
    record.firstLink = -1;

    ConnectOffMeshConnection(index);
    BumpChangeStamp();
    return EncodeOffMeshRef(salt, uint32_t(index));
}

void TiledNavMesh::ConnectOffMeshConnection(int32_t index)
{
    const Vector3f halfBox(m_Params.walkableRadius, m_Params.walkableClimb, m_Params.walkableRadius);
    const PolyRef self = EncodeOffMeshRef(m_OffMesh[index].salt, uint32_t(index));
    for (int end = 0; end < 2; ++end) {
        if (m_OffMesh[index].ends[end].connectedRef != 0)
            continue;
        const Vector3f pos = m_OffMesh[index].ends[end].pos;
        NearestPolyVisitor visitor(pos);
        QueryPolygons(pos, halfBox, visitor);
        if (!visitor.nearest)
            continue;
        const float dx = visitor.nearestPoint.x - pos.x;
        const float dz = visitor.nearestPoint.z - pos.z;
        const float dy = visitor.nearestPoint.y - pos.y;
        if (dx * dx + dz * dz > m_Params.walkableRadius * m_Params.walkableRadius ||
            (dy < 0.0f ? -dy : dy) > m_Params.walkableClimb)
            continue;
        NavMeshTile* tile = ResolveTile(visitor.nearest);
        if (!tile || !tile->header || DecodePolyIndex(visitor.nearest) >= uint32_t(tile->header->polyCount))
            continue;
        OffMeshConnection& record = m_OffMesh[index];
        record.ends[end].snappedPos = visitor.nearestPoint;
        record.ends[end].connectedRef = visitor.nearest;
        PushLink(record.firstLink, visitor.nearest, uint8_t(end), kNavLinkInternal, 0, 0);
        if (end == 0 || (record.bidirectional & 1))
            PushLink(tile->firstLink[DecodePolyIndex(visitor.nearest)], self, uint8_t(end), kNavLinkInternal, 0, 0);
    }
}

void TiledNavMesh::ConnectOffMeshConnections()
{
    for (int32_t index = m_OffMeshActive; index != -1; index = m_OffMesh[index].next) {
        const OffMeshConnection& record = m_OffMesh[index];
        if (record.ends[0].connectedRef == 0 || record.ends[1].connectedRef == 0)
            ConnectOffMeshConnection(index);
    }
}

void TiledNavMesh::UnconnectOffMeshConnectionsFromTile(const NavMeshTile& tile)
{
    const uint32_t tileIndex = uint32_t(&tile - m_Tiles);
    for (int32_t index = m_OffMeshActive; index != -1; index = m_OffMesh[index].next) {
        const PolyRef self = EncodeOffMeshRef(m_OffMesh[index].salt, uint32_t(index));
        for (int end = 0; end < 2; ++end) {
            const PolyRef polyRef = m_OffMesh[index].ends[end].connectedRef;
            if (polyRef == 0 || DecodePolyKind(polyRef) == kPolyRefOffMesh || DecodeTileIndex(polyRef) != tileIndex ||
                DecodeSalt(polyRef) != tile.salt)
                continue;
            // Every link of this end, and the polygon's way back into the connection.
            for (int32_t* at = &m_OffMesh[index].firstLink; *at != -1;) {
                const int32_t link = *at;
                if (m_Links[link].edge != end) {
                    at = &m_Links[link].next;
                    continue;
                }
                *at = m_Links[link].next;
                RemoveLink(m_Links[link].ref, self);
                ReleaseLink(link);
            }
            m_OffMesh[index].ends[end].connectedRef = 0;
        }
    }
}

void TiledNavMesh::DisconnectOffMeshConnection(int32_t index)
{
    const PolyRef self = EncodeOffMeshRef(m_OffMesh[index].salt, uint32_t(index));
    int32_t link = m_OffMesh[index].firstLink;
    m_OffMesh[index].firstLink = -1;
    while (link != -1) {
        const int32_t next = m_Links[link].next;
        RemoveLink(m_Links[link].ref, self);
        ReleaseLink(link);
        link = next;
    }
    m_OffMesh[index].ends[0].connectedRef = 0;
    m_OffMesh[index].ends[1].connectedRef = 0;
}

NavStatus TiledNavMesh::RemoveOffMeshConnection(PolyRef ref)
{
    OffMeshConnection* record = ResolveOffMesh(ref);
    if (!record)
        return StatusFailure | StatusInvalidParam;
    const int32_t index = int32_t(record - m_OffMesh);
    DisconnectOffMeshConnection(index);
    for (int32_t* at = &m_OffMeshActive; *at != -1; at = &m_OffMesh[*at].next) {
        if (*at == index) {
            *at = record->next;
            break;
        }
    }
    record->salt = NextSalt(record->salt);
    record->next = m_OffMeshFreeList;
    m_OffMeshFreeList = index;
    BumpChangeStamp();
    return StatusSuccess;
}

NavStatus TiledNavMesh::GetOffMeshConnectionEndPoints(PolyRef prevRef, PolyRef ref, Vector3f* start,
                                                      Vector3f* end) const
{
    const OffMeshConnection* record = GetOffMeshConnectionByRef(ref);
    if (!record)
        return StatusFailure | StatusInvalidParam;
    for (const NavLink* link = GetLink(record->firstLink); link; link = GetLink(link->next)) {
        if (link->ref != prevRef)
            continue;
        if (link->edge > 1)
            return StatusFailure;
        if (start)
            *start = record->ends[link->edge].pos;
        if (end)
            *end = record->ends[1 - link->edge].pos;
        return StatusSuccess;
    }
    return StatusFailure;
}

NavStatus TiledNavMesh::SetOffMeshConnectionCostModifier(PolyRef ref, float cost)
{
    OffMeshConnection* record = ResolveOffMesh(ref);
    if (!record)
        return StatusFailure | StatusInvalidParam;
    record->costOverride = cost >= 0.0f ? cost : -1.0f;
    BumpChangeStamp();
    return StatusSuccess;
}

NavStatus TiledNavMesh::SetOffMeshConnectionFlags(PolyRef ref, uint32_t flags)
{
    OffMeshConnection* record = ResolveOffMesh(ref);
    if (!record)
        return StatusFailure | StatusInvalidParam;
    record->flags = flags;
    BumpChangeStamp();
    return StatusSuccess;
}

NavStatus TiledNavMesh::GetOffMeshConnectionUserID(PolyRef ref, uint32_t* userID) const
{
    const OffMeshConnection* record = GetOffMeshConnectionByRef(ref);
    if (!record)
        return StatusFailure | StatusInvalidParam;
    if (userID)
        *userID = record->userID;
    return StatusSuccess;
}
