#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

// A polygon or off-mesh connection of the tiled mesh: polygon index (bits 0-15), kind (16-19), tile slot (20-47)
// and salt (48-63). 0 is the null reference.
using PolyRef = uint64_t;

// Result word of every mesh and query operation: the top bits say how it ended, the low 24 bits why.
using NavStatus = uint32_t;

constexpr NavStatus StatusFailure = 0x80000000u;
constexpr NavStatus StatusSuccess = 0x40000000u;
constexpr NavStatus StatusInProgress = 0x20000000u;
constexpr NavStatus StatusWrongMagic = 0x00000001u;
constexpr NavStatus StatusWrongVersion = 0x00000002u;
constexpr NavStatus StatusOutOfMemory = 0x00000004u;
constexpr NavStatus StatusInvalidParam = 0x00000008u;
constexpr NavStatus StatusBufferTooSmall = 0x00000010u;
constexpr NavStatus StatusOutOfNodes = 0x00000020u;
constexpr NavStatus StatusPartialResult = 0x00000040u;

inline bool NavStatusFailed(NavStatus status)
{
    return (status & StatusFailure) != 0;
}
inline bool NavStatusSucceeded(NavStatus status)
{
    return (status & StatusSuccess) != 0;
}

enum PolyRefKind : unsigned
{
    kPolyRefGround = 0,
    kPolyRefOffMesh = 1,
};

inline PolyRef EncodePolyRef(uint32_t salt, uint32_t tileIndex, uint32_t polyIndex)
{
    return (PolyRef(salt & 0xFFFFu) << 48) | (PolyRef(tileIndex & 0x0FFFFFFFu) << 20) | PolyRef(polyIndex & 0xFFFFu);
}
inline PolyRef EncodeOffMeshRef(uint32_t salt, uint32_t index)
{
    return (PolyRef(salt & 0xFFFFu) << 48) | (PolyRef(kPolyRefOffMesh) << 16) | PolyRef(index & 0xFFFFu);
}
inline uint32_t DecodePolyIndex(PolyRef ref)
{
    return uint32_t(ref & 0xFFFFu);
}
inline uint32_t DecodePolyKind(PolyRef ref)
{
    return uint32_t((ref >> 16) & 0xFu);
}
inline uint32_t DecodeTileIndex(PolyRef ref)
{
    return uint32_t((ref >> 20) & 0x0FFFFFFFu);
}
inline uint32_t DecodeSalt(PolyRef ref)
{
    return uint32_t(ref >> 48);
}
// A salt moves on when its tile or record leaves; it keeps 16 bits and skips 0.
inline uint32_t NextSalt(uint32_t salt)
{
    const uint32_t next = (salt + 1) & 0xFFFFu;
    return next == 0 ? 1 : next;
}

// Bake parameters of a navigation data set, as stored.
struct NavMeshParams
{
    float tileSize = 0.0f;
    float walkableHeight = 0.0f;
    float walkableRadius = 0.0f;
    float walkableClimb = 0.0f;
    float cellSize = 0.0f;

    static const char* GetTypeString() { return "NavMeshParams"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tileSize, "tileSize");
        transfer.Transfer(walkableHeight, "walkableHeight");
        transfer.Transfer(walkableRadius, "walkableRadius");
        transfer.Transfer(walkableClimb, "walkableClimb");
        transfer.Transfer(cellSize, "cellSize");
    }
};

// The tile blob, read in place: a 72-byte header, then vertices, polygons, detail records, detail vertices,
// detail triangles and BV nodes with no padding between them.
constexpr uint32_t kNavMeshMagic = 0x444E4156u;
constexpr int32_t kNavMeshVersion = 16;
constexpr int kNavMeshVertsPerPoly = 6;
constexpr uint16_t kNavMeshExtLink = 0x8000u;
// Polygon indices are 16 bits wide in references and links.
constexpr int kNavMeshMaxPolysPerTile = 65535;

struct NavMeshTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    int32_t reserved;
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};

struct NavMeshPoly
{
    uint16_t verts[kNavMeshVertsPerPoly];
    uint16_t neis[kNavMeshVertsPerPoly];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint8_t reserved[2];
};

struct PolyDetail
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};

struct NavBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i;
};

static_assert(sizeof(NavMeshTileHeader) == 72, "the stored tile header is 72 bytes");
static_assert(sizeof(NavMeshPoly) == 32, "a stored polygon is 32 bytes");
static_assert(sizeof(PolyDetail) == 12, "a stored detail record is 12 bytes");
static_assert(sizeof(NavBVNode) == 16, "a stored BV node is 16 bytes");

// Bytes a blob with these counts takes; computed in 64 bits so that no stored count can wrap it. Negative when a
// count is negative.
int64_t NavMeshTileDataSize(const NavMeshTileHeader& header);

// A link between polygons, or between a polygon and an off-mesh connection.
struct NavLink
{
    PolyRef ref;
    int32_t next;
    uint8_t edge;
    uint8_t side;
    uint8_t bmin;
    uint8_t bmax;
};

constexpr uint8_t kNavLinkInternal = 255;

struct OffMeshConnectionEnd
{
    Vector3f pos;
    Vector3f snappedPos;
    PolyRef connectedRef;
};

struct OffMeshConnection
{
    OffMeshConnectionEnd ends[2];
    float radius;
    float costOverride;
    uint8_t bidirectional;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userID;
    int32_t firstLink;
    uint32_t salt;
    int32_t next;
};

struct OffMeshConnectionParams
{
    Vector3f startPos;
    Vector3f endPos;
    float radius = 0.0f;
    float costOverride = -1.0f;
    uint8_t bidirectional = 0;
    uint32_t flags = 0;
    uint8_t area = 0;
    uint16_t linkType = 0;
    uint32_t userID = 0;
};
