#include "Runtime/Occlusion/OcclusionDataValidation.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
using u64 = unsigned long long;

// The two fields of a stream's entries and the number of entries.
struct StreamShape
{
    const uint32_t* words = nullptr;
    uint32_t firstWidth = 0;
    uint32_t runWidth = 0;
    uint32_t entries = 0;
};

class Validator
{
public:
    explicit Validator(const OcclusionData* data) : m_Bytes(OcclusionBytes(data)) {}

    std::string Run(const OcclusionData* data);

private:
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Fits(u64 at, u64 bytes) const { return at <= m_Size && bytes <= m_Size - at; }
    uint32_t Word(u64 at) const { return OcclusionWordAt(m_Bytes, at); }
    const uint32_t* Words(u64 at) const { return reinterpret_cast<const uint32_t*>(m_Bytes + at); }
    bool Finite(u64 at, int count) const;
    // The table that the structure at `base` reaches through its offset field, `bytes` long: at is 0 when the
    // offset is 0 (a fault when the table is required), else the table's position in the block.
    bool Reach(u64 base, uint32_t field, u64 bytes, bool required, const char* name, u64& at);

    bool CheckHeader();
    bool CheckTileTree();
    bool CheckTileRecord(uint32_t tile, u64 record);
    bool CheckCellTree(u64 record, uint32_t cellCount);
    bool CheckLeafValue(u64 record, uint32_t value, uint32_t cellCount);
    bool CheckBsp(u64 record, uint32_t root, uint32_t cellCount);
    bool CheckCell(uint32_t tile, u64 record, u64 cell, uint32_t clusterFlag);
    bool CheckTilePortal(u64 portal, uint32_t index);
    bool CheckGateList(uint32_t reference, uint32_t index);
    bool CheckRuns(const StreamShape& stream, uint32_t firstEntry, uint32_t total, uint32_t limit, const char* what);
    bool CheckTilePath(uint32_t tile);
    bool CheckClusters();
    bool CheckStaticTables();
    // The record of a tile key when there is one inside the block, else 0.
    u64 TileRecordOf(uint32_t tile) const;

    const uint8_t* m_Bytes;
    u64 m_Size = 0;
    std::string m_Fault;
    // What the fault text names: a tile, a cell of it, a cluster or an object (-1: none).
    long long m_Tile = -1, m_Cell = -1, m_Cluster = -1, m_Object = -1;

    uint32_t m_TreeNodes = 0;
    u64 m_TreeCodes = 0, m_TileTable = 0, m_FirstCells = 0, m_TileMatrix = 0;
    uint32_t m_TileCount = 0, m_Columns = 0, m_ObjectCount = 0, m_ClusterCount = 0;
    StreamShape m_Objects, m_Clusters;
    u64 m_ClusterPortals = 0, m_VertexPool = 0, m_GatePool = 0;
    // The BSP nodes a tile's leaves reach, stamped with the tile's turn so that each is checked once.
    std::vector<uint32_t> m_BspStamps;
    std::vector<uint32_t> m_BspStack;
    uint32_t m_BspTurn = 0;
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

bool Validator::Reach(u64 base, uint32_t field, u64 bytes, bool required, const char* name, u64& at)
{
    const uint32_t stored = Word(base + field);
    at = 0;
    if (stored == 0)
        return !required || Fail("%s is absent", name);
    const u64 position = base + stored;
    if (position % 4 != 0)
        return Fail("%s at offset %llu is not on a 4-byte boundary", name, position);
    if (!Fits(position, bytes))
        return Fail("%s at offset %llu (%llu bytes) runs past the end of the %llu-byte block", name, position, bytes,
                    m_Size);
    at = position;
    return true;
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

// A depth-first walk of the reachable tree: every child inside the tree, no leaf more than 40 levels down.
// Each node but the root is the child of exactly one inner node, so the walk meets every node once.
bool Validator::CheckTileTree()
{
    if (m_TreeNodes == 0)
        return true;
    const uint32_t* codes = Words(m_TreeCodes);
    uint32_t stack[2 * kOcclusionMaxTreeLevels + 2][2];
    uint32_t top = 0;
    stack[top][0] = 0;
    stack[top++][1] = 1;
    while (top > 0) {
        const uint32_t node = stack[--top][0];
        const uint32_t level = stack[top][1];
        if (KdCodeOf(codes, node) == kKdLeafCode)
            continue;
        const uint32_t rank = KdInnerRank(codes, m_TreeNodes, node);
        if (KdUpperChild(rank) >= m_TreeNodes)
            return Fail("the tile tree's node %u has children past its %u nodes", node, m_TreeNodes);
        if (level + 1 > kOcclusionMaxTreeLevels)
            return Fail("the tile tree is deeper than %u levels", kOcclusionMaxTreeLevels);
        stack[top][0] = KdLowerChild(rank);
        stack[top++][1] = level + 1;
        stack[top][0] = KdUpperChild(rank);
        stack[top++][1] = level + 1;
    }
    return true;
}

u64 Validator::TileRecordOf(uint32_t tile) const
{
    if (tile >= m_TreeNodes)
        return 0;
    const u64 record = Word(m_TileTable + u64(tile) * 4);
    return record != 0 && record % 4 == 0 && Fits(record, kOcclusionTileBytes) ? record : 0;
}

bool Validator::CheckTileRecord(uint32_t tile, u64 record)
{
    m_Tile = tile;
    if (record % 4 != 0 || !Fits(record, kOcclusionTileBytes))
        return Fail("its record at offset %llu runs past the end of the %llu-byte block", record, m_Size);
    if (tile >= m_TileCount)
        return Fail("its key lies past the %u tiles of the first-cell table and the tile matrix", m_TileCount);
    if (!Finite(record + kTileBoundsMin, 6))
        return Fail("its bounds are not finite");
    const uint32_t info = Word(record + kTileCellInfo);
    const uint32_t cellCount = info & kTileCellCountMask;
    if (cellCount > kOcclusionMaxTileCells)
        return Fail("%u cells, more than %u", cellCount, kOcclusionMaxTileCells);
    if (!CheckTilePath(tile) || !CheckCellTree(record, cellCount))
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
    for (uint32_t cell = 0; cell < cellCount; ++cell) {
        m_Cell = cell;
        if (!CheckCell(tile, record, cells + u64(cell) * kTileCellBytes, clusterFlag))
            return false;
    }
    m_Cell = -1;
    return true;
}

bool Validator::CheckTilePath(uint32_t tile)
{
    if (m_TileMatrix == 0)
        return Fail("the tile matrix is absent");
    const uint32_t* matrix = Words(m_TileMatrix);
    const uint32_t* codes = Words(m_TreeCodes);
    const u64 start = u64(tile) * m_Columns;
    uint32_t column = 0;
    while (column < m_Columns && ReadOcclusionBits(matrix, start + column, 1) == 0)
        ++column;
    uint32_t node = 0;
    bool found = column < m_Columns;
    for (++column; found && column < m_Columns; ++column) {
        if (KdCodeOf(codes, node) == kKdLeafCode) {
            found = false;
            break;
        }
        const uint32_t rank = KdInnerRank(codes, m_TreeNodes, node);
        node = ReadOcclusionBits(matrix, start + column, 1) ? KdLowerChild(rank) : KdUpperChild(rank);
    }
    return (found && node == tile) || Fail("its tile matrix row does not lead to its node");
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
    const uint32_t leaves = nodes - KdInnerRank(codes, nodes, nodes - 1);
    if (Word(record + kTileLeafValues) != 0 && (width < 1 || width > 31))
        return Fail("its leaf values are %u bits wide (1 to 31)", width);
    if (!Reach(record, kTileLeafValues, u64(PackedValueWords(leaves, width)) * 4, false, "its leaf values", valuesAt) ||
        !Reach(record, kTileBspNodes, 0, false, "its BSP node table", m_BspNodes) ||
        !Reach(record, kTileBspPlanes, 0, false, "its BSP plane table", m_BspPlanes))
        return false;
    const uint32_t* values = valuesAt ? Words(valuesAt) : nullptr;
    ++m_BspTurn;
    uint32_t stack[2 * kOcclusionMaxTreeLevels + 2][2];
    uint32_t top = 0;
    stack[top][0] = 0;
    stack[top++][1] = 1;
    while (top > 0) {
        const uint32_t node = stack[--top][0];
        const uint32_t level = stack[top][1];
        const uint32_t rank = KdInnerRank(codes, nodes, node);
        if (KdCodeOf(codes, node) == kKdLeafCode) {
            if (!CheckLeafValue(record, PackedValueAt(values, width, node - rank), cellCount))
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
    return true;
}

bool Validator::CheckLeafValue(u64 record, uint32_t value, uint32_t cellCount)
{
    if (value == kPackedNone)
        return true;
    if (value & kPackedBspFlag)
        return CheckBsp(record, value & ~kPackedBspFlag, cellCount);
    return value < cellCount || Fail("a leaf names cell %u of its %u", value, cellCount);
}

// Every node a leaf reaches lies in the block, names a plane in the block and leaf cells of the tile; a child node
// comes after its parent, so that no descent goes round in a circle.
bool Validator::CheckBsp(u64 record, uint32_t root, uint32_t cellCount)
{
    if (m_BspNodes == 0 || m_BspPlanes == 0)
        return Fail("a leaf names BSP node %u, but its BSP tables are absent", root);
    if (m_BspStamps.empty())
        m_BspStamps.assign(0x10000, 0);
    (void)record;
    m_BspStack.clear();
    m_BspStack.push_back(root);
    while (!m_BspStack.empty()) {
        const uint32_t node = m_BspStack.back();
        m_BspStack.pop_back();
        if (node < m_BspStamps.size()) {
            if (m_BspStamps[node] == m_BspTurn)
                continue;
            m_BspStamps[node] = m_BspTurn;
        }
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
                m_BspStack.push_back(side[0]);
            }
        }
    }
    return true;
}

bool Validator::CheckCell(uint32_t tile, u64 record, u64 cell, uint32_t clusterFlag)
{
    (void)record;
    const uint32_t firstPortal = Word(cell + kCellFirstPortal);
    const uint32_t portalCount = Word(cell + kCellPortalCount);
    if (portalCount != 0) {
        if (m_TilePortals == 0)
            return Fail("its portals are listed, but the tile's portal table is absent");
        const u64 first = m_TilePortals + u64(firstPortal) * kPortalBytes;
        if (!Fits(first, u64(portalCount) * kPortalBytes))
            return Fail("its portals %u to %llu run past the end of the %llu-byte block", firstPortal,
                        u64(firstPortal) + portalCount - 1, m_Size);
        for (uint32_t index = 0; index < portalCount; ++index)
            if (!CheckTilePortal(first + u64(index) * kPortalBytes, index))
                return false;
    }
    (void)tile;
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
        const u64 targetRecord = TileRecordOf(target);
        if (targetRecord == 0)
            return Fail("portal %u leads to tile %u, which has no record", index, target);
        const uint32_t targetCell = Word(portal + 4) >> 16;
        const uint32_t targetCells = Word(targetRecord + kTileCellInfo) & kTileCellCountMask;
        if (targetCell >= targetCells)
            return Fail("portal %u leads to cell %u of the %u of tile %u", index, targetCell, targetCells, target);
    }
    if (!(word0 & kPortalGate))
        return true;
    if (!CheckGateList(Word(portal + 8), index))
        return false;
    // A tile's gate portal reads the two vertex-pool entries of its box, whatever its count says.
    const uint32_t firstVertex = Word(portal + 12) >> kPortalReferenceFirstShift;
    if (m_VertexPool == 0 || !Fits(m_VertexPool + u64(firstVertex) * kVertexBytes, 2 * kVertexBytes))
        return Fail("portal %u's gate box at vertex %u lies outside the vertex pool", index, firstVertex);
    return true;
}

bool Validator::CheckGateList(uint32_t reference, uint32_t index)
{
    const uint32_t count = reference & kPortalReferenceCountMask;
    const uint32_t first = reference >> kPortalReferenceFirstShift;
    if (count != 0 && (m_GatePool == 0 || !Fits(m_GatePool + u64(first) * 4, u64(count) * 4)))
        return Fail("portal %u's gates %u to %u lie outside the gate list pool", index, first, first + count - 1);
    return true;
}

// A cell's runs are taken from its first entry until its count is used up; each must name existing items.
bool Validator::CheckRuns(const StreamShape& stream, uint32_t firstEntry, uint32_t total, uint32_t limit,
                          const char* what)
{
    uint32_t left = total;
    for (u64 entry = firstEntry; left != 0; ++entry) {
        if (entry >= stream.entries)
            return Fail("its %ss run past the %u entries of their stream", what, stream.entries);
        const OcclusionRun run =
            OcclusionStreamEntry(stream.words, stream.firstWidth, stream.runWidth, static_cast<uint32_t>(entry));
        const uint32_t taken = std::min(run.length, left);
        if (u64(run.first) + taken > limit)
            return Fail("its %s run %u to %llu lies past the %u %ss", what, run.first, u64(run.first) + taken - 1,
                        limit, what);
        left -= taken;
    }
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
    if (m_Size < kOcclusionHeaderBytes) {
        Fail("the block of %llu bytes is shorter than its header (%u bytes)", m_Size, kOcclusionHeaderBytes);
        return m_Fault;
    }
    if (!CheckHeader() || !CheckTileTree())
        return m_Fault;
    for (uint32_t tile = 0; tile < m_TreeNodes; ++tile) {
        const u64 record = Word(m_TileTable + u64(tile) * 4);
        if (record != 0 && !CheckTileRecord(tile, record))
            return m_Fault;
    }
    m_Tile = -1;
    if (!CheckClusters() || !CheckStaticTables())
        return m_Fault;
    return std::string();
}
} // namespace

std::string ValidateOcclusionData(const OcclusionData* data)
{
    return Validator(data).Run(data);
}
