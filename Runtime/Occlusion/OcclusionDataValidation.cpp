#include "Runtime/Occlusion/OcclusionDataValidation.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {
using u64 = unsigned long long;

// The validator's tile table holds a word per node of the tile tree; larger trees are refused.
constexpr uint32_t kMaxTreeNodes = 1u << 22;
// An entry of that table: 0 without a record, else 1 + the record's cell count (at most 2047), with the top bit once
// the walk has reached it.
constexpr uint16_t kTileReached = 0x8000;
constexpr uint32_t kNoTile = UINT32_MAX;

// The two fields of a stream's entries and the number of entries.
struct StreamShape
{
    const uint32_t* words = nullptr;
    uint32_t firstWidth = 0;
    uint32_t runWidth = 0;
    uint32_t entries = 0;
};

// The pools a gate portal refers to (0: absent) and the block's size.
struct GatePools
{
    u64 size, gates, vertices;
};

// A gate list reference (count in bits 0-11, first gate in bits 12-31) inside the gate list pool.
inline bool GateListInPool(const GatePools& pools, uint32_t reference)
{
    const u64 count = reference & kPortalReferenceCountMask;
    const u64 first = pools.gates + u64(reference >> kPortalReferenceFirstShift) * 4;
    return count == 0 || (pools.gates != 0 && first + count * 4 <= pools.size);
}

// A tile gate portal's box: the two vertex-pool entries from the first, whatever the count says.
inline bool GateBoxInPool(const GatePools& pools, uint32_t geometry)
{
    const u64 first = pools.vertices + u64(geometry >> kPortalReferenceFirstShift) * kVertexBytes;
    return pools.vertices != 0 && first + 2 * kVertexBytes <= pools.size;
}

inline bool GateInPools(const GatePools& pools, const uint8_t* portal)
{
    return GateListInPool(pools, OcclusionWordAt(portal, 8)) && GateBoxInPool(pools, OcclusionWordAt(portal, 12));
}

// Checks a run of tile portals in a function of its own, so that its values stay in registers: true when one may be
// at fault; the caller then checks them one by one, which names the fault. Faces and targets are checked without
// branches (they would follow the irregular mix of portals in the tile, to other tiles and out of the data); gates
// are rare.
__attribute__((noinline)) bool PortalsSuspect(const uint8_t* portals, uint32_t count, const uint16_t* tiles,
                                              uint32_t keys, const GatePools& pools)
{
    uint32_t suspect = 0;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* portal = portals + size_t(index) * kPortalBytes;
        const uint32_t word0 = OcclusionWordAt(portal, 0);
        const uint32_t word1 = OcclusionWordAt(portal, 4);
        const uint32_t target = word0 & kPortalTargetMask;
        const uint32_t entry = target < keys ? tiles[target] & ~kTileReached : 0;
        const uint32_t missing = (word1 >> 16) + 1 >= entry;
        const uint32_t inside = ((word0 >> 28) & 1) ^ 1;
        // Faces 6 and 7 have the top two bits set.
        suspect |= uint32_t(word0 >= (6u << kPortalFaceShift)) | (inside & missing);
        if ((word0 & kPortalGate) && !GateInPools(pools, portal))
            return true;
    }
    return suspect != 0;
}

// A cell's runs are taken from its first entry until its count is used up; each must name existing items.
// Each entry read costs one of the validator's steps.
struct RunFault
{
    enum Kind
    {
        kNone,
        kPastStream,
        kPastLimit,
        kOutOfSteps
    } kind = kNone;
    uint32_t first = 0, taken = 0;
};

inline RunFault FindRunFault(const StreamShape& stream, uint32_t firstEntry, uint32_t total, uint32_t limit, u64& steps)
{
    for (u64 entry = firstEntry; total != 0; ++entry) {
        if (entry >= stream.entries)
            return {RunFault::kPastStream};
        if (steps == 0)
            return {RunFault::kOutOfSteps};
        --steps;
        const OcclusionRun run =
            OcclusionStreamEntry(stream.words, stream.firstWidth, stream.runWidth, static_cast<uint32_t>(entry));
        const uint32_t taken = std::min(run.length, total);
        if (u64(run.first) + taken > limit)
            return {RunFault::kPastLimit, run.first, taken};
        total -= taken;
    }
    return {};
}

// What a tile's cells are checked against.
struct CellLimits
{
    StreamShape objects, clusters;
    uint32_t objectCount, clusterCount;
    bool singleClusters; // the tile's cells carry cluster indices
};

// Checks a tile's cells in one pass of their own, so that its values stay in registers: true when every cell's
// object and cluster runs and its single cluster are sound and each cell's portals follow the previous cell's (as
// the baker writes them), so that the portals can be checked as one span [first, end). Otherwise the caller checks
// the cells one by one, which names the fault.
__attribute__((noinline)) bool CellsSound(const uint8_t* cells, uint32_t count, const CellLimits& limits,
                                          uint32_t& firstPortal, u64& endPortal, u64& steps)
{
    firstPortal = count != 0 ? OcclusionWordAt(cells, kCellFirstPortal) : 0;
    u64 next = firstPortal;
    bool sound = true;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* cell = cells + size_t(index) * kTileCellBytes;
        sound = sound && OcclusionWordAt(cell, kCellFirstPortal) == next;
        next += OcclusionWordAt(cell, kCellPortalCount);
        sound = sound && FindRunFault(limits.objects, OcclusionWordAt(cell, kCellFirstObjectEntry),
                                      OcclusionWordAt(cell, kCellObjectCount), limits.objectCount, steps)
                                 .kind == RunFault::kNone;
        const uint32_t clusterCount = OcclusionWordAt(cell, kCellClusterCount);
        const uint32_t cluster = OcclusionWordAt(cell, kCellCluster);
        if (clusterCount != 0)
            sound = sound && FindRunFault(limits.clusters, cluster, clusterCount, limits.clusterCount, steps).kind ==
                                 RunFault::kNone;
        else
            sound = sound && (!limits.singleClusters || cluster == UINT32_MAX || cluster < limits.clusterCount);
    }
    endPortal = next;
    return sound;
}

// Whether a tree's rank directory holds the counts of inner nodes its codes give, so that every rank R(n) the
// queries take from it is exact (a wrong count would send them to leaves and children that do not exist).
bool RankDirectorySound(const uint32_t* codes, uint32_t nodes)
{
    const uint32_t* directory = codes + KdCodeWords(nodes);
    const uint32_t level1 = nodes / 65536;
    const uint32_t level3 = level1 + (KdLevel2Entries(nodes) + 1) / 2;
    uint32_t total = 0, inBlock = 0, inPage = 0; // inner nodes before p, since its 65536- and its 256-node block
    for (uint32_t word = 0; (uint64_t(word) + 1) * 16 <= nodes; ++word) {
        uint32_t leaves = codes[word] & (codes[word] >> 1) & 0x55555555u;
        leaves = (leaves & 0x33333333u) + ((leaves >> 2) & 0x33333333u);
        leaves = (leaves + (leaves >> 4)) & 0x0F0F0F0Fu;
        const uint32_t inner = 16 - ((leaves * 0x01010101u) >> 24);
        total += inner, inBlock += inner, inPage += inner;
        const uint32_t position = (word + 1) * 16;
        uint32_t stored, expected;
        if (position % 65536 == 0) {
            stored = directory[position / 65536 - 1], expected = total;
            inBlock = inPage = 0;
        } else if (position % 256 == 0) {
            const uint32_t entry = position / 256 - position / 65536 - 1;
            stored = (directory[level1 + entry / 2] >> (16 * (entry % 2))) & 0xFFFF, expected = inBlock;
            inPage = 0;
        } else {
            const uint32_t entry = position / 16 - position / 256 - 1;
            stored = (directory[level3 + entry / 4] >> (8 * (entry % 4))) & 0xFF, expected = inPage;
        }
        if (stored != expected)
            return false;
    }
    return true;
}

class Validator
{
public:
    explicit Validator(const OcclusionData* data) : m_Bytes(OcclusionBytes(data)) {}
    ~Validator() { std::free(m_Tiles); }
    Validator(const Validator&) = delete;
    Validator& operator=(const Validator&) = delete;

    std::string Run(const OcclusionData* data);

private:
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Fits(u64 at, u64 bytes) const { return at <= m_Size && bytes <= m_Size - at; }
    // Takes steps from the budget that bounds the validator's work; false with the fault when it is spent.
    bool Spend(u64 steps);
    uint32_t Word(u64 at) const { return OcclusionWordAt(m_Bytes, at); }
    const uint32_t* Words(u64 at) const { return reinterpret_cast<const uint32_t*>(m_Bytes + at); }
    bool Finite(u64 at, int count) const;
    // The table that the structure at `base` reaches through its offset field, `bytes` long: at is 0 when the
    // offset is 0 (a fault when the table is required), else the table's position in the block.
    bool Reach(u64 base, uint32_t field, u64 bytes, bool required, const char* name, u64& at);
    __attribute__((noinline)) bool ReachFault(u64 position, u64 bytes, const char* name);

    bool CheckHeader();
    bool CollectTiles();
    bool CheckTileTree();
    __attribute__((noinline)) bool CheckTileRecord(uint32_t tile, u64 record, uint32_t level, uint64_t path);
    __attribute__((noinline)) bool CheckCellTree(u64 record, uint32_t cellCount);
    bool CheckSmallTree(const uint32_t* codes, uint32_t nodes, const uint32_t* values, uint32_t width,
                        uint32_t cellCount, bool& ordered);
    bool CheckLeafValue(uint32_t value, uint32_t cellCount);
    __attribute__((noinline)) bool CheckBspNodes(uint32_t cellCount);
    __attribute__((noinline)) bool CheckCell(u64 cell, uint32_t clusterFlag);
    __attribute__((noinline)) bool CheckTilePortal(u64 portal, uint32_t index);
    __attribute__((noinline)) bool CheckGatePortal(u64 portal, uint32_t index);
    bool CheckGateList(uint32_t reference, uint32_t index);
    bool CheckRuns(const StreamShape& stream, uint32_t firstEntry, uint32_t total, uint32_t limit, const char* what);
    bool CheckTilePath(uint32_t tile, uint32_t level, uint64_t path);
    bool CheckClusters();
    bool CheckStaticTables();
    // The cell count of a tile key's record, or kNoTile.
    uint32_t CellsOfTile(uint32_t tile) const;

    const uint8_t* m_Bytes;
    u64 m_Size = 0;
    // Tables may be shared (two cells listing the same portals or runs, two tiles the same cell tree), so that the
    // work is bounded by a budget rather than by the block's size alone: a sound block takes a few steps per record,
    // well below 32 per byte.
    u64 m_Steps = 0;
    std::string m_Fault;
    // What the fault text names: a tile, a cell of it, a cluster or an object (-1: none).
    long long m_Tile = -1, m_Cell = -1, m_Cluster = -1, m_Object = -1;

    uint32_t m_TreeNodes = 0;
    // Per tile key: whether it has a record, whether the tree walk reached it, and its record's cell count.
    uint16_t* m_Tiles = nullptr;
    uint32_t m_Records = 0;
    u64 m_TreeCodes = 0, m_TileTable = 0, m_FirstCells = 0, m_TileMatrix = 0;
    uint32_t m_TileCount = 0, m_Columns = 0, m_ObjectCount = 0, m_ClusterCount = 0;
    StreamShape m_Objects, m_Clusters;
    u64 m_ClusterPortals = 0, m_VertexPool = 0, m_GatePool = 0;
    // The BSP nodes of the tile still to check, smallest first.
    std::vector<uint32_t> m_BspPending;
    u64 m_BspNodes = 0, m_BspPlanes = 0, m_TilePortals = 0;
};

bool Validator::Fail(const char* format, ...)
{
    char prefix[96] = "";
    if (m_Tile >= 0 && m_Cell >= 0)
        std::snprintf(prefix, sizeof(prefix), "tile %lld, cell %lld: ", m_Tile, m_Cell);
    else if (m_Tile >= 0)
        std::snprintf(prefix, sizeof(prefix), "tile %lld: ", m_Tile);
    else if (m_Cluster >= 0)
        std::snprintf(prefix, sizeof(prefix), "cluster %lld: ", m_Cluster);
    else if (m_Object >= 0)
        std::snprintf(prefix, sizeof(prefix), "object %lld: ", m_Object);
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    m_Fault = std::string(prefix) + text;
    return false;
}

bool Validator::Finite(u64 at, int count) const
{
    for (int index = 0; index < count; ++index)
        if (!std::isfinite(OcclusionFloatAt(m_Bytes, at + 4 * index)))
            return false;
    return true;
}

bool Validator::Spend(u64 steps)
{
    if (steps <= m_Steps) {
        m_Steps -= steps;
        return true;
    }
    m_Steps = 0;
    return Fail("its tables are shared so widely that checking them takes more than %llu steps",
                32 * m_Size + (1u << 20));
}

inline bool Validator::Reach(u64 base, uint32_t field, u64 bytes, bool required, const char* name, u64& at)
{
    const uint32_t stored = Word(base + field);
    at = 0;
    if (stored == 0)
        return !required || Fail("%s is absent", name);
    const u64 position = base + stored;
    if (position % 4 != 0 || !Fits(position, bytes))
        return ReachFault(position, bytes, name);
    at = position;
    return true;
}

bool Validator::ReachFault(u64 position, u64 bytes, const char* name)
{
    if (position % 4 != 0)
        return Fail("%s at offset %llu is not on a 4-byte boundary", name, position);
    return Fail("%s at offset %llu (%llu bytes) runs past the end of the %llu-byte block", name, position, bytes,
                m_Size);
}

bool Validator::CheckHeader()
{
    if (!Finite(kHeaderBoundsMin, 6))
        return Fail("the data bounds are not finite");
    m_TreeNodes = PackedCountNodes(Word(kHeaderTileTreeCount));
    const u64 nodes = m_TreeNodes;
    const bool tree = nodes != 0;
    u64 ignored;
    if (!Reach(0, kHeaderTileTreeCodes, u64(KdCodeWords(m_TreeNodes) + KdRankDirectoryWords(m_TreeNodes)) * 4, tree,
               "the tile tree's codes", m_TreeCodes) ||
        !Reach(0, kHeaderTileTreeSplits, nodes * 4, tree, "the tile tree's split values", ignored) ||
        !Reach(0, kHeaderLevelDistances, nodes * 4, false, "the tile tree's level distances", ignored) ||
        !Reach(0, kHeaderTileTable, nodes * 4, tree, "the tile table", m_TileTable))
        return false;
    m_TileCount = Word(kHeaderTileCount);
    m_Columns = Word(kHeaderTileMatrixColumns);
    if (!Reach(0, kHeaderFirstCells, (u64(m_TileCount) + 1) * 4, false, "the first-cell table", m_FirstCells) ||
        !Reach(0, kHeaderTileMatrix, (u64(m_TileCount) * m_Columns + 31) / 32 * 4, false, "the tile matrix",
               m_TileMatrix))
        return false;

    m_ObjectCount = Word(kHeaderObjectCount);
    const u64 objects = m_ObjectCount;
    if (!Reach(0, kHeaderObjectBounds, objects * kObjectBoundsBytes, objects != 0, "the object bounds", ignored) ||
        !Reach(0, kHeaderObjectRecords, objects * kObjectRecordBytes, false, "the object records", ignored) ||
        !Reach(0, kHeaderUserIndices, objects * 4, false, "the user index table", ignored))
        return false;
    const uint32_t widths = Word(kHeaderStreamWidths);
    const auto stream = [&](uint32_t field, uint32_t countField, uint32_t firstShift, uint32_t runShift,
                            const char* name, StreamShape& shape) {
        shape.firstWidth = (widths >> firstShift) & 0x1F;
        shape.runWidth = (widths >> runShift) & 0x1F;
        shape.entries = Word(countField);
        const u64 bytes = (u64(shape.entries) * (shape.firstWidth + shape.runWidth) + 31) / 32 * 4;
        u64 at;
        if (!Reach(0, field, bytes, bytes != 0, name, at))
            return false;
        shape.words = at ? Words(at) : nullptr;
        return true;
    };
    if (!stream(kHeaderObjectStream, kHeaderObjectStreamCount, kStreamWidthObjectFirstShift, kStreamWidthObjectRunShift,
                "the cell object stream", m_Objects) ||
        !stream(kHeaderClusterStream, kHeaderClusterStreamCount, kStreamWidthClusterFirstShift,
                kStreamWidthClusterRunShift, "the cell cluster stream", m_Clusters))
        return false;
    const u64 identifiers = Word(kHeaderUserIdentifierCount);
    m_ClusterCount = Word(kHeaderClusterCount);
    // The pools and the cluster graph's portal table have no stored length: their entries are checked where a
    // portal names them.
    return Reach(0, kHeaderUserIdentifiers, identifiers * 4, identifiers != 0, "the user identifier table", ignored) &&
           Reach(0, kHeaderClusters, u64(m_ClusterCount) * kClusterRecordBytes, m_ClusterCount != 0,
                 "the cluster table", ignored) &&
           Reach(0, kHeaderClusterPortals, 0, false, "the cluster portal table", m_ClusterPortals) &&
           Reach(0, kHeaderVertexPool, 0, false, "the vertex pool", m_VertexPool) &&
           Reach(0, kHeaderGatePool, 0, false, "the gate list pool", m_GatePool);
}

// Every node's entry of the tile table: a record inside the block, of at most 2047 cells, whose cell count the
// portals' checks then read from this compact table rather than from records all over the block.
bool Validator::CollectTiles()
{
    if (m_TreeNodes > kMaxTreeNodes)
        return Fail("the tile tree has %u nodes, more than %u", m_TreeNodes, kMaxTreeNodes);
    if (m_TreeNodes == 0)
        return true;
    m_Tiles = static_cast<uint16_t*>(std::calloc(m_TreeNodes, sizeof(uint16_t)));
    if (!m_Tiles)
        return Fail("there is no memory to check its %u tiles", m_TreeNodes);
    // The records lie far apart: each is asked for a while before its cell count is read.
    constexpr uint32_t kAhead = 16;
    for (uint32_t tile = 0; tile < m_TreeNodes; ++tile) {
        if (tile + kAhead < m_TreeNodes) {
            const u64 ahead = Word(m_TileTable + u64(tile + kAhead) * 4);
            if (ahead != 0 && Fits(ahead, kOcclusionTileBytes))
                __builtin_prefetch(m_Bytes + ahead + kTileCellInfo);
        }
        const u64 record = Word(m_TileTable + u64(tile) * 4);
        if (record == 0)
            continue;
        m_Tile = tile;
        if (record % 4 != 0)
            return Fail("its record at offset %llu is not on a 4-byte boundary", record);
        if (!Fits(record, kOcclusionTileBytes))
            return Fail("its record at offset %llu runs past the end of the %llu-byte block", record, m_Size);
        const uint32_t cells = Word(record + kTileCellInfo) & kTileCellCountMask;
        if (cells > kOcclusionMaxTileCells)
            return Fail("%u cells, more than %u", cells, kOcclusionMaxTileCells);
        m_Tiles[tile] = static_cast<uint16_t>(1 + cells);
        ++m_Records;
    }
    m_Tile = -1;
    return true;
}

// A depth-first walk of the reachable tree: every child inside the tree, no leaf more than 40 levels down, and
// each record on the way checked with the path that leads to it. Each node but the root is the child of exactly one
// inner node, so the walk meets every node once; a record it does not meet lies on no path of the tile matrix.
bool Validator::CheckTileTree()
{
    if (m_TreeNodes == 0)
        return true;
    const uint32_t* codes = Words(m_TreeCodes);
    if (!RankDirectorySound(codes, m_TreeNodes))
        return Fail("the tile tree's rank directory does not match its codes");
    struct Step
    {
        uint32_t node;
        uint32_t level;
        uint64_t path; // bit i: the step from level i + 1 went to the lower child
    };
    Step stack[kOcclusionMaxTreeLevels + 2];
    uint32_t top = 0, reached = 0;
    stack[top++] = {0, 1, 0};
    while (top > 0) {
        const Step step = stack[--top];
        if (m_Tiles[step.node] != 0) {
            m_Tiles[step.node] |= kTileReached;
            ++reached;
            if (!CheckTileRecord(step.node, Word(m_TileTable + u64(step.node) * 4), step.level, step.path))
                return false;
        }
        if (KdCodeOf(codes, step.node) == kKdLeafCode)
            continue;
        const uint32_t rank = KdInnerRank(codes, m_TreeNodes, step.node);
        if (KdUpperChild(rank) >= m_TreeNodes)
            return Fail("the tile tree's node %u has children past its %u nodes", step.node, m_TreeNodes);
        if (step.level + 1 > kOcclusionMaxTreeLevels)
            return Fail("the tile tree is deeper than %u levels", kOcclusionMaxTreeLevels);
        const uint64_t lower = uint64_t(1) << (step.level - 1);
        // The lower child on top: records are met in the order of their leaves' boxes along the splits.
        stack[top++] = {KdUpperChild(rank), step.level + 1, step.path};
        stack[top++] = {KdLowerChild(rank), step.level + 1, step.path | lower};
    }
    if (reached == m_Records)
        return true;
    for (uint32_t tile = 0; tile < m_TreeNodes; ++tile)
        if (m_Tiles[tile] != 0 && !(m_Tiles[tile] & kTileReached)) {
            m_Tile = tile;
            return Fail("its node is not reached from the root");
        }
    return true;
}

uint32_t Validator::CellsOfTile(uint32_t tile) const
{
    const uint32_t entry = tile < m_TreeNodes ? m_Tiles[tile] & ~kTileReached : 0;
    return entry != 0 ? entry - 1 : kNoTile;
}

bool Validator::CheckTileRecord(uint32_t tile, u64 record, uint32_t level, uint64_t path)
{
    m_Tile = tile;
    if (tile >= m_TileCount)
        return Fail("its key lies past the %u tiles of the first-cell table and the tile matrix", m_TileCount);
    if (!Finite(record + kTileBoundsMin, 6))
        return Fail("its bounds are not finite");
    const uint32_t info = Word(record + kTileCellInfo);
    const uint32_t cellCount = info & kTileCellCountMask;
    if (!CheckTilePath(tile, level, path) || !CheckCellTree(record, cellCount))
        return false;
    u64 cells;
    if (!Reach(record, kTileCells, u64(cellCount) * kTileCellBytes, cellCount != 0, "its cell table", cells) ||
        !Reach(record, kTilePortals, 0, false, "its portal table", m_TilePortals))
        return false;
    if (cellCount != 0) {
        if (m_FirstCells == 0)
            return Fail("the first-cell table is absent");
        const long long first = static_cast<int32_t>(Word(m_FirstCells + u64(tile) * 4));
        const long long total = static_cast<int32_t>(Word(m_FirstCells + u64(m_TileCount) * 4));
        if (first < 0 || first + cellCount > total)
            return Fail("its cells %lld to %lld lie outside the %lld cells of the first-cell table", first,
                        first + cellCount - 1, total);
    }
    const uint32_t clusterFlag = info >> kTileClusterFlagShift;
    const CellLimits limits{m_Objects, m_Clusters, m_ObjectCount, m_ClusterCount, clusterFlag != 0};
    uint32_t firstPortal;
    u64 endPortal;
    if (CellsSound(m_Bytes + cells, cellCount, limits, firstPortal, endPortal, m_Steps) &&
        endPortal - firstPortal <= m_Steps) {
        m_Steps -= endPortal - firstPortal;
        const u64 span = (endPortal - firstPortal) * kPortalBytes;
        const u64 portals = m_TilePortals + u64(firstPortal) * kPortalBytes;
        const GatePools pools{m_Size, m_GatePool, m_VertexPool};
        if (span == 0 || (m_TilePortals != 0 && Fits(portals, span) &&
                          !PortalsSuspect(m_Bytes + portals, static_cast<uint32_t>(endPortal - firstPortal), m_Tiles,
                                          std::min(m_TileCount, m_TreeNodes), pools))) {
            m_Tile = -1;
            return true;
        }
    }
    for (uint32_t cell = 0; cell < cellCount; ++cell) {
        m_Cell = cell;
        if (!CheckCell(cells + u64(cell) * kTileCellBytes, clusterFlag))
            return false;
    }
    m_Cell = -1;
    m_Tile = -1;
    return true;
}

// Row `tile` of the matrix: zero bits, the marker, then the path from the root (1 the lower child, 0 the upper).
bool Validator::CheckTilePath(uint32_t tile, uint32_t level, uint64_t path)
{
    if (m_TileMatrix == 0)
        return Fail("the tile matrix is absent");
    const uint32_t* matrix = Words(m_TileMatrix);
    const u64 start = u64(tile) * m_Columns;
    bool sound = m_Columns >= level;
    const u64 zeros = sound ? m_Columns - level : 0;
    for (u64 bit = 0; sound && bit < zeros; bit += 62)
        sound = ReadOcclusionBits(matrix, start + bit, static_cast<uint32_t>(std::min<u64>(62, zeros - bit))) == 0;
    sound = sound && ReadOcclusionBits(matrix, start + zeros, level) == (1 | (path << 1));
    return sound || Fail("its tile matrix row does not lead to its node");
}

bool Validator::CheckCellTree(u64 record, uint32_t cellCount)
{
    const uint32_t packed = Word(record + kTileCellTreeCount);
    const uint32_t nodes = PackedCountNodes(packed);
    const uint32_t width = PackedCountWidth(packed);
    u64 codesAt, valuesAt, ignored;
    if (!Reach(record, kTileCellTreeCodes, u64(KdCodeWords(nodes) + KdRankDirectoryWords(nodes)) * 4, nodes != 0,
               "its cell tree's codes", codesAt))
        return false;
    const uint32_t explicitSplits = std::min(Word(record + kTileExplicitSplitCount), nodes);
    if (!Reach(record, kTileSplits, u64(explicitSplits) * 4, explicitSplits != 0, "its split values", ignored))
        return false;
    if (nodes == 0)
        return true;
    const uint32_t* codes = Words(codesAt);
    if (!Spend(nodes))
        return false;
    if (!RankDirectorySound(codes, nodes))
        return Fail("its cell tree's rank directory does not match its codes");
    const uint32_t leaves = nodes - KdInnerRank(codes, nodes, nodes - 1);
    if (Word(record + kTileLeafValues) != 0 && (width < 1 || width > 31))
        return Fail("its leaf values are %u bits wide (1 to 31)", width);
    if (!Reach(record, kTileLeafValues, u64(PackedValueWords(leaves, width)) * 4, false, "its leaf values", valuesAt) ||
        !Reach(record, kTileBspNodes, 0, false, "its BSP node table", m_BspNodes) ||
        !Reach(record, kTileBspPlanes, 0, false, "its BSP plane table", m_BspPlanes))
        return false;
    const uint32_t* values = valuesAt ? Words(valuesAt) : nullptr;
    m_BspPending.clear();
    bool ordered = true;
    if (nodes <= 64) {
        if (!CheckSmallTree(codes, nodes, values, width, cellCount, ordered))
            return false;
        if (ordered)
            return CheckBspNodes(cellCount);
        m_BspPending.clear();
    }
    uint32_t stack[2 * kOcclusionMaxTreeLevels + 2][2];
    uint32_t top = 0;
    stack[top][0] = 0;
    stack[top++][1] = 1;
    while (top > 0) {
        const uint32_t node = stack[--top][0];
        const uint32_t level = stack[top][1];
        const uint32_t rank = KdInnerRank(codes, nodes, node);
        if (KdCodeOf(codes, node) == kKdLeafCode) {
            if (!CheckLeafValue(PackedValueAt(values, width, node - rank), cellCount))
                return false;
            continue;
        }
        if (KdUpperChild(rank) >= nodes)
            return Fail("its cell tree's node %u has children past its %u nodes", node, nodes);
        if (level + 1 > kOcclusionMaxTreeLevels)
            return Fail("its cell tree is deeper than %u levels", kOcclusionMaxTreeLevels);
        stack[top][0] = KdLowerChild(rank);
        stack[top++][1] = level + 1;
        stack[top][0] = KdUpperChild(rank);
        stack[top++][1] = level + 1;
    }
    return CheckBspNodes(cellCount);
}

// A tree of at most 64 nodes (the common cell tree) in one pass in node order, each node's rank counted on the
// way: when every reached inner node's children come after it, as in a tree stored in level order, the pass meets
// each reached node after its parent. Otherwise `ordered` is cleared and the caller walks the tree instead. Such a
// tree has at most 32 levels, within the walker's 40.
bool Validator::CheckSmallTree(const uint32_t* codes, uint32_t nodes, const uint32_t* values, uint32_t width,
                               uint32_t cellCount, bool& ordered)
{
    uint64_t reached = 1;
    uint32_t inner = 0;
    for (uint32_t node = 0; node < nodes; ++node) {
        const bool leaf = KdCodeOf(codes, node) == kKdLeafCode;
        inner += leaf ? 0 : 1;
        if (!((reached >> node) & 1))
            continue;
        if (leaf) {
            if (!CheckLeafValue(PackedValueAt(values, width, node - inner), cellCount))
                return false;
            continue;
        }
        if (KdUpperChild(inner) >= nodes)
            return Fail("its cell tree's node %u has children past its %u nodes", node, nodes);
        if (KdLowerChild(inner) <= node) {
            ordered = false;
            return true;
        }
        reached |= uint64_t(3) << KdLowerChild(inner);
    }
    return true;
}

inline bool Validator::CheckLeafValue(uint32_t value, uint32_t cellCount)
{
    if (value == kPackedNone)
        return true;
    if (!(value & kPackedBspFlag))
        return value < cellCount || Fail("a leaf names cell %u of its %u", value, cellCount);
    if (m_BspNodes == 0 || m_BspPlanes == 0)
        return Fail("a leaf names BSP node %u, but its BSP tables are absent", value & ~kPackedBspFlag);
    m_BspPending.push_back(value & ~kPackedBspFlag);
    std::push_heap(m_BspPending.begin(), m_BspPending.end(), std::greater<>());
    return true;
}

// Every node the tile's leaves reach lies in the block, names a plane in the block and leaf cells of the tile, and
// its child nodes come after it, so that no descent goes round in a circle. The nodes are taken in increasing
// order, so that one reached by several paths is checked once.
bool Validator::CheckBspNodes(uint32_t cellCount)
{
    uint64_t last = UINT64_MAX;
    while (!m_BspPending.empty()) {
        std::pop_heap(m_BspPending.begin(), m_BspPending.end(), std::greater<>());
        const uint32_t node = m_BspPending.back();
        m_BspPending.pop_back();
        if (!Spend(1))
            return false;
        if (node == last)
            continue;
        last = node;
        const u64 at = m_BspNodes + u64(node) * kBspNodeBytes;
        if (!Fits(at, kBspNodeBytes))
            return Fail("its BSP node %u runs past the end of the %llu-byte block", node, m_Size);
        const uint32_t flags = Word(at);
        const uint32_t children = Word(at + 4);
        const uint32_t plane = flags & kBspPlaneMask;
        if (!Fits(m_BspPlanes + u64(plane) * kBspPlaneBytes, kBspPlaneBytes))
            return Fail("its BSP node %u names plane %u past the end of the %llu-byte block", node, plane, m_Size);
        const uint32_t sides[2][2] = {{children & 0xFFFF, flags & kBspBackLeaf},
                                      {children >> 16, flags & kBspFrontLeaf}};
        for (const auto& side : sides) {
            if (side[1] != 0) {
                if (side[0] != kBspNoCell && side[0] >= cellCount)
                    return Fail("its BSP node %u names cell %u of its %u", node, side[0], cellCount);
            } else if (side[0] <= node) {
                return Fail("its BSP node %u leads back to node %u", node, side[0]);
            } else {
                m_BspPending.push_back(side[0]);
                std::push_heap(m_BspPending.begin(), m_BspPending.end(), std::greater<>());
            }
        }
    }
    return true;
}

bool Validator::CheckCell(u64 cell, uint32_t clusterFlag)
{
    const uint32_t firstPortal = Word(cell + kCellFirstPortal);
    const uint32_t portalCount = Word(cell + kCellPortalCount);
    if (portalCount != 0) {
        if (m_TilePortals == 0)
            return Fail("its portals are listed, but the tile's portal table is absent");
        const u64 first = m_TilePortals + u64(firstPortal) * kPortalBytes;
        if (!Fits(first, u64(portalCount) * kPortalBytes))
            return Fail("its portals %u to %llu run past the end of the %llu-byte block", firstPortal,
                        u64(firstPortal) + portalCount - 1, m_Size);
        if (!Spend(portalCount))
            return false;
        const GatePools pools{m_Size, m_GatePool, m_VertexPool};
        const bool suspect =
            PortalsSuspect(m_Bytes + first, portalCount, m_Tiles, std::min(m_TileCount, m_TreeNodes), pools);
        for (uint32_t index = 0; suspect && index < portalCount; ++index)
            if (!CheckTilePortal(first + u64(index) * kPortalBytes, index))
                return false;
    }
    if (!CheckRuns(m_Objects, Word(cell + kCellFirstObjectEntry), Word(cell + kCellObjectCount), m_ObjectCount,
                   "object"))
        return false;
    const uint32_t clusterCount = Word(cell + kCellClusterCount);
    if (clusterCount != 0)
        return CheckRuns(m_Clusters, Word(cell + kCellCluster), clusterCount, m_ClusterCount, "cluster");
    const int32_t cluster = static_cast<int32_t>(Word(cell + kCellCluster));
    if (clusterFlag != 0 && cluster != -1 && (cluster < 0 || uint32_t(cluster) >= m_ClusterCount))
        return Fail("its cluster %d is not one of the %u clusters", cluster, m_ClusterCount);
    return true;
}

bool Validator::CheckTilePortal(u64 portal, uint32_t index)
{
    const uint32_t word0 = Word(portal);
    if ((word0 >> kPortalFaceShift) > 5)
        return Fail("portal %u lies on face %u (0 to 5)", index, word0 >> kPortalFaceShift);
    if (!(word0 & kPortalOutside)) {
        const uint32_t target = word0 & kPortalTargetMask;
        if (target >= m_TileCount)
            return Fail("portal %u leads to tile %u of %u", index, target, m_TileCount);
        const uint32_t targetCells = CellsOfTile(target);
        if (targetCells == kNoTile)
            return Fail("portal %u leads to tile %u, which has no record", index, target);
        const uint32_t targetCell = Word(portal + 4) >> 16;
        if (targetCell >= targetCells)
            return Fail("portal %u leads to cell %u of the %u of tile %u", index, targetCell, targetCells, target);
    }
    return !(word0 & kPortalGate) || CheckGatePortal(portal, index);
}

bool Validator::CheckGatePortal(u64 portal, uint32_t index)
{
    const uint32_t geometry = Word(portal + 12);
    if (!CheckGateList(Word(portal + 8), index))
        return false;
    return GateBoxInPool({m_Size, m_GatePool, m_VertexPool}, geometry) ||
           Fail("portal %u's gate box at vertex %u lies outside the vertex pool", index,
                geometry >> kPortalReferenceFirstShift);
}

bool Validator::CheckGateList(uint32_t reference, uint32_t index)
{
    const uint32_t count = reference & kPortalReferenceCountMask;
    const uint32_t first = reference >> kPortalReferenceFirstShift;
    return GateListInPool({m_Size, m_GatePool, m_VertexPool}, reference) ||
           Fail("portal %u's gates %u to %u lie outside the gate list pool", index, first, first + count - 1);
}

bool Validator::CheckRuns(const StreamShape& stream, uint32_t firstEntry, uint32_t total, uint32_t limit,
                          const char* what)
{
    const RunFault fault = FindRunFault(stream, firstEntry, total, limit, m_Steps);
    if (fault.kind == RunFault::kOutOfSteps)
        return Spend(1);
    if (fault.kind == RunFault::kPastStream)
        return Fail("its %ss run past the %u entries of their stream", what, stream.entries);
    if (fault.kind == RunFault::kPastLimit)
        return Fail("its %s run %u to %llu lies past the %u %ss", what, fault.first, u64(fault.first) + fault.taken - 1,
                    limit, what);
    return true;
}

bool Validator::CheckClusters()
{
    const u64 table = m_ClusterCount ? Word(kHeaderClusters) : 0;
    for (uint32_t cluster = 0; cluster < m_ClusterCount; ++cluster) {
        m_Cluster = cluster;
        const u64 record = table + u64(cluster) * kClusterRecordBytes;
        const uint32_t first = Word(record);
        const uint32_t count = Word(record + 4);
        if (count == 0)
            continue;
        if (m_ClusterPortals == 0)
            return Fail("its portals are listed, but the cluster portal table is absent");
        if (!Spend(count))
            return false;
        const u64 portals = m_ClusterPortals + u64(first) * kPortalBytes;
        if (!Fits(portals, u64(count) * kPortalBytes))
            return Fail("its portals %u to %llu run past the end of the %llu-byte block", first, u64(first) + count - 1,
                        m_Size);
        for (uint32_t index = 0; index < count; ++index) {
            const u64 portal = portals + u64(index) * kPortalBytes;
            const uint32_t word0 = Word(portal);
            if ((word0 >> kPortalFaceShift) > 5)
                return Fail("portal %u lies on face %u (0 to 5)", index, word0 >> kPortalFaceShift);
            const uint32_t target = word0 & kPortalTargetMask;
            if (!(word0 & kPortalOutside) && target >= m_ClusterCount)
                return Fail("portal %u leads to cluster %u of %u", index, target, m_ClusterCount);
            if (!(word0 & kPortalGate))
                continue;
            if (!CheckGateList(Word(portal + 8), index))
                return false;
            const uint32_t geometry = Word(portal + 12);
            const uint32_t entries = geometry & kPortalReferenceCountMask;
            const uint32_t firstVertex = geometry >> kPortalReferenceFirstShift;
            // The centre, the normal and the plane distance with the two radii come first.
            if (entries < 3)
                return Fail("portal %u's polygon has %u entries (at least 3)", index, entries);
            if (m_VertexPool == 0 || !Fits(m_VertexPool + u64(firstVertex) * kVertexBytes, u64(entries) * kVertexBytes))
                return Fail("portal %u's polygon at vertex %u lies outside the vertex pool", index, firstVertex);
            // The distance tests divide by lengths made from these values.
            if (!Finite(m_VertexPool + u64(firstVertex) * kVertexBytes, int(entries * 3)))
                return Fail("portal %u's polygon at vertex %u holds a value that is not finite", index, firstVertex);
        }
    }
    m_Cluster = -1;
    return true;
}

bool Validator::CheckStaticTables()
{
    const uint32_t flags = Word(kHeaderStaticFlags);
    const u64 objects = m_ObjectCount;
    u64 cubes, codes, palette;
    if ((flags & kStaticDirectionBits) && !Reach(0, kHeaderStaticCodes, (objects * kStaticDirections + 31) / 32 * 4,
                                                 true, "the per-direction visibility bits", codes))
        return false;
    if (!(flags & kStaticCubeTables))
        return true;
    if (!Reach(0, kHeaderStaticCubes, objects * kStaticCubeBytes, true, "the static cube records", cubes) ||
        !Reach(0, kHeaderStaticCodes, 0, true, "the static codes", codes) ||
        !Reach(0, kHeaderStaticPalette, 0, true, "the static palette", palette))
        return false;
    const u64 stride = Word(kHeaderStaticStride);
    for (uint32_t object = 0; object < m_ObjectCount; ++object) {
        m_Object = object;
        const u64 record = cubes + u64(object) * kStaticCubeBytes;
        for (uint32_t face = 0; face < 6; ++face) {
            // The last texel's code is number 255 x stride + base; a code selects one of 16 palette entries.
            const u64 lastCode = 255 * stride + Word(record + 8 * face);
            if (!Fits(codes + lastCode / 8 * 4, 4))
                return Fail("face %u's codes run past the end of the %llu-byte block", face, m_Size);
            if (!Fits(palette + (u64(Word(record + 8 * face + 4)) + 15) * 2, 2))
                return Fail("face %u's palette entries run past the end of the %llu-byte block", face, m_Size);
        }
    }
    m_Object = -1;
    return true;
}

std::string Validator::Run(const OcclusionData* data)
{
    if (!data)
        return "there is no data";
    const OcclusionDataStatus status = CheckOcclusionData(data);
    if (status != kOcclusionDataValid)
        return "the header check answers " + std::to_string(status);
    m_Size = GetOcclusionDataSize(data);
    m_Steps = 32 * m_Size + (1u << 20);
    if (m_Size < kOcclusionHeaderBytes) {
        Fail("the block of %llu bytes is shorter than its header (%u bytes)", m_Size, kOcclusionHeaderBytes);
        return m_Fault;
    }
    if (!CheckHeader() || !CollectTiles() || !CheckTileTree() || !CheckClusters() || !CheckStaticTables())
        return m_Fault;
    return std::string();
}
} // namespace

std::string ValidateOcclusionData(const OcclusionData* data)
{
    return Validator(data).Run(data);
}
