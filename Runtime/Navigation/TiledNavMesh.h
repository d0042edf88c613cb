#pragma once

#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstdint>

// One slot of the tile pool. The section pointers point into the blob, which the mesh reads in place.
struct NavMeshTile
{
    int32_t surfaceID;
    uint32_t salt;
    const NavMeshTileHeader* header;
    int32_t* firstLink;
    const NavMeshPoly* polys;
    const float* verts;
    const PolyDetail* detailMeshes;
    const float* detailVerts;
    const uint16_t* detailTris;
    const NavBVNode* bvTree;
    uint8_t* data;
    int32_t dataSize;
    int32_t flags;
    int32_t next;
};

constexpr int32_t TileFreeData = 1;

inline Vector3f GetTileVertex(const NavMeshTile& tile, int index)
{
    const float* v = &tile.verts[size_t(index) * 3];
    return Vector3f(v[0], v[1], v[2]);
}

inline Vector3f GetDetailVertex(const NavMeshTile& tile, uint32_t index)
{
    const float* v = &tile.detailVerts[size_t(index) * 3];
    return Vector3f(v[0], v[1], v[2]);
}

// Vertex k of a detail triangle: the polygon's own below its vertex count, else one of its detail vertices.
inline Vector3f GetDetailTriVertex(const NavMeshTile& tile, const NavMeshPoly& poly, const PolyDetail& detail,
                                   uint16_t k)
{
    return k < poly.vertCount ? GetTileVertex(tile, poly.verts[k])
                              : GetDetailVertex(tile, detail.vertBase + uint32_t(k - poly.vertCount));
}

// Receives the polygons a box query finds, at most kBatch at a time.
class PolyQueryVisitor
{
public:
    static constexpr int kBatch = 32;
    virtual ~PolyQueryVisitor() = default;
    virtual void Process(const NavMeshTile* tile, const NavMeshPoly* const* polys, const PolyRef* refs, int count) = 0;
};

// The run-time navigation mesh: the tiles of every loaded data set, stitched by links, and the off-mesh
// connections. Tiles, links and connections live in growable pools addressed by index, so growth never breaks a
// reference or a link chain; a pointer to a slot lasts only until the next AddTile.
class TiledNavMesh
{
public:
    TiledNavMesh();
    ~TiledNavMesh();
    TiledNavMesh(const TiledNavMesh&) = delete;
    TiledNavMesh& operator=(const TiledNavMesh&) = delete;

    NavStatus Init(const NavMeshParams& params);
    const NavMeshParams& GetParams() const { return m_Params; }

    NavStatus AddTile(uint8_t* data, int32_t dataSize, int32_t flags, int32_t surfaceID, PolyRef* tileRef);
    NavStatus RemoveTile(PolyRef tileRef, uint8_t** data, int32_t* dataSize);

    const NavMeshTile* GetTileAt(int32_t surfaceID, int32_t x, int32_t y) const;
    PolyRef GetTileRefAt(int32_t surfaceID, int32_t x, int32_t y) const;
    int GetTilesAt(int32_t x, int32_t y, const NavMeshTile** tiles, int max) const;
    int GetNeighbourTilesAt(int32_t x, int32_t y, int side, const NavMeshTile** tiles, int max) const;
    void CalcTileLoc(const Vector3f& position, int32_t& x, int32_t& y) const;
    PolyRef GetTileRef(const NavMeshTile* tile) const;
    const NavMeshTile* GetTile(int index) const { return &m_Tiles[index]; }
    const NavMeshTile* GetTileByRef(PolyRef ref) const;
    int GetTileCapacity() const { return m_TileCapacity; }
    int GetTilesInUse() const { return m_TilesInUse; }
    void GetTileBounds(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY) const;

    // Inline: the path search resolves references several times per node.
    NavStatus GetTileAndPolyByRef(PolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
    {
        if (ref == 0)
            return StatusFailure;
        if (DecodePolyKind(ref) == kPolyRefOffMesh) {
            if (tile)
                *tile = nullptr;
            if (poly)
                *poly = nullptr;
            return StatusSuccess;
        }
        const NavMeshTile* found = ResolveTile(ref);
        const uint32_t polyIndex = DecodePolyIndex(ref);
        if (!found || !found->header || polyIndex >= uint32_t(found->header->polyCount))
            return StatusFailure | StatusInvalidParam;
        if (tile)
            *tile = found;
        if (poly)
            *poly = &found->polys[polyIndex];
        return StatusSuccess;
    }
    void GetTileAndPolyByRefUnsafe(PolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
    {
        if (DecodePolyKind(ref) == kPolyRefOffMesh) {
            *tile = nullptr;
            *poly = nullptr;
            return;
        }
        *tile = &m_Tiles[DecodeTileIndex(ref)];
        *poly = &(*tile)->polys[DecodePolyIndex(ref)];
    }
    bool IsValidPolyRef(PolyRef ref) const
    {
        if (DecodePolyKind(ref) == kPolyRefOffMesh)
            return GetOffMeshConnectionByRef(ref) != nullptr;
        return GetTileAndPolyByRef(ref, nullptr, nullptr) == StatusSuccess;
    }
    const OffMeshConnection* GetOffMeshConnectionByRef(PolyRef ref) const;
    const NavLink* GetFirstLink(PolyRef ref) const;
    const NavLink* GetLink(int32_t index) const
    {
        return index >= 0 && index < m_LinkCapacity ? &m_Links[index] : nullptr;
    }
    uint32_t GetPolyFlags(PolyRef ref) const;
    uint8_t GetPolyArea(PolyRef ref) const;
    void GetPolyFlagsAndArea(PolyRef ref, uint32_t* flags, uint8_t* area) const;
    int GetPolyGeometry(PolyRef ref, Vector3f* verts, PolyRef* neighbours, int maxPerEdge) const;

    NavStatus QueryPolygons(const Vector3f& center, const Vector3f& extents, PolyQueryVisitor& visitor) const;
    void QueryPolygonsInTile(const NavMeshTile* tile, const Vector3f& center, const Vector3f& extents,
                             PolyQueryVisitor& visitor) const;

    // Off-mesh connections.
    PolyRef AddOffMeshConnection(const OffMeshConnectionParams& params);
    NavStatus RemoveOffMeshConnection(PolyRef ref);
    NavStatus GetOffMeshConnectionEndPoints(PolyRef prevRef, PolyRef ref, Vector3f* start, Vector3f* end) const;
    NavStatus SetOffMeshConnectionCostModifier(PolyRef ref, float cost);
    NavStatus SetOffMeshConnectionFlags(PolyRef ref, uint32_t flags);
    NavStatus GetOffMeshConnectionUserID(PolyRef ref, uint32_t* userID) const;
    uint32_t GetChangeStamp() const { return m_ChangeStamp; }
    int GetOffMeshCapacity() const { return m_OffMeshCapacity; }

    // Stitching, exposed for tests of the edge profiles.
    int GetEdgeProfile(const NavMeshTile* tile, int poly, int edge, Vector3f* points, int max) const;

    // Walks every structure and answers whether the links, chains and lists hold together.
    bool Validate() const;

private:
    struct ConnectingPoly
    {
        PolyRef ref;
        float amin;
        float amax;
    };

    int32_t HashBucket(int32_t x, int32_t y) const;
    int32_t TakeTileSlot();
    int32_t TakeLink();
    void ReleaseLink(int32_t index);
    int32_t TakeOffMeshRecord();
    NavMeshTile* ResolveTile(PolyRef ref);
    const NavMeshTile* ResolveTile(PolyRef ref) const
    {
        if (ref == 0)
            return nullptr;
        const uint32_t index = DecodeTileIndex(ref);
        if (index >= uint32_t(m_TileCapacity) || m_Tiles[index].salt != DecodeSalt(ref))
            return nullptr;
        return &m_Tiles[index];
    }
    OffMeshConnection* ResolveOffMesh(PolyRef ref);
    void PushLink(int32_t& head, PolyRef target, uint8_t edge, uint8_t side, uint8_t bmin, uint8_t bmax);
    void BumpChangeStamp();

    // Links (stitching).
    void ConnectIntLinks(NavMeshTile& tile);
    void ConnectExtLinks(NavMeshTile* tile, const NavMeshTile* target, int side);
    int FindConnectingPolys(const Vector3f* profile, int count, const NavMeshTile* target, int side,
                            ConnectingPoly* results, int max) const;
    void UnconnectLinks(NavMeshTile& tile);
    void RemoveLink(PolyRef from, PolyRef to);

    // Off-mesh attachment.
    void ConnectOffMeshConnection(int32_t index);
    void ConnectOffMeshConnections();
    void UnconnectOffMeshConnectionsFromTile(const NavMeshTile& tile);
    void DisconnectOffMeshConnection(int32_t index);

    int32_t m_BucketCount = 0;
    int32_t m_BucketMask = 0;
    int32_t* m_Buckets = nullptr;

    int32_t m_TileFreeList = -1;
    int32_t m_TileCapacity = 0;
    NavMeshTile* m_Tiles = nullptr;
    int32_t m_TilesInUse = 0;

    int32_t m_LinkFreeList = -1;
    int32_t m_LinkCapacity = 0;
    NavLink* m_Links = nullptr;

    int32_t m_OffMeshFreeList = -1;
    int32_t m_OffMeshCapacity = 0;
    OffMeshConnection* m_OffMesh = nullptr;
    int32_t m_OffMeshActive = -1;

    uint32_t m_ChangeStamp = 1;
    int32_t m_MinTileX = 2147483647;
    int32_t m_MinTileY = 2147483647;
    int32_t m_MaxTileX = -2147483647 - 1;
    int32_t m_MaxTileY = -2147483647 - 1;
    NavMeshParams m_Params;
};

// The mesh lives in memory from the navigation hooks.
TiledNavMesh* CreateTiledNavMesh();
void DestroyTiledNavMesh(TiledNavMesh* mesh);

// Checks a blob's counts, indices and trees against its own arrays (the header must already read in this
// player's byte order). False when any of them would lead a reader outside the blob.
bool ValidateNavMeshTileData(const uint8_t* data, int32_t dataSize);
