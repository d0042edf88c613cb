#include "Runtime/Navigation/TiledNavMesh.h"

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshPools.h"
#include "Runtime/Navigation/NavMeshTileData.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {
constexpr int32_t kBucketCount = 1024;
// Tile slots have 28 bits in a reference.
constexpr int32_t kMaxTileSlots = 1 << 28;
constexpr int kMaxTilesPerCell = 32;

// NaN goes to the low end, so no caller ever converts NaN to an integer.
float ClampFloat(float value, float lo, float hi)
{
    return value > lo ? (value < hi ? value : hi) : lo;
}

// Neighbouring cells wrap at the ends of the int range instead of overflowing.
int32_t StepCoordinate(int32_t value, int delta)
{
    return int32_t(uint32_t(value) + uint32_t(delta));
}

constexpr int kSideDX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kSideDY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Batches the polygons of one tile for a visitor.
class PolyBatch
{
public:
    PolyBatch(const NavMeshTile* tile, PolyRef base, PolyQueryVisitor& visitor)
        : m_Tile(tile), m_Base(base), m_Visitor(visitor)
    {
    }
    void Add(int polyIndex)
    {
        if (m_Count == PolyQueryVisitor::kBatch)
            Flush();
        m_Polys[m_Count] = &m_Tile->polys[polyIndex];
        m_Refs[m_Count] = m_Base | PolyRef(polyIndex);
        ++m_Count;
    }
    void Flush()
    {
        if (m_Count > 0)
            m_Visitor.Process(m_Tile, m_Polys, m_Refs, m_Count);
        m_Count = 0;
    }

private:
    const NavMeshTile* m_Tile;
    PolyRef m_Base;
    PolyQueryVisitor& m_Visitor;
    const NavMeshPoly* m_Polys[PolyQueryVisitor::kBatch];
    PolyRef m_Refs[PolyQueryVisitor::kBatch];
    int m_Count = 0;
};

bool Overlap3(const float* amin, const float* amax, const float* bmin, const float* bmax)
{
    return amin[0] <= bmax[0] && amax[0] >= bmin[0] && amin[1] <= bmax[1] && amax[1] >= bmin[1] && amin[2] <= bmax[2] &&
           amax[2] >= bmin[2];
}

void ClearTileSlot(NavMeshTile& tile)
{
    tile.header = nullptr;
    tile.firstLink = nullptr;
    tile.polys = nullptr;
    tile.verts = nullptr;
    tile.detailMeshes = nullptr;
    tile.detailVerts = nullptr;
    tile.detailTris = nullptr;
    tile.bvTree = nullptr;
    tile.data = nullptr;
    tile.dataSize = 0;
    tile.flags = 0;
}
} // namespace

TiledNavMesh* CreateTiledNavMesh()
{
    void* memory = NavAlloc(sizeof(TiledNavMesh));
    return memory ? new (memory) TiledNavMesh() : nullptr;
}

void DestroyTiledNavMesh(TiledNavMesh* mesh)
{
    if (!mesh)
        return;
    mesh->~TiledNavMesh();
    NavFree(mesh);
}

TiledNavMesh::TiledNavMesh() = default;

TiledNavMesh::~TiledNavMesh()
{
    for (int32_t index = 0; index < m_TileCapacity; ++index) {
        NavMeshTile& tile = m_Tiles[index];
        if (!tile.header)
            continue;
        if (tile.flags & TileFreeData)
            NavFree(tile.data);
        NavFree(tile.firstLink);
    }
    NavFree(m_Buckets);
    NavFree(m_OffMesh);
    NavFree(m_Links);
    NavFree(m_Tiles);
}

NavStatus TiledNavMesh::Init(const NavMeshParams& params)
{
    m_Params = params;
    auto* buckets = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * kBucketCount));
    if (!buckets)
        return StatusFailure | StatusOutOfMemory;
    NavFree(m_Buckets);
    m_Buckets = buckets;
    m_BucketCount = kBucketCount;
    m_BucketMask = kBucketCount - 1;
    for (int32_t index = 0; index < kBucketCount; ++index)
        m_Buckets[index] = -1;
    return StatusSuccess;
}

int32_t TiledNavMesh::HashBucket(int32_t x, int32_t y) const
{
    const uint32_t hash = 0x8DA6B343u * uint32_t(x) + 0xD8163841u * uint32_t(y);
    return int32_t(hash & uint32_t(m_BucketMask));
}

int32_t TiledNavMesh::TakeTileSlot()
{
    if (m_TileFreeList == -1 &&
        !GrowNavPool(m_Tiles, m_TileCapacity, m_TileFreeList, kMaxTileSlots, [](NavMeshTile& tile) {
            ClearTileSlot(tile);
            tile.surfaceID = 0;
            tile.salt = 1;
        }))
        return -1;
    const int32_t index = m_TileFreeList;
    m_TileFreeList = m_Tiles[index].next;
    return index;
}

NavStatus TiledNavMesh::AddTile(uint8_t* data, int32_t dataSize, int32_t flags, int32_t surfaceID, PolyRef* tileRef)
{
    // The header is read in place: it has to be there and aligned before anything else is looked at.
    if (!data || dataSize < int32_t(sizeof(NavMeshTileHeader)) ||
        reinterpret_cast<uintptr_t>(data) % alignof(NavMeshTileHeader) != 0 || !m_Buckets)
        return StatusFailure | StatusInvalidParam;
    const auto* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    if (header->magic != kNavMeshMagic)
        return StatusFailure | StatusWrongMagic;
    if (header->version != kNavMeshVersion)
        return StatusFailure | StatusWrongVersion;
    if (GetTileAt(surfaceID, header->x, header->y))
        return StatusFailure;
    const int64_t expectedSize = NavMeshTileDataSize(*header);
    if (expectedSize < 0)
        return StatusFailure | StatusInvalidParam;
    if (expectedSize != dataSize)
        return StatusFailure;
    if (!ValidateNavMeshTileData(data, dataSize))
        return StatusFailure | StatusInvalidParam;

    // The link heads come first: without them no link can be built, and nothing has changed yet.
    auto* firstLink =
        static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * size_t(header->polyCount > 0 ? header->polyCount : 1)));
    if (!firstLink)
        return StatusFailure | StatusOutOfMemory;
    const int32_t index = TakeTileSlot();
    if (index < 0) {
        NavFree(firstLink);
        return StatusFailure | StatusOutOfMemory;
    }

    NavMeshTile& tile = m_Tiles[index];
    const int32_t bucket = HashBucket(header->x, header->y);
    tile.next = m_Buckets[bucket];
    m_Buckets[bucket] = index;

    const NavMeshTileSections sections = GetNavMeshTileSections(data);
    tile.verts = reinterpret_cast<const float*>(data + sections.verts);
    tile.polys = reinterpret_cast<const NavMeshPoly*>(data + sections.polys);
    tile.detailMeshes = reinterpret_cast<const PolyDetail*>(data + sections.detailMeshes);
    tile.detailVerts = reinterpret_cast<const float*>(data + sections.detailVerts);
    tile.detailTris = reinterpret_cast<const uint16_t*>(data + sections.detailTris);
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<const NavBVNode*>(data + sections.bvTree) : nullptr;
    tile.firstLink = firstLink;
    tile.surfaceID = surfaceID;
    tile.header = header;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;

    ConnectIntLinks(tile);
    const NavMeshTile* neighbours[kMaxTilesPerCell];
    for (int side = 0; side < 8; ++side) {
        const int count = GetNeighbourTilesAt(header->x, header->y, side, neighbours, kMaxTilesPerCell);
        for (int n = 0; n < count; ++n) {
            NavMeshTile* neighbour = &m_Tiles[neighbours[n] - m_Tiles];
            ConnectExtLinks(&m_Tiles[index], neighbour, side);
            ConnectExtLinks(neighbour, &m_Tiles[index], (side + 4) & 7);
        }
    }
    // The bounds widen before waiting connection ends look for polygons: their search is clamped to the bounds,
    // and a tile beyond the old ones would stay out of it.
    m_MinTileX = header->x < m_MinTileX ? header->x : m_MinTileX;
    m_MinTileY = header->y < m_MinTileY ? header->y : m_MinTileY;
    m_MaxTileX = header->x > m_MaxTileX ? header->x : m_MaxTileX;
    m_MaxTileY = header->y > m_MaxTileY ? header->y : m_MaxTileY;
    ConnectOffMeshConnections();

    if (tileRef)
        *tileRef = GetTileRef(&m_Tiles[index]);
    ++m_TilesInUse;
    return StatusSuccess;
}

NavStatus TiledNavMesh::RemoveTile(PolyRef tileRef, uint8_t** data, int32_t* dataSize)
{
    NavMeshTile* tile = ResolveTile(tileRef);
    if (!tile || !tile->header)
        return StatusFailure | StatusInvalidParam;
    const int32_t index = int32_t(tile - m_Tiles);

    // Unhook from the hash chain.
    const int32_t bucket = HashBucket(tile->header->x, tile->header->y);
    int32_t* link = &m_Buckets[bucket];
    while (*link != -1 && *link != index)
        link = &m_Tiles[*link].next;
    if (*link == index)
        *link = tile->next;

    UnconnectLinks(*tile);
    UnconnectOffMeshConnectionsFromTile(*tile);

    if (tile->flags & TileFreeData) {
        NavFree(tile->data);
        if (data)
            *data = nullptr;
        if (dataSize)
            *dataSize = 0;
    } else {
        if (data)
            *data = tile->data;
        if (dataSize)
            *dataSize = tile->dataSize;
    }
    NavFree(tile->firstLink);
    ClearTileSlot(*tile);
    tile->salt = NextSalt(tile->salt);
    tile->next = m_TileFreeList;
    m_TileFreeList = index;
    --m_TilesInUse;
    return StatusSuccess;
}

const NavMeshTile* TiledNavMesh::GetTileAt(int32_t surfaceID, int32_t x, int32_t y) const
{
    if (!m_Buckets)
        return nullptr;
    for (int32_t index = m_Buckets[HashBucket(x, y)]; index != -1; index = m_Tiles[index].next) {
        const NavMeshTile& tile = m_Tiles[index];
        if (tile.header && tile.header->x == x && tile.header->y == y && tile.surfaceID == surfaceID)
            return &tile;
    }
    return nullptr;
}

PolyRef TiledNavMesh::GetTileRefAt(int32_t surfaceID, int32_t x, int32_t y) const
{
    return GetTileRef(GetTileAt(surfaceID, x, y));
}

int TiledNavMesh::GetTilesAt(int32_t x, int32_t y, const NavMeshTile** tiles, int max) const
{
    if (!m_Buckets)
        return 0;
    int count = 0;
    for (int32_t index = m_Buckets[HashBucket(x, y)]; index != -1 && count < max; index = m_Tiles[index].next) {
        const NavMeshTile& tile = m_Tiles[index];
        if (tile.header && tile.header->x == x && tile.header->y == y)
            tiles[count++] = &tile;
    }
    return count;
}

int TiledNavMesh::GetNeighbourTilesAt(int32_t x, int32_t y, int side, const NavMeshTile** tiles, int max) const
{
    if (side < 0 || side > 7)
        return 0;
    return GetTilesAt(StepCoordinate(x, kSideDX[side]), StepCoordinate(y, kSideDY[side]), tiles, max);
}

void TiledNavMesh::CalcTileLoc(const Vector3f& position, int32_t& x, int32_t& y) const
{
    constexpr float kLimit = 16777216.0f;
    const float qx = ClampFloat(position.x / m_Params.tileSize, -kLimit, kLimit);
    const float qz = ClampFloat(position.z / m_Params.tileSize, -kLimit, kLimit);
    x = int32_t(std::floor(qx));
    y = int32_t(std::floor(qz));
}

PolyRef TiledNavMesh::GetTileRef(const NavMeshTile* tile) const
{
    if (!tile)
        return 0;
    return EncodePolyRef(tile->salt, uint32_t(tile - m_Tiles), 0);
}

NavMeshTile* TiledNavMesh::ResolveTile(PolyRef ref)
{
    return const_cast<NavMeshTile*>(static_cast<const TiledNavMesh*>(this)->ResolveTile(ref));
}

const NavMeshTile* TiledNavMesh::GetTileByRef(PolyRef ref) const
{
    return ResolveTile(ref);
}

void TiledNavMesh::GetTileBounds(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY) const
{
    minX = m_MinTileX;
    minY = m_MinTileY;
    maxX = m_MaxTileX;
    maxY = m_MaxTileY;
}

const OffMeshConnection* TiledNavMesh::GetOffMeshConnectionByRef(PolyRef ref) const
{
    if (DecodePolyKind(ref) != kPolyRefOffMesh)
        return nullptr;
    const uint32_t index = DecodePolyIndex(ref);
    if (index >= uint32_t(m_OffMeshCapacity) || m_OffMesh[index].salt != DecodeSalt(ref))
        return nullptr;
    return &m_OffMesh[index];
}

OffMeshConnection* TiledNavMesh::ResolveOffMesh(PolyRef ref)
{
    return const_cast<OffMeshConnection*>(GetOffMeshConnectionByRef(ref));
}

const NavLink* TiledNavMesh::GetFirstLink(PolyRef ref) const
{
    int32_t head = -1;
    if (DecodePolyKind(ref) == kPolyRefOffMesh) {
        if (const OffMeshConnection* connection = GetOffMeshConnectionByRef(ref))
            head = connection->firstLink;
    } else {
        const NavMeshTile* tile = nullptr;
        if (ref != 0 && GetTileAndPolyByRef(ref, &tile, nullptr) == StatusSuccess)
            head = tile->firstLink[DecodePolyIndex(ref)];
    }
    return GetLink(head);
}

void TiledNavMesh::GetPolyFlagsAndArea(PolyRef ref, uint32_t* flags, uint8_t* area) const
{
    if (flags)
        *flags = 0;
    if (area)
        *area = 0;
    if (DecodePolyKind(ref) == kPolyRefOffMesh) {
        if (const OffMeshConnection* connection = GetOffMeshConnectionByRef(ref)) {
            if (flags)
                *flags = connection->flags;
            if (area)
                *area = connection->area;
        }
        return;
    }
    const NavMeshPoly* poly = nullptr;
    if (ref != 0 && GetTileAndPolyByRef(ref, nullptr, &poly) == StatusSuccess) {
        if (flags)
            *flags = poly->flags;
        if (area)
            *area = poly->area;
    }
}

uint32_t TiledNavMesh::GetPolyFlags(PolyRef ref) const
{
    uint32_t flags;
    GetPolyFlagsAndArea(ref, &flags, nullptr);
    return flags;
}

uint8_t TiledNavMesh::GetPolyArea(PolyRef ref) const
{
    uint8_t area;
    GetPolyFlagsAndArea(ref, nullptr, &area);
    return area;
}

int TiledNavMesh::GetPolyGeometry(PolyRef ref, Vector3f* verts, PolyRef* neighbours, int maxPerEdge) const
{
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    if (ref == 0 || DecodePolyKind(ref) == kPolyRefOffMesh || GetTileAndPolyByRef(ref, &tile, &poly) != StatusSuccess)
        return 0;
    const int count = poly->vertCount;
    if (verts) {
        for (int k = 0; k < count; ++k)
            verts[k] = GetTileVertex(*tile, poly->verts[k]);
    }
    if (neighbours && maxPerEdge > 0) {
        for (int slot = 0; slot < count * maxPerEdge; ++slot)
            neighbours[slot] = 0;
        for (const NavLink* link = GetLink(tile->firstLink[DecodePolyIndex(ref)]); link; link = GetLink(link->next)) {
            if (DecodePolyKind(link->ref) == kPolyRefOffMesh || link->edge >= count)
                continue;
            PolyRef* group = neighbours + link->edge * maxPerEdge;
            for (int slot = 0; slot < maxPerEdge; ++slot) {
                if (group[slot] == 0) {
                    group[slot] = link->ref;
                    break;
                }
            }
        }
    }
    return count;
}

NavStatus TiledNavMesh::QueryPolygons(const Vector3f& center, const Vector3f& extents, PolyQueryVisitor& visitor) const
{
    int32_t minX, minY, maxX, maxY;
    CalcTileLoc(center - extents, minX, minY);
    CalcTileLoc(center + extents, maxX, maxY);
    minX = minX > m_MinTileX ? minX : m_MinTileX;
    minY = minY > m_MinTileY ? minY : m_MinTileY;
    maxX = maxX < m_MaxTileX ? maxX : m_MaxTileX;
    maxY = maxY < m_MaxTileY ? maxY : m_MaxTileY;
    const NavMeshTile* tiles[kMaxTilesPerCell];
    // Both ends lie within the tile bounds, which CalcTileLoc's range can not pass, so the counters never wrap.
    for (int64_t y = minY; y <= maxY; ++y) {
        for (int64_t x = minX; x <= maxX; ++x) {
            const int count = GetTilesAt(int32_t(x), int32_t(y), tiles, kMaxTilesPerCell);
            for (int t = 0; t < count; ++t)
                QueryPolygonsInTile(tiles[t], center, extents, visitor);
        }
    }
    return StatusSuccess;
}

void TiledNavMesh::QueryPolygonsInTile(const NavMeshTile* tile, const Vector3f& center, const Vector3f& extents,
                                       PolyQueryVisitor& visitor) const
{
    if (!tile || !tile->header)
        return;
    const NavMeshTileHeader& header = *tile->header;
    const Vector3f qmin = center - extents;
    const Vector3f qmax = center + extents;
    PolyBatch batch(tile, GetTileRef(tile), visitor);
    if (tile->bvTree) {
        const float factor = header.bvQuantFactor;
        int32_t boxMin[3], boxMax[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = ClampFloat(qmin[axis], header.bmin[axis], header.bmax[axis]) - header.bmin[axis];
            const float hi = ClampFloat(qmax[axis], header.bmin[axis], header.bmax[axis]) - header.bmin[axis];
            boxMin[axis] = uint16_t(int32_t(lo * factor) & 0xFFFE);
            boxMax[axis] = uint16_t(int32_t(hi * factor + 1.0f) | 1);
        }
        const NavBVNode* node = tile->bvTree;
        const NavBVNode* end = node + header.bvNodeCount;
        while (node < end) {
            const bool overlap = boxMin[0] <= node->bmax[0] && boxMax[0] >= node->bmin[0] &&
                                 boxMin[1] <= node->bmax[1] && boxMax[1] >= node->bmin[1] &&
                                 boxMin[2] <= node->bmax[2] && boxMax[2] >= node->bmin[2];
            const bool leaf = node->i >= 0;
            if (leaf && overlap)
                batch.Add(node->i);
            node += (overlap || leaf) ? 1 : -node->i;
        }
    } else {
        const float boxMin[3] = {qmin.x, qmin.y, qmin.z};
        const float boxMax[3] = {qmax.x, qmax.y, qmax.z};
        for (int32_t p = 0; p < header.polyCount; ++p) {
            const NavMeshPoly& poly = tile->polys[p];
            const float* first = &tile->verts[poly.verts[0] * 3];
            float polyMin[3] = {first[0], first[1], first[2]};
            float polyMax[3] = {first[0], first[1], first[2]};
            for (int k = 1; k < poly.vertCount; ++k) {
                const float* v = &tile->verts[poly.verts[k] * 3];
                for (int axis = 0; axis < 3; ++axis) {
                    polyMin[axis] = v[axis] < polyMin[axis] ? v[axis] : polyMin[axis];
                    polyMax[axis] = v[axis] > polyMax[axis] ? v[axis] : polyMax[axis];
                }
            }
            if (Overlap3(boxMin, boxMax, polyMin, polyMax))
                batch.Add(p);
        }
    }
    batch.Flush();
}

void TiledNavMesh::BumpChangeStamp()
{
    ++m_ChangeStamp;
    if (m_ChangeStamp == 0)
        m_ChangeStamp = 1;
}

int32_t TiledNavMesh::TakeLink()
{
    // Link indices are int32; 2^30 links keep the byte size and the doubling far from overflow.
    if (m_LinkFreeList == -1 &&
        !GrowNavPool(m_Links, m_LinkCapacity, m_LinkFreeList, 1 << 30, [](NavLink& link) { link = NavLink{}; }))
        return -1;
    const int32_t index = m_LinkFreeList;
    m_LinkFreeList = m_Links[index].next;
    return index;
}

void TiledNavMesh::ReleaseLink(int32_t index)
{
    m_Links[index].ref = 0;
    m_Links[index].next = m_LinkFreeList;
    m_LinkFreeList = index;
}

void TiledNavMesh::PushLink(int32_t& head, PolyRef target, uint8_t edge, uint8_t side, uint8_t bmin, uint8_t bmax)
{
    // `head` may live in a pool that TakeLink does not move (tile link heads, connection records).
    const int32_t index = TakeLink();
    if (index < 0)
        return;
    NavLink& link = m_Links[index];
    link.ref = target;
    link.edge = edge;
    link.side = side;
    link.bmin = bmin;
    link.bmax = bmax;
    link.next = head;
    head = index;
}

bool TiledNavMesh::Validate() const
{
    // Every tile sits in its hash chain, every link of a polygon or connection leads to something that resolves (a
    // connection's to the polygon its end is attached to), and the count of tiles in use holds.
    int32_t used = 0;
    for (int32_t index = 0; index < m_TileCapacity; ++index) {
        const NavMeshTile& tile = m_Tiles[index];
        if (!tile.header)
            continue;
        ++used;
        if (GetTileAt(tile.surfaceID, tile.header->x, tile.header->y) != &tile)
            return false;
        for (int32_t p = 0; p < tile.header->polyCount; ++p) {
            int steps = 0;
            for (const NavLink* link = GetLink(tile.firstLink[p]); link; link = GetLink(link->next)) {
                if (!IsValidPolyRef(link->ref) || ++steps > m_LinkCapacity)
                    return false;
            }
        }
    }
    for (int32_t index = m_OffMeshActive; index != -1; index = m_OffMesh[index].next) {
        for (const NavLink* link = GetLink(m_OffMesh[index].firstLink); link; link = GetLink(link->next)) {
            if (!IsValidPolyRef(link->ref) || link->edge > 1 ||
                m_OffMesh[index].ends[link->edge].connectedRef != link->ref)
                return false;
        }
    }
    return used == m_TilesInUse;
}
