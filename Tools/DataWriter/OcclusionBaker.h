#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Bakes occlusion data blobs from a description of tiles, cells, portals, clusters and objects. The player never
// bakes: the data writer makes the blobs of its fixtures and samples this way, and tests make theirs.
//
// Points are inside a box when min <= p < max on every axis, the maximum counting as inside where it is the
// maximum of the enclosing tile (or of the world, for tiles): the rule by which the baked trees send a point on a
// split to the upper side. A cell is the part of its box in front of each of its planes (a x + b y + c z + d >= 0,
// evaluated as the run time does); where cells overlap the first one listed holds the point.

using OcclusionBakePoint = std::array<float, 3>;

struct OcclusionBakeBox
{
    OcclusionBakePoint min{};
    OcclusionBakePoint max{};
};

struct OcclusionBakePlane
{
    float a = 0, b = 0, c = 0, d = 0;
};

// A node of the tile tree, in any order; node 0 is the root. An inner node splits its box at `split` along `axis`
// into `lower` (below) and `upper` (at or above).
struct OcclusionBakeTreeNode
{
    int axis = -1; // -1 for a leaf
    float split = 0;
    int lower = -1;
    int upper = -1;
    int tile = -1;           // the tile the node carries (its box is the node's box), -1 for none
    float levelDistance = 0; // beyond it tile selection does not descend below the node
};

struct OcclusionBakeCell
{
    OcclusionBakeBox box;
    std::vector<OcclusionBakePlane> planes;
    std::vector<uint32_t> clusters; // none, one, or several (listed as runs of the cluster stream)
};

// What every portal has: its rectangle on face (axis x 2 + side) at `plane`, spanning the extents on the next axis
// and on the one after (quantized against its tile's box, or the world box for the cluster graph); whether it leads
// out of the data, whether the ray walk ignores it, and for a gate portal its gates.
struct OcclusionBakePortalShape
{
    bool outside = false;
    bool rayIgnore = false;
    uint32_t face = 0;
    float plane = 0;
    float extentMin[2] = {0, 0};
    float extentMax[2] = {0, 0};
    bool gate = false;
    std::vector<int32_t> gates;
};

// A portal from a cell of its tile: to a cell of the same tile, of another tile, or out of the data; a gate portal
// has a box instead of its rectangle.
struct OcclusionBakePortal : OcclusionBakePortalShape
{
    uint32_t cell = 0;
    int targetTile = -1; // index into the tiles; -1 for this tile
    uint32_t targetCell = 0;
    OcclusionBakeBox gateBox;
};

struct OcclusionBakeTile
{
    float margin = 0;
    std::vector<OcclusionBakeCell> cells;
    std::vector<OcclusionBakePortal> portals;
};

// A portal of the cluster graph to another cluster; a gate portal has a polygon (its vertices in order; the baker
// stores the centre, normal, plane distance and radii before them).
struct OcclusionBakeClusterPortal : OcclusionBakePortalShape
{
    uint32_t target = 0;
    std::vector<OcclusionBakePoint> polygon;
};

struct OcclusionBakeCluster
{
    uint32_t values[3] = {0, 0, 0};
    std::vector<OcclusionBakeClusterPortal> portals;
};

struct OcclusionBakeCellRef
{
    uint32_t tile = 0;
    uint32_t cell = 0;
};

struct OcclusionBakeObject
{
    OcclusionBakeBox box;
    float minDistance = 0;
    float maxDistance = 1e19f;
    std::vector<OcclusionBakeCellRef> cells; // the cells that list the object
    int32_t userIndex = -1;
    OcclusionBakePoint reference{}; // for static visibility
    // 6 x 16 x 16 distances (face, then v, then u) as the upper halves of floats; empty: seen from any distance.
    std::vector<uint16_t> staticDistances;
};

enum class OcclusionBakeUserIndices
{
    Table, // a per-object user index table
    None,  // the lookup answers -1 for every object
    Absent // neither
};

enum class OcclusionBakeStatic
{
    None,
    CubeTables,   // per-object cube records with 4-bit codes and a palette
    DirectionBits // one bit per direction and object, set where the object is seen from any distance
};

struct OcclusionBakeInput
{
    OcclusionBakeBox world;
    std::vector<OcclusionBakeTreeNode> tree;
    std::vector<OcclusionBakeTile> tiles;
    std::vector<OcclusionBakeCluster> clusters;
    std::vector<OcclusionBakeObject> objects;
    std::vector<int32_t> userIdentifiers;
    float lodFloor = 0;
    bool distanceRecords = false;
    OcclusionBakeUserIndices userIndices = OcclusionBakeUserIndices::Table;
    OcclusionBakeStatic staticTables = OcclusionBakeStatic::None;
};

// Damages one named field of the written blob (tests of the validator), or lifts one of the baker's limits.
enum class OcclusionBakeDamage
{
    None,
    TileTablePastEnd,        // the header's tile table offset points past the end
    TileRecordPastEnd,       // the first tile's record offset points past the end
    LeafWidthZero,           // the first tile with leaf values stores width 0
    LeafPastCells,           // the first leaf that names a cell names the tile's cell count
    BspLeafPastCells,        // the first BSP node's front leaf names the tile's cell count
    BspChildBackwards,       // the first BSP node's front child becomes the node itself
    BspPlanePastEnd,         // the first BSP node names a plane past the end
    PortalToTile4096,        // the first portal to a cell leads to tile 4096
    PortalToMissingCell,     // the first portal to a cell leads to its tile's cell count
    PortalsPastEnd,          // the first cell with portals starts them past the end
    PortalFace7,             // the first portal lies on face 7
    ObjectRunPastObjects,    // the first object run starts at the object count
    ObjectStreamPastEnd,     // the object stream claims 2^32 - 1 entries
    ObjectRunsEndless,       // object runs of 0 bits, 2^32 - 1 of them, and a first cell listing 2^32 - 1 objects
    ClusterRunPastClusters,  // the first cluster run starts at the cluster count
    CellClusterPastClusters, // the first single cell cluster names the cluster count
    GateListPastEnd,         // the first gate portal's gate list starts past the end
    GateBoxPastEnd,          // the first tile gate portal's box starts past the end of the vertex pool
    ClusterPortalToMissing,  // the first cluster portal leads to the cluster count
    ClusterPolygonTooShort,  // the first cluster gate polygon has 2 entries
    FirstCellsPastTotal,     // the first-cell table's total becomes 0
    TileMatrixWrongPath,     // the first tile's matrix row loses its marker
    RankDirectoryWrong,      // the tile tree's first rank directory entry counts one inner node more
    TileBoundsNotFinite,     // the first tile's minimum x becomes infinite
    DataBoundsNotFinite,     // the data bounds' minimum x becomes NaN
    ObjectBoundsMisaligned,  // the object bounds offset moves by 2 bytes
    StaticCodesPastEnd,      // the first object's first face starts its codes past the end
    AllowDeepTrees,          // trees of more than 40 levels are written instead of refused
    AllowManyCells,          // tiles of more than 2047 cells are written instead of refused
};

struct OcclusionBakeOptions
{
    bool otherByteOrder = false;
    uint16_t version = 18;
    OcclusionBakeDamage damage = OcclusionBakeDamage::None;
};

// Writes the blob, or answers false with the reason for input it cannot bake (a tree that is no tree or deeper
// than 40 levels, a tile on no node or on two, a cell outside its tile, more than 2047 cells in a tile, a portal
// or an object naming a cell that does not exist, a field past its width, a damage the input has nothing for).
bool BakeOcclusionData(const OcclusionBakeInput& input, const OcclusionBakeOptions& options, std::vector<uint8_t>& blob,
                       std::string& error);

// The tile key (level-order index of its node) that each tile gets; empty for a tree the baker refuses.
std::vector<uint32_t> OcclusionBakeTileKeys(const OcclusionBakeInput& input);

// The reference answer to point location, by search of the boxes of the tree's leaves and of the cells: the tile
// (an index into the tiles) on the leaf that holds the point and the first cell that holds it, -1 each for none.
struct OcclusionBakeLocation
{
    int tile = -1;
    int cell = -1;
};
OcclusionBakeLocation LocateBakedPoint(const OcclusionBakeInput& input, const OcclusionBakePoint& point);
// The first cell of a tile whose box (within the tile's box) and planes hold the point, or -1.
int FindBakedCell(const OcclusionBakeTile& tile, const OcclusionBakeBox& tileBox, const OcclusionBakePoint& point);

// The 2-bit codes of a level-order tree (0-2 split axis, 3 leaf) followed by their rank directory, as stored.
std::vector<uint32_t> EncodeKdCodes(const std::vector<uint8_t>& codes);
