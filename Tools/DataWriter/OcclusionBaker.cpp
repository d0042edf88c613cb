#include "Tools/DataWriter/OcclusionBaker.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace {
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t BitsFor(uint64_t value)
{
    return value == 0 ? 0 : 64 - static_cast<uint32_t>(__builtin_clzll(value));
}

// Whether the point's coordinate lies in [minimum, maximum), or on the maximum where that is the enclosing one.
bool InInterval(float value, float minimum, float maximum, float enclosingMaximum)
{
    return minimum <= value && (value < maximum || (value == maximum && maximum == enclosingMaximum));
}

bool InBox(const OcclusionBakePoint& point, const OcclusionBakeBox& box, const OcclusionBakeBox& enclosing)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!InInterval(point[axis], box.min[axis], box.max[axis], enclosing.max[axis]))
            return false;
    return true;
}

bool InFront(const OcclusionBakePlane& plane, const OcclusionBakePoint& point)
{
    return !(BspPlaneValue(reinterpret_cast<const uint8_t*>(&plane), point.data()) < 0.0f);
}

// Bits appended from bit 0 of word 0 upwards.
class BitPacker
{
public:
    void Append(uint64_t value, uint32_t width)
    {
        for (uint32_t bit = 0; bit < width; ++bit, ++m_Bits) {
            if (m_Bits % 32 == 0)
                m_Words.push_back(0);
            if ((value >> bit) & 1)
                m_Words.back() |= 1u << (m_Bits % 32);
        }
    }
    const std::vector<uint32_t>& Words() const { return m_Words; }

private:
    std::vector<uint32_t> m_Words;
    uint64_t m_Bits = 0;
};

// The tile tree in level order, with each node's box, level (the root's is 1), parent and side.
struct TreeOrder
{
    std::vector<int> inputOf;
    std::vector<OcclusionBakeBox> boxes;
    std::vector<uint32_t> levels;
    std::vector<int> parents;
    std::vector<bool> lowerSide;
    std::vector<uint32_t> tileKeys; // per input tile
    uint32_t maxLevel = 0;
};

bool OrderTree(const OcclusionBakeInput& input, bool allowDeep, TreeOrder& order, std::string& error)
{
    order.tileKeys.assign(input.tiles.size(), UINT32_MAX);
    if (input.tree.empty()) {
        if (!input.tiles.empty())
            error = "tile 0 is on no node of the tree";
        return input.tiles.empty();
    }
    std::vector<bool> reached(input.tree.size(), false);
    struct Pending
    {
        int node;
        OcclusionBakeBox box;
        uint32_t level;
        int parent;
        bool lower;
    };
    std::deque<Pending> queue{{0, input.world, 1, -1, false}};
    reached[0] = true;
    while (!queue.empty()) {
        const Pending pending = queue.front();
        queue.pop_front();
        const OcclusionBakeTreeNode& node = input.tree[pending.node];
        const uint32_t key = static_cast<uint32_t>(order.inputOf.size());
        order.inputOf.push_back(pending.node);
        order.boxes.push_back(pending.box);
        order.levels.push_back(pending.level);
        order.parents.push_back(pending.parent);
        order.lowerSide.push_back(pending.lower);
        order.maxLevel = std::max(order.maxLevel, pending.level);
        if (pending.level > kOcclusionMaxTreeLevels && !allowDeep) {
            error = FormatString("the tile tree is deeper than %u levels", kOcclusionMaxTreeLevels).c_str();
            return false;
        }
        if (node.tile >= 0) {
            if (size_t(node.tile) >= input.tiles.size() || order.tileKeys[node.tile] != UINT32_MAX) {
                error =
                    FormatString("node %d carries tile %d, which is no tile or on two nodes", pending.node, node.tile)
                        .c_str();
                return false;
            }
            order.tileKeys[node.tile] = key;
        }
        if (node.axis < 0)
            continue;
        const int children[2] = {node.lower, node.upper};
        if (node.axis > 2 || !std::isfinite(node.split) || node.split < pending.box.min[node.axis] ||
            node.split > pending.box.max[node.axis]) {
            error =
                FormatString("node %d splits along axis %d at %g outside its box", pending.node, node.axis, node.split)
                    .c_str();
            return false;
        }
        for (int side = 0; side < 2; ++side) {
            const int child = children[side];
            if (child < 0 || size_t(child) >= input.tree.size() || reached[child]) {
                error = FormatString("node %d has a child %d that is no node or has two parents", pending.node, child)
                            .c_str();
                return false;
            }
            reached[child] = true;
            OcclusionBakeBox box = pending.box;
            (side == 0 ? box.max : box.min)[node.axis] = node.split;
            queue.push_back({child, box, pending.level + 1, static_cast<int>(key), side == 0});
        }
    }
    for (size_t node = 0; node < reached.size(); ++node)
        if (!reached[node]) {
            error = FormatString("node %zu is not reached from the root", node).c_str();
            return false;
        }
    for (size_t tile = 0; tile < input.tiles.size(); ++tile)
        if (order.tileKeys[tile] == UINT32_MAX) {
            error = FormatString("tile %zu is on no node of the tree", tile).c_str();
            return false;
        }
    return true;
}

// A tile's cell tree, BSP and leaf values as they are stored.
struct BakedCellTree
{
    std::vector<uint8_t> codes;
    std::vector<float> splits;
    uint32_t explicitSplits = 0;
    std::vector<uint32_t> leafValues;
    uint32_t leafWidth = 1;
    std::vector<uint32_t> bspNodes; // two words per node
    std::vector<OcclusionBakePlane> planes;
};

// Splits the tile's box at faces of the cells that cross a region until every cell holds the region or misses it;
// the cells that hold a leaf's region, in input order, give its value (through a BSP when the first has planes).
class CellTreeBuilder
{
public:
    CellTreeBuilder(const OcclusionBakeTile& tile, const OcclusionBakeBox& box, bool allowDeep)
        : m_Tile(tile), m_Box(box), m_AllowDeep(allowDeep)
    {
    }

    bool Build(BakedCellTree& tree, std::string& error);

private:
    struct Node
    {
        int axis = -1;
        float split = 0;
        int lower = -1, upper = -1;
        uint32_t value = kPackedNone;
    };
    // A cell with the planes of it still to test.
    struct Candidate
    {
        uint32_t cell;
        size_t plane;
    };

    bool Intersects(const OcclusionBakeBox& cell, const OcclusionBakeBox& region) const;
    static bool Holds(const OcclusionBakeBox& cell, const OcclusionBakeBox& region);
    int Split(const OcclusionBakeBox& region, const std::vector<uint32_t>& cells, uint32_t level);
    uint32_t LeafValue(const std::vector<uint32_t>& cells);
    uint32_t BspChild(const std::vector<Candidate>& candidates, bool& leaf);

    const OcclusionBakeTile& m_Tile;
    OcclusionBakeBox m_Box;
    bool m_AllowDeep;
    std::vector<Node> m_Nodes;
    std::vector<OcclusionBakeBox> m_Regions;
    BakedCellTree* m_Tree = nullptr;
    std::string m_Error;
};

bool CellTreeBuilder::Intersects(const OcclusionBakeBox& cell, const OcclusionBakeBox& region) const
{
    for (int axis = 0; axis < 3; ++axis) {
        const float low = std::max(cell.min[axis], region.min[axis]);
        const float high = std::min(cell.max[axis], region.max[axis]);
        if (!(low < high || (low == high && high == m_Box.max[axis])))
            return false;
    }
    return true;
}

bool CellTreeBuilder::Holds(const OcclusionBakeBox& cell, const OcclusionBakeBox& region)
{
    for (int axis = 0; axis < 3; ++axis)
        if (cell.min[axis] > region.min[axis] || region.max[axis] > cell.max[axis])
            return false;
    return true;
}

int CellTreeBuilder::Split(const OcclusionBakeBox& region, const std::vector<uint32_t>& cells, uint32_t level)
{
    if (level > kOcclusionMaxTreeLevels && !m_AllowDeep) {
        m_Error = FormatString("its cell tree would be deeper than %u levels", kOcclusionMaxTreeLevels).c_str();
        return -1;
    }
    const int index = static_cast<int>(m_Nodes.size());
    m_Nodes.emplace_back();
    m_Regions.push_back(region);
    // The face of a crossing cell nearest the middle of the region, relative to the region's extent.
    int bestAxis = -1;
    float bestSplit = 0, bestScore = 0;
    for (uint32_t cell : cells) {
        const OcclusionBakeBox& box = m_Tile.cells[cell].box;
        if (Holds(box, region))
            continue;
        for (int axis = 0; axis < 3; ++axis)
            for (float face : {box.min[axis], box.max[axis]}) {
                if (!(face > region.min[axis] && face < region.max[axis]))
                    continue;
                const float middle = KdMidpoint(region.min[axis], region.max[axis]);
                const float score = std::fabs(face - middle) / (region.max[axis] - region.min[axis]);
                if (bestAxis < 0 || score < bestScore) {
                    bestAxis = axis;
                    bestSplit = face;
                    bestScore = score;
                }
            }
    }
    if (bestAxis < 0) {
        m_Nodes[index].value = LeafValue(cells);
        return m_Error.empty() ? index : -1;
    }
    m_Nodes[index].axis = bestAxis;
    m_Nodes[index].split = bestSplit;
    OcclusionBakeBox lower = region, upper = region;
    lower.max[bestAxis] = bestSplit;
    upper.min[bestAxis] = bestSplit;
    std::vector<uint32_t> lowerCells, upperCells;
    for (uint32_t cell : cells) {
        if (Intersects(m_Tile.cells[cell].box, lower))
            lowerCells.push_back(cell);
        if (Intersects(m_Tile.cells[cell].box, upper))
            upperCells.push_back(cell);
    }
    const int lowerNode = Split(lower, lowerCells, level + 1);
    if (lowerNode < 0)
        return -1;
    const int upperNode = Split(upper, upperCells, level + 1);
    if (upperNode < 0)
        return -1;
    m_Nodes[index].lower = lowerNode;
    m_Nodes[index].upper = upperNode;
    return index;
}

uint32_t CellTreeBuilder::LeafValue(const std::vector<uint32_t>& cells)
{
    if (cells.empty())
        return kPackedNone;
    if (m_Tile.cells[cells[0]].planes.empty())
        return cells[0];
    std::vector<Candidate> candidates;
    for (uint32_t cell : cells)
        candidates.push_back({cell, 0});
    bool leaf = false;
    const uint32_t child = BspChild(candidates, leaf);
    return kPackedBspFlag | child;
}

// A node testing the first candidate's next plane: in front it may still hold the point, behind the others may.
uint32_t CellTreeBuilder::BspChild(const std::vector<Candidate>& candidates, bool& leaf)
{
    leaf = true;
    if (candidates.empty())
        return kBspNoCell;
    const Candidate& first = candidates[0];
    const std::vector<OcclusionBakePlane>& planes = m_Tile.cells[first.cell].planes;
    if (first.plane == planes.size())
        return first.cell;
    leaf = false;
    const uint32_t node = static_cast<uint32_t>(m_Tree->bspNodes.size() / 2);
    if (node >= kBspNoCell) {
        m_Error = "its BSP would have more than 65535 nodes";
        return 0;
    }
    m_Tree->bspNodes.insert(m_Tree->bspNodes.end(), {0, 0});
    uint32_t plane = static_cast<uint32_t>(m_Tree->planes.size());
    m_Tree->planes.push_back(planes[first.plane]);
    std::vector<Candidate> front = candidates;
    front[0].plane += 1;
    const std::vector<Candidate> back(candidates.begin() + 1, candidates.end());
    bool frontLeaf = false, backLeaf = false;
    const uint32_t frontChild = BspChild(front, frontLeaf);
    const uint32_t backChild = BspChild(back, backLeaf);
    m_Tree->bspNodes[2 * node] = plane | (backLeaf ? kBspBackLeaf : 0) | (frontLeaf ? kBspFrontLeaf : 0);
    m_Tree->bspNodes[2 * node + 1] = (frontChild << 16) | backChild;
    return node;
}

bool CellTreeBuilder::Build(BakedCellTree& tree, std::string& error)
{
    m_Tree = &tree;
    std::vector<uint32_t> cells(m_Tile.cells.size());
    for (uint32_t cell = 0; cell < cells.size(); ++cell)
        cells[cell] = cell;
    if (Split(m_Box, cells, 1) < 0) {
        error = m_Error;
        return false;
    }
    // Level order: the k-th inner node taken from the queue gets the children 2k - 1 and 2k.
    std::deque<int> queue{0};
    int lastImplicit = -1;
    uint32_t maxCell = 0, maxBsp = 0;
    bool anyBsp = false;
    while (!queue.empty()) {
        const Node& node = m_Nodes[queue.front()];
        const OcclusionBakeBox& region = m_Regions[queue.front()];
        queue.pop_front();
        const int key = static_cast<int>(tree.codes.size());
        if (node.axis < 0) {
            tree.codes.push_back(kKdLeafCode);
            tree.splits.push_back(0);
            tree.leafValues.push_back(node.value);
            if (node.value != kPackedNone && (node.value & kPackedBspFlag)) {
                anyBsp = true;
                maxBsp = std::max(maxBsp, node.value & ~kPackedBspFlag);
            } else if (node.value != kPackedNone) {
                maxCell = std::max(maxCell, node.value);
            }
            continue;
        }
        tree.codes.push_back(static_cast<uint8_t>(node.axis));
        tree.splits.push_back(node.split);
        if (FloatBits(node.split) != FloatBits(KdMidpoint(region.min[node.axis], region.max[node.axis])))
            lastImplicit = key;
        queue.push_back(node.lower);
        queue.push_back(node.upper);
    }
    tree.explicitSplits = static_cast<uint32_t>(lastImplicit + 1);
    tree.splits.resize(tree.explicitSplits);
    // The narrowest width that keeps its top bit clear for every cell index up to the cell count and leaves the
    // all-ones value free for none; BSP node references carry the top bit.
    uint32_t width = BitsFor(std::max<uint64_t>(maxCell, m_Tile.cells.size())) + 1;
    if (anyBsp)
        width = std::max(width, BitsFor(uint64_t(maxBsp) + 1) + 1);
    tree.leafWidth = width;
    return true;
}

// Quantized coordinates of a value in [minimum, maximum]: rounded down, up or to the nearest step.
enum class Round
{
    Down,
    Up,
    Nearest
};
uint32_t Quantize(float value, float minimum, float maximum, Round round)
{
    if (!(maximum > minimum))
        return 0;
    const double scaled = (double(value) - minimum) / (double(maximum) - minimum) * 65535.0;
    const double rounded = round == Round::Down ? std::floor(scaled)
                           : round == Round::Up ? std::ceil(scaled)
                                                : std::nearbyint(scaled);
    return static_cast<uint32_t>(std::clamp(rounded, 0.0, 65535.0));
}

void QuantizeBox(const OcclusionBakeBox& box, const OcclusionBakeBox& within, uint32_t out[3])
{
    uint32_t q[6];
    for (int axis = 0; axis < 3; ++axis) {
        q[axis] = Quantize(box.min[axis], within.min[axis], within.max[axis], Round::Down);
        q[3 + axis] = Quantize(box.max[axis], within.min[axis], within.max[axis], Round::Up);
    }
    out[0] = (q[0] << 16) | q[1];
    out[1] = (q[2] << 16) | q[3];
    out[2] = (q[4] << 16) | q[5];
}

// The words of a portal record but the target cell: word 0 with the target, its flags and face, and the rectangle
// (+4 low half, +8, +12) quantized against a box.
void PortalWords(const OcclusionBakePortalShape& portal, uint32_t target, bool gate, const OcclusionBakeBox& within,
                 uint32_t words[4])
{
    words[0] = (portal.outside ? 0 : target) | (portal.rayIgnore ? kPortalRayIgnore : 0) | (gate ? kPortalGate : 0) |
               (portal.outside ? kPortalOutside : 0) | (portal.face << kPortalFaceShift);
    const int axis = static_cast<int>(portal.face / 2);
    const int next = (axis + 1) % 3, after = (axis + 2) % 3;
    words[1] = Quantize(portal.plane, within.min[axis], within.max[axis], Round::Nearest);
    words[2] = (Quantize(portal.extentMin[0], within.min[next], within.max[next], Round::Down) << 16) |
               Quantize(portal.extentMax[0], within.min[next], within.max[next], Round::Up);
    words[3] = (Quantize(portal.extentMin[1], within.min[after], within.max[after], Round::Down) << 16) |
               Quantize(portal.extentMax[1], within.min[after], within.max[after], Round::Up);
}

// The blob under construction: words appended at 4-byte boundaries, patched by position.
class BlobWriter
{
public:
    uint32_t Size() const { return static_cast<uint32_t>(m_Bytes.size()); }
    void Grow(size_t bytes) { m_Bytes.resize(m_Bytes.size() + bytes, 0); }
    template <typename T> uint32_t Append(const std::vector<T>& values)
    {
        static_assert(sizeof(T) == 4 || sizeof(T) == 2);
        const uint32_t at = Size();
        if (values.empty())
            return 0;
        Grow((values.size() * sizeof(T) + 3) & ~size_t(3));
        std::memcpy(m_Bytes.data() + at, values.data(), values.size() * sizeof(T));
        return at;
    }
    void Put(uint32_t at, uint32_t value) { std::memcpy(m_Bytes.data() + at, &value, sizeof(value)); }
    void PutFloat(uint32_t at, float value) { Put(at, FloatBits(value)); }
    uint32_t Get(uint32_t at) const
    {
        uint32_t value;
        std::memcpy(&value, m_Bytes.data() + at, sizeof(value));
        return value;
    }
    void PutBox(uint32_t at, const OcclusionBakeBox& box)
    {
        for (int axis = 0; axis < 3; ++axis) {
            PutFloat(at + 4 * axis, box.min[axis]);
            PutFloat(at + 12 + 4 * axis, box.max[axis]);
        }
    }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Where the fields a damage switch changes were written (0: nothing of the kind).
struct DamageMarks
{
    uint32_t firstTileEntry = 0;
    uint32_t leafWidthWord = 0;
    uint32_t leafValues = 0, leafWidth = 0, leafIndex = 0, leafCells = 0;
    bool leafFound = false;
    uint32_t firstBspNode = 0, bspCells = 0;
    uint32_t cellPortal = 0, cellPortalTargetCells = 0;
    uint32_t cellWithPortals = 0, firstCell = 0;
    uint32_t singleCluster = 0;
    uint32_t tileGatePortal = 0, clusterGatePortal = 0;
    uint32_t clusterPortal = 0;
    uint32_t firstTileRecord = 0;
    uint32_t firstTileKey = 0;
    uint32_t objectEntry = 0;  // bit position of the first object run's first index
    uint32_t clusterEntry = 0; // bit position of the first cluster run's first index
    bool objectRun = false, clusterRun = false;
    uint32_t firstCube = 0;
};

// Builds the blob: the header first, then the header's tables, then each tile record with its own tables.
class OcclusionBlobBaker
{
public:
    OcclusionBlobBaker(const OcclusionBakeInput& input, const OcclusionBakeOptions& options)
        : m_Input(input), m_Options(options)
    {
    }
    bool Bake(std::vector<uint8_t>& blob, std::string& error);

private:
    bool CheckTiles(std::string& error) const;
    bool CheckObjectsAndClusters(std::string& error) const;
    void WriteTileTree();
    void WriteObjects();
    void WriteStreams();
    void WriteClusters();
    void WriteStatic();
    void WriteTile(uint32_t tile);
    void TilePortalWords(uint32_t tile, const OcclusionBakePortal& portal, uint32_t words[4]);
    bool Damage(std::string& error);

    const OcclusionBakeInput& m_Input;
    const OcclusionBakeOptions& m_Options;
    TreeOrder m_Order;
    std::vector<BakedCellTree> m_CellTrees;
    BlobWriter m_Blob;
    DamageMarks m_Marks;
    std::vector<float> m_Vertices;
    std::vector<int32_t> m_Gates;
    // Per tile and cell: the cell's first object entry and object count, its cluster field and cluster count.
    std::vector<std::vector<std::array<uint32_t, 4>>> m_CellStreams;
    BitPacker m_ObjectStream, m_ClusterStream;
    uint32_t m_ObjectEntries = 0, m_ClusterEntries = 0;
    uint32_t m_WidthA = 1, m_WidthB = 1, m_WidthK = 1, m_WidthL = 1;
};

bool OcclusionBlobBaker::CheckTiles(std::string& error) const
{
    const bool manyCells = m_Options.damage == OcclusionBakeDamage::AllowManyCells;
    for (size_t tile = 0; tile < m_Input.tiles.size(); ++tile) {
        const OcclusionBakeTile& baked = m_Input.tiles[tile];
        const OcclusionBakeBox& box = m_Order.boxes[m_Order.tileKeys[tile]];
        if (baked.cells.size() > kOcclusionMaxTileCells && !manyCells) {
            error =
                FormatString("tile %zu has %zu cells, more than %u", tile, baked.cells.size(), kOcclusionMaxTileCells)
                    .c_str();
            return false;
        }
        for (size_t cell = 0; cell < baked.cells.size(); ++cell)
            for (int axis = 0; axis < 3; ++axis) {
                const float low = baked.cells[cell].box.min[axis], high = baked.cells[cell].box.max[axis];
                const bool flat = low == high && box.min[axis] == box.max[axis];
                if (!(low >= box.min[axis] && high <= box.max[axis] && (low < high || flat))) {
                    error = FormatString("tile %zu: cell %zu is not a box inside its tile", tile, cell).c_str();
                    return false;
                }
            }
        for (size_t index = 0; index < baked.portals.size(); ++index) {
            const OcclusionBakePortal& portal = baked.portals[index];
            const size_t target = portal.targetTile < 0 ? tile : size_t(portal.targetTile);
            const bool targetExists = target < m_Input.tiles.size() &&
                                      (portal.outside || portal.targetCell < m_Input.tiles[target].cells.size());
            if (portal.cell >= baked.cells.size() || !targetExists || portal.face > 5 ||
                portal.gates.size() > kPortalReferenceCountMask) {
                error = FormatString("tile %zu: portal %zu names no cell, no target or no face", tile, index).c_str();
                return false;
            }
        }
    }
    return true;
}

bool OcclusionBlobBaker::CheckObjectsAndClusters(std::string& error) const
{
    for (size_t object = 0; object < m_Input.objects.size(); ++object) {
        const OcclusionBakeObject& baked = m_Input.objects[object];
        for (const OcclusionBakeCellRef& ref : baked.cells)
            if (ref.tile >= m_Input.tiles.size() || ref.cell >= m_Input.tiles[ref.tile].cells.size()) {
                error = FormatString("object %zu is listed in tile %u, cell %u, which does not exist", object, ref.tile,
                                     ref.cell)
                            .c_str();
                return false;
            }
        if (!baked.staticDistances.empty() && baked.staticDistances.size() != kStaticDirections) {
            error = FormatString("object %zu has %zu static distances, not %u", object, baked.staticDistances.size(),
                                 kStaticDirections)
                        .c_str();
            return false;
        }
    }
    for (size_t tile = 0; tile < m_Input.tiles.size(); ++tile)
        for (const OcclusionBakeCell& cell : m_Input.tiles[tile].cells)
            for (uint32_t cluster : cell.clusters)
                if (cluster >= m_Input.clusters.size()) {
                    error = FormatString("tile %zu lists cluster %u, which does not exist", tile, cluster).c_str();
                    return false;
                }
    for (size_t cluster = 0; cluster < m_Input.clusters.size(); ++cluster)
        for (const OcclusionBakeClusterPortal& portal : m_Input.clusters[cluster].portals)
            if ((!portal.outside && portal.target >= m_Input.clusters.size()) || portal.face > 5 ||
                portal.gates.size() > kPortalReferenceCountMask ||
                portal.polygon.size() + 3 > kPortalReferenceCountMask) {
                error = FormatString("cluster %zu has a portal to no cluster or on no face", cluster).c_str();
                return false;
            }
    return true;
}

void OcclusionBlobBaker::WriteTileTree()
{
    const uint32_t nodes = static_cast<uint32_t>(m_Order.inputOf.size());
    m_Blob.Put(kHeaderTileTreeCount, nodes << kPackedCountShift);
    std::vector<uint8_t> codes(nodes);
    std::vector<float> splits(nodes, 0.0f), distances(nodes);
    for (uint32_t key = 0; key < nodes; ++key) {
        const OcclusionBakeTreeNode& node = m_Input.tree[m_Order.inputOf[key]];
        codes[key] = node.axis < 0 ? kKdLeafCode : static_cast<uint8_t>(node.axis);
        if (node.axis >= 0)
            splits[key] = node.split;
        distances[key] = node.levelDistance;
    }
    m_Blob.Put(kHeaderTileTreeCodes, m_Blob.Append(EncodeKdCodes(codes)));
    m_Blob.Put(kHeaderTileTreeSplits, m_Blob.Append(splits));
    m_Blob.Put(kHeaderLevelDistances, m_Blob.Append(distances));
    m_Blob.Put(kHeaderTileTable, m_Blob.Append(std::vector<uint32_t>(nodes, 0)));
    // Tile keys are the node indices; the first-cell table and the matrix cover every node.
    m_Blob.Put(kHeaderTileCount, nodes);
    std::vector<int32_t> firstCells(size_t(nodes) + 1, 0);
    for (size_t tile = 0; tile < m_Input.tiles.size(); ++tile)
        firstCells[m_Order.tileKeys[tile] + 1] = static_cast<int32_t>(m_Input.tiles[tile].cells.size());
    for (uint32_t key = 0; key < nodes; ++key)
        firstCells[key + 1] += firstCells[key];
    m_Blob.Put(kHeaderFirstCells, m_Blob.Append(firstCells));
    // A row: zero bits, the marker, then one bit per level from the root (1 the lower child, 0 the upper).
    const uint32_t columns = m_Order.maxLevel;
    BitPacker matrix;
    for (uint32_t key = 0; key < nodes; ++key) {
        std::vector<bool> path;
        for (int node = static_cast<int>(key); m_Order.parents[node] >= 0; node = m_Order.parents[node])
            path.push_back(m_Order.lowerSide[node]);
        const bool carries = m_Input.tree[m_Order.inputOf[key]].tile >= 0;
        matrix.Append(0, columns - 1 - static_cast<uint32_t>(path.size()));
        matrix.Append(carries ? 1 : 0, 1);
        for (auto step = path.rbegin(); step != path.rend(); ++step)
            matrix.Append(carries && *step ? 1 : 0, 1);
    }
    m_Blob.Put(kHeaderTileMatrixColumns, columns);
    m_Blob.Put(kHeaderTileMatrix, m_Blob.Append(matrix.Words()));
}

void OcclusionBlobBaker::WriteObjects()
{
    const size_t count = m_Input.objects.size();
    m_Blob.Put(kHeaderObjectCount, static_cast<uint32_t>(count));
    std::vector<float> bounds, records;
    std::vector<int32_t> userIndices;
    for (const OcclusionBakeObject& object : m_Input.objects) {
        bounds.insert(bounds.end(), object.box.min.begin(), object.box.min.end());
        bounds.insert(bounds.end(), object.box.max.begin(), object.box.max.end());
        records.insert(records.end(), object.box.min.begin(), object.box.min.end());
        records.push_back(object.minDistance * object.minDistance);
        records.insert(records.end(), object.box.max.begin(), object.box.max.end());
        records.push_back(object.maxDistance * object.maxDistance);
        userIndices.push_back(m_Input.userIndices == OcclusionBakeUserIndices::None ? -1 : object.userIndex);
    }
    m_Blob.Put(kHeaderObjectBounds, m_Blob.Append(bounds));
    if (m_Input.distanceRecords)
        m_Blob.Put(kHeaderObjectRecords, m_Blob.Append(records));
    if (m_Input.userIndices == OcclusionBakeUserIndices::Table)
        m_Blob.Put(kHeaderUserIndices, m_Blob.Append(userIndices));
    else if (m_Input.userIndices == OcclusionBakeUserIndices::None && !userIndices.empty())
        m_Blob.Put(kHeaderUserIndexNone, m_Blob.Append(userIndices));
    m_Blob.Put(kHeaderUserIdentifierCount, static_cast<uint32_t>(m_Input.userIdentifiers.size()));
    m_Blob.Put(kHeaderUserIdentifiers, m_Blob.Append(m_Input.userIdentifiers));
}

// The runs of consecutive indices of a sorted list without repeats.
std::vector<std::pair<uint32_t, uint32_t>> RunsOf(std::vector<uint32_t> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t index : indices)
        if (!runs.empty() && runs.back().first + runs.back().second == index)
            runs.back().second += 1;
        else
            runs.push_back({index, 1});
    return runs;
}

// Appends a cell's runs to a stream and answers the items they cover; the first run ever appended is marked (the
// bit position of its first index) for the damage switches.
uint32_t AppendRuns(BitPacker& stream, const std::vector<std::pair<uint32_t, uint32_t>>& runs, uint32_t firstWidth,
                    uint32_t runWidth, uint32_t& entries, bool& marked, uint32_t& mark)
{
    uint32_t covered = 0;
    for (const auto& [first, length] : runs) {
        if (!marked) {
            marked = true;
            mark = entries * (firstWidth + runWidth);
        }
        stream.Append(first, firstWidth);
        stream.Append(length, runWidth);
        covered += length;
        ++entries;
    }
    return covered;
}

void OcclusionBlobBaker::WriteStreams()
{
    std::vector<std::vector<std::vector<uint32_t>>> objectsOf(m_Input.tiles.size());
    for (size_t tile = 0; tile < m_Input.tiles.size(); ++tile)
        objectsOf[tile].resize(m_Input.tiles[tile].cells.size());
    for (size_t object = 0; object < m_Input.objects.size(); ++object)
        for (const OcclusionBakeCellRef& ref : m_Input.objects[object].cells)
            objectsOf[ref.tile][ref.cell].push_back(static_cast<uint32_t>(object));
    // Widths first: first indices as wide as the count they index (so that every index up to the count can be
    // stored), run lengths as wide as the longest run.
    std::vector<std::vector<std::vector<std::pair<uint32_t, uint32_t>>>> objectRuns(m_Input.tiles.size()),
        clusterRuns(m_Input.tiles.size());
    uint64_t longestObjects = 0, longestClusters = 0;
    for (size_t tile = 0; tile < m_Input.tiles.size(); ++tile)
        for (size_t cell = 0; cell < m_Input.tiles[tile].cells.size(); ++cell) {
            objectRuns[tile].push_back(RunsOf(objectsOf[tile][cell]));
            const std::vector<uint32_t>& clusters = m_Input.tiles[tile].cells[cell].clusters;
            clusterRuns[tile].push_back(clusters.size() > 1 ? RunsOf(clusters)
                                                            : std::vector<std::pair<uint32_t, uint32_t>>());
            for (const auto& run : objectRuns[tile].back())
                longestObjects = std::max<uint64_t>(longestObjects, run.second);
            for (const auto& run : clusterRuns[tile].back())
                longestClusters = std::max<uint64_t>(longestClusters, run.second);
        }
    m_WidthA = std::max<uint32_t>(1, BitsFor(m_Input.objects.size()));
    m_WidthB = std::max<uint32_t>(1, BitsFor(longestObjects));
    m_WidthK = std::max<uint32_t>(1, BitsFor(m_Input.clusters.size()));
    m_WidthL = std::max<uint32_t>(1, BitsFor(longestClusters));
    m_CellStreams.resize(m_Input.tiles.size());
    for (size_t tile = 0; tile < m_Input.tiles.size(); ++tile)
        for (size_t cell = 0; cell < m_Input.tiles[tile].cells.size(); ++cell) {
            std::array<uint32_t, 4> fields{m_ObjectEntries, 0, 0, 0};
            fields[1] = AppendRuns(m_ObjectStream, objectRuns[tile][cell], m_WidthA, m_WidthB, m_ObjectEntries,
                                   m_Marks.objectRun, m_Marks.objectEntry);
            const std::vector<uint32_t>& clusters = m_Input.tiles[tile].cells[cell].clusters;
            if (clusters.size() == 1) {
                fields[2] = clusters[0];
            } else if (clusters.empty()) {
                fields[2] = UINT32_MAX;
            } else {
                fields[2] = m_ClusterEntries;
                fields[3] = AppendRuns(m_ClusterStream, clusterRuns[tile][cell], m_WidthK, m_WidthL, m_ClusterEntries,
                                       m_Marks.clusterRun, m_Marks.clusterEntry);
            }
            m_CellStreams[tile].push_back(fields);
        }
    m_Blob.Put(kHeaderStreamWidths,
               (m_WidthA << kStreamWidthObjectFirstShift) | (m_WidthB << kStreamWidthObjectRunShift) |
                   (m_WidthK << kStreamWidthClusterFirstShift) | (m_WidthL << kStreamWidthClusterRunShift));
    m_Blob.Put(kHeaderObjectStream, m_Blob.Append(m_ObjectStream.Words()));
    m_Blob.Put(kHeaderObjectStreamCount, m_ObjectEntries);
    m_Blob.Put(kHeaderClusterStream, m_Blob.Append(m_ClusterStream.Words()));
    m_Blob.Put(kHeaderClusterStreamCount, m_ClusterEntries);
}

uint32_t AppendGates(std::vector<int32_t>& pool, const std::vector<int32_t>& gates)
{
    const uint32_t first = static_cast<uint32_t>(pool.size());
    pool.insert(pool.end(), gates.begin(), gates.end());
    return (first << kPortalReferenceFirstShift) | static_cast<uint32_t>(gates.size());
}

uint32_t AppendVertices(std::vector<float>& pool, const std::vector<OcclusionBakePoint>& points)
{
    const uint32_t first = static_cast<uint32_t>(pool.size() / 3);
    for (const OcclusionBakePoint& point : points)
        pool.insert(pool.end(), point.begin(), point.end());
    return (first << kPortalReferenceFirstShift) | static_cast<uint32_t>(points.size());
}

// The polygon as stored: centre, normal, (plane distance, inner radius, outer radius), then its vertices.
std::vector<OcclusionBakePoint> StoredPolygon(const std::vector<OcclusionBakePoint>& vertices)
{
    OcclusionBakePoint centre{0, 0, 0}, normal{0, 0, 0};
    for (const OcclusionBakePoint& vertex : vertices)
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] += vertex[axis] / float(vertices.size());
    for (size_t index = 0; index < vertices.size(); ++index) {
        const OcclusionBakePoint& a = vertices[index];
        const OcclusionBakePoint& b = vertices[(index + 1) % vertices.size()];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (float& component : normal)
        component = length > 0 ? component / length : 0;
    float inner = vertices.empty() ? 0 : 3.4028235e38f, outer = 0;
    for (size_t index = 0; index < vertices.size(); ++index) {
        const OcclusionBakePoint& a = vertices[index];
        const OcclusionBakePoint& b = vertices[(index + 1) % vertices.size()];
        float edge[3], toCentre[3], along = 0, edgeLength = 0, distance = 0;
        for (int axis = 0; axis < 3; ++axis) {
            edge[axis] = b[axis] - a[axis];
            toCentre[axis] = centre[axis] - a[axis];
            along += edge[axis] * toCentre[axis];
            edgeLength += edge[axis] * edge[axis];
        }
        const float t = edgeLength > 0 ? std::clamp(along / edgeLength, 0.0f, 1.0f) : 0.0f;
        float corner = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float offset = toCentre[axis] - t * edge[axis];
            distance += offset * offset;
            corner += toCentre[axis] * toCentre[axis];
        }
        inner = std::min(inner, std::sqrt(distance));
        outer = std::max(outer, std::sqrt(corner));
    }
    const float planeDistance = -(normal[0] * centre[0] + normal[1] * centre[1] + normal[2] * centre[2]);
    std::vector<OcclusionBakePoint> stored{centre, normal, {planeDistance, inner, outer}};
    stored.insert(stored.end(), vertices.begin(), vertices.end());
    return stored;
}

void OcclusionBlobBaker::WriteClusters()
{
    m_Blob.Put(kHeaderClusterCount, static_cast<uint32_t>(m_Input.clusters.size()));
    std::vector<uint32_t> records, portals;
    for (const OcclusionBakeCluster& cluster : m_Input.clusters) {
        records.insert(records.end(),
                       {static_cast<uint32_t>(portals.size() / 4), static_cast<uint32_t>(cluster.portals.size()),
                        cluster.values[0], cluster.values[1], cluster.values[2]});
        for (const OcclusionBakeClusterPortal& portal : cluster.portals) {
            const bool gate = portal.gate || !portal.gates.empty() || !portal.polygon.empty();
            uint32_t words[4];
            PortalWords(portal, portal.target, gate, m_Input.world, words);
            if (gate) {
                words[2] = AppendGates(m_Gates, portal.gates);
                words[3] = AppendVertices(m_Vertices, StoredPolygon(portal.polygon));
            }
            portals.insert(portals.end(), words, words + 4);
        }
    }
    m_Blob.Put(kHeaderClusters, m_Blob.Append(records));
    const uint32_t table = m_Blob.Append(portals);
    m_Blob.Put(kHeaderClusterPortals, table);
    for (size_t index = 0; index < portals.size() / 4; ++index) {
        const uint32_t at = table + static_cast<uint32_t>(index) * kPortalBytes;
        if (m_Marks.clusterPortal == 0 && !(portals[4 * index] & kPortalOutside))
            m_Marks.clusterPortal = at;
        if (m_Marks.clusterGatePortal == 0 && (portals[4 * index] & kPortalGate))
            m_Marks.clusterGatePortal = at;
    }
}

void OcclusionBlobBaker::WriteStatic()
{
    if (m_Input.staticTables == OcclusionBakeStatic::None)
        return;
    const size_t count = m_Input.objects.size();
    const auto distanceOf = [&](size_t object, uint32_t direction) -> uint16_t {
        const std::vector<uint16_t>& distances = m_Input.objects[object].staticDistances;
        return distances.empty() ? 0x7F7F : distances[direction];
    };
    if (m_Input.staticTables == OcclusionBakeStatic::DirectionBits) {
        m_Blob.Put(kHeaderStaticFlags, kStaticDirectionBits);
        BitPacker bits;
        for (uint32_t direction = 0; direction < kStaticDirections; ++direction)
            for (size_t object = 0; object < count; ++object)
                bits.Append(distanceOf(object, direction) == 0x7F7F ? 1 : 0, 1);
        m_Blob.Put(kHeaderStaticCodes, m_Blob.Append(bits.Words()));
        return;
    }
    m_Blob.Put(kHeaderStaticFlags, kStaticCubeTables);
    // Codes with a stride of 1: face f of object o holds its 256 codes from (6 o + f) x 256; a face's palette has
    // its distinct distances (at most 16).
    BitPacker codes;
    std::vector<uint16_t> palette;
    std::vector<uint32_t> records;
    for (size_t object = 0; object < count; ++object) {
        for (uint32_t face = 0; face < 6; ++face) {
            const uint32_t paletteBase = static_cast<uint32_t>(palette.size());
            records.push_back(static_cast<uint32_t>((object * 6 + face) * 256));
            records.push_back(paletteBase);
            for (uint32_t texel = 0; texel < 256; ++texel) {
                const uint16_t distance = distanceOf(object, face * 256 + texel);
                auto found = std::find(palette.begin() + paletteBase, palette.end(), distance);
                if (found == palette.end()) {
                    palette.push_back(distance);
                    found = palette.end() - 1;
                }
                codes.Append(static_cast<uint64_t>(found - (palette.begin() + paletteBase)), 4);
            }
        }
        const OcclusionBakePoint& reference = m_Input.objects[object].reference;
        for (float component : reference)
            records.push_back(FloatBits(component));
        records.push_back(0);
    }
    m_Blob.Put(kHeaderStaticCodes, m_Blob.Append(codes.Words()));
    const uint32_t cubeTable = m_Blob.Append(records);
    m_Blob.Put(kHeaderStaticCubes, cubeTable);
    m_Marks.firstCube = cubeTable;
    m_Blob.Put(kHeaderStaticPalette, m_Blob.Append(palette));
    m_Blob.Put(kHeaderStaticStride, 1);
}

// Portals that stay in the tile come first, then those to other tiles, then those out of the data.
uint32_t PortalRank(const OcclusionBakePortal& portal)
{
    return portal.outside ? 2 : portal.targetTile < 0 ? 0 : 1;
}

void OcclusionBlobBaker::TilePortalWords(uint32_t tile, const OcclusionBakePortal& portal, uint32_t words[4])
{
    const uint32_t target = portal.targetTile < 0 ? tile : static_cast<uint32_t>(portal.targetTile);
    const bool gate = portal.gate || !portal.gates.empty();
    PortalWords(portal, m_Order.tileKeys[target], gate, m_Order.boxes[m_Order.tileKeys[tile]], words);
    words[1] |= (portal.outside ? 0 : portal.targetCell) << 16;
    if (gate) {
        words[2] = AppendGates(m_Gates, portal.gates);
        words[3] = AppendVertices(m_Vertices, {portal.gateBox.min, portal.gateBox.max});
    }
}

void OcclusionBlobBaker::WriteTile(uint32_t tile)
{
    const OcclusionBakeTile& input = m_Input.tiles[tile];
    const BakedCellTree& tree = m_CellTrees[tile];
    const uint32_t key = m_Order.tileKeys[tile];
    const uint32_t record = m_Blob.Size();
    m_Blob.Grow(kOcclusionTileBytes);
    const uint32_t tableEntry = m_Blob.Get(kHeaderTileTable) + key * 4;
    m_Blob.Put(tableEntry, record);
    if (m_Marks.firstTileRecord == 0) {
        m_Marks.firstTileRecord = record;
        m_Marks.firstTileEntry = tableEntry;
        m_Marks.firstTileKey = key;
    }
    const auto relative = [&](uint32_t at) { return at == 0 ? 0 : at - record; };
    m_Blob.PutBox(record + kTileBoundsMin, m_Order.boxes[key]);
    const uint32_t nodes = static_cast<uint32_t>(tree.codes.size());
    m_Blob.Put(record + kTileCellTreeCount, (nodes << kPackedCountShift) | tree.leafWidth);
    m_Blob.Put(record + kTileCellTreeCodes, relative(m_Blob.Append(EncodeKdCodes(tree.codes))));
    BitPacker values;
    // Decoded values carry the BSP flag in bit 31; stored ones in the top bit of their width.
    for (uint32_t value : tree.leafValues)
        values.Append(value != kPackedNone && (value & kPackedBspFlag)
                          ? (1u << (tree.leafWidth - 1)) | (value & ~kPackedBspFlag)
                          : value,
                      tree.leafWidth);
    const uint32_t valuesAt = m_Blob.Append(values.Words());
    m_Blob.Put(record + kTileLeafValues, relative(valuesAt));
    if (valuesAt != 0 && m_Marks.leafWidthWord == 0)
        m_Marks.leafWidthWord = record + kTileCellTreeCount;
    for (size_t leaf = 0; leaf < tree.leafValues.size() && !m_Marks.leafFound; ++leaf)
        if (tree.leafValues[leaf] != kPackedNone && !(tree.leafValues[leaf] & kPackedBspFlag)) {
            m_Marks.leafFound = true;
            m_Marks.leafValues = valuesAt;
            m_Marks.leafWidth = tree.leafWidth;
            m_Marks.leafIndex = static_cast<uint32_t>(leaf);
            m_Marks.leafCells = static_cast<uint32_t>(input.cells.size());
        }
    m_Blob.Put(record + kTileExplicitSplitCount, tree.explicitSplits);
    m_Blob.Put(record + kTileSplits, relative(m_Blob.Append(tree.splits)));
    m_Blob.PutFloat(record + kTileMargin, input.margin);
    bool clusters = false;
    for (const OcclusionBakeCell& cell : input.cells)
        clusters = clusters || !cell.clusters.empty();
    m_Blob.Put(record + kTileCellInfo,
               static_cast<uint32_t>(input.cells.size()) | (clusters ? 1u << kTileClusterFlagShift : 0));

    // Each cell's portals, in the order the traversal expects.
    std::vector<uint32_t> portals, cells;
    std::vector<uint32_t> tileGates;
    for (uint32_t cell = 0; cell < input.cells.size(); ++cell) {
        const uint32_t first = static_cast<uint32_t>(portals.size() / 4);
        for (uint32_t rank = 0; rank < 3; ++rank)
            for (const OcclusionBakePortal& portal : input.portals) {
                if (portal.cell != cell || PortalRank(portal) != rank)
                    continue;
                uint32_t words[4];
                TilePortalWords(tile, portal, words);
                if (words[0] & kPortalGate)
                    tileGates.push_back(static_cast<uint32_t>(portals.size()));
                portals.insert(portals.end(), words, words + 4);
            }
        const std::array<uint32_t, 4>& streams = m_CellStreams[tile][cell];
        uint32_t box[3];
        QuantizeBox(input.cells[cell].box, m_Order.boxes[key], box);
        cells.insert(cells.end(), {first, static_cast<uint32_t>(portals.size() / 4) - first, streams[0], streams[1],
                                   streams[2], streams[3], box[0], box[1], box[2]});
    }
    const uint32_t cellsAt = m_Blob.Append(cells);
    m_Blob.Put(record + kTileCells, relative(cellsAt));
    const uint32_t portalsAt = m_Blob.Append(portals);
    m_Blob.Put(record + kTilePortals, relative(portalsAt));
    if (m_Marks.firstCell == 0 && cellsAt != 0)
        m_Marks.firstCell = cellsAt;
    for (uint32_t cell = 0; cell < input.cells.size(); ++cell) {
        const uint32_t at = cellsAt + cell * kTileCellBytes;
        if (m_Marks.cellWithPortals == 0 && cells[cell * 9 + 1] != 0)
            m_Marks.cellWithPortals = at;
        if (m_Marks.singleCluster == 0 && clusters && cells[cell * 9 + 5] == 0 && cells[cell * 9 + 4] != UINT32_MAX)
            m_Marks.singleCluster = at + kCellCluster;
    }
    for (size_t index = 0; index < portals.size() / 4; ++index)
        if (m_Marks.cellPortal == 0 && !(portals[4 * index] & kPortalOutside)) {
            m_Marks.cellPortal = portalsAt + static_cast<uint32_t>(index) * kPortalBytes;
            const uint32_t target = portals[4 * index] & kPortalTargetMask;
            for (size_t other = 0; other < m_Input.tiles.size(); ++other)
                if (m_Order.tileKeys[other] == target)
                    m_Marks.cellPortalTargetCells = static_cast<uint32_t>(m_Input.tiles[other].cells.size());
        }
    if (m_Marks.tileGatePortal == 0 && !tileGates.empty())
        m_Marks.tileGatePortal = portalsAt + tileGates[0] * 4;
    const uint32_t bspAt = m_Blob.Append(tree.bspNodes);
    m_Blob.Put(record + kTileBspNodes, relative(bspAt));
    std::vector<float> planes;
    for (const OcclusionBakePlane& plane : tree.planes)
        planes.insert(planes.end(), {plane.a, plane.b, plane.c, plane.d});
    m_Blob.Put(record + kTileBspPlanes, relative(m_Blob.Append(planes)));
    if (m_Marks.firstBspNode == 0 && bspAt != 0) {
        m_Marks.firstBspNode = bspAt;
        m_Marks.bspCells = static_cast<uint32_t>(input.cells.size());
    }
}

bool OcclusionBlobBaker::Bake(std::vector<uint8_t>& blob, std::string& error)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(m_Input.world.min[axis]) || !std::isfinite(m_Input.world.max[axis]) ||
            m_Input.world.min[axis] > m_Input.world.max[axis]) {
            error = "the world box is not a finite box";
            return false;
        }
    const bool allowDeep = m_Options.damage == OcclusionBakeDamage::AllowDeepTrees;
    if (!OrderTree(m_Input, allowDeep, m_Order, error) || !CheckTiles(error) || !CheckObjectsAndClusters(error))
        return false;
    m_CellTrees.resize(m_Input.tiles.size());
    for (size_t tile = 0; tile < m_Input.tiles.size(); ++tile) {
        CellTreeBuilder builder(m_Input.tiles[tile], m_Order.boxes[m_Order.tileKeys[tile]], allowDeep);
        if (!builder.Build(m_CellTrees[tile], error)) {
            error = FormatString("tile %zu: ", tile).c_str() + error;
            return false;
        }
    }
    m_Blob.Grow(kOcclusionHeaderBytes);
    m_Blob.Put(kHeaderVersionMagic, (uint32_t(kOcclusionDataMagic) << 16) | m_Options.version);
    m_Blob.PutFloat(kHeaderLodFloor, m_Input.lodFloor);
    m_Blob.PutBox(kHeaderBoundsMin, m_Input.world);
    WriteTileTree();
    WriteObjects();
    WriteStreams();
    WriteClusters();
    WriteStatic();
    for (uint32_t tile = 0; tile < m_Input.tiles.size(); ++tile)
        WriteTile(tile);
    // The pools last: every portal has added to them.
    m_Blob.Put(kHeaderVertexPool, m_Blob.Append(m_Vertices));
    const uint32_t gates = m_Blob.Append(m_Gates);
    m_Blob.Put(kHeaderGatePool, gates);
    m_Blob.Put(kHeaderSize, m_Blob.Size());
    if (!Damage(error))
        return false;
    blob = std::move(m_Blob.Bytes());
    if (m_Options.otherByteOrder)
        ReverseOcclusionWords(blob.data(), blob.size() / 4);
    return true;
}

bool OcclusionBlobBaker::Damage(std::string& error)
{
    const uint32_t size = m_Blob.Size();
    const auto need = [&](bool present, const char* what) {
        if (!present)
            error = std::string("the input has no ") + what + " to damage";
        return present;
    };
    // A packed field of the written streams, rewritten in place.
    const auto putBits = [&](uint32_t table, uint64_t bit, uint32_t width, uint64_t value) {
        for (uint32_t index = 0; index < width; ++index, ++bit) {
            const uint32_t at = table + static_cast<uint32_t>(bit / 32) * 4;
            const uint32_t mask = 1u << (bit % 32);
            m_Blob.Put(at, ((value >> index) & 1) ? m_Blob.Get(at) | mask : m_Blob.Get(at) & ~mask);
        }
    };
    switch (m_Options.damage) {
    case OcclusionBakeDamage::None:
    case OcclusionBakeDamage::AllowDeepTrees:
    case OcclusionBakeDamage::AllowManyCells:
        return true;
    case OcclusionBakeDamage::TileTablePastEnd:
        m_Blob.Put(kHeaderTileTable, size);
        return true;
    case OcclusionBakeDamage::TileRecordPastEnd:
        if (!need(m_Marks.firstTileEntry, "tile"))
            return false;
        m_Blob.Put(m_Marks.firstTileEntry, size - 4);
        return true;
    case OcclusionBakeDamage::LeafWidthZero:
        if (!need(m_Marks.leafWidthWord, "leaf values"))
            return false;
        m_Blob.Put(m_Marks.leafWidthWord, m_Blob.Get(m_Marks.leafWidthWord) & ~kPackedCountWidthMask);
        return true;
    case OcclusionBakeDamage::LeafPastCells:
        if (!need(m_Marks.leafFound ? m_Marks.leafValues : 0, "leaf naming a cell") ||
            !need(m_Marks.leafCells < (1u << (m_Marks.leafWidth - 1)), "leaf wide enough"))
            return false;
        putBits(m_Marks.leafValues, uint64_t(m_Marks.leafIndex) * m_Marks.leafWidth, m_Marks.leafWidth,
                m_Marks.leafCells);
        return true;
    case OcclusionBakeDamage::BspLeafPastCells:
    case OcclusionBakeDamage::BspChildBackwards:
    case OcclusionBakeDamage::BspPlanePastEnd: {
        if (!need(m_Marks.firstBspNode, "BSP node"))
            return false;
        const uint32_t flags = m_Blob.Get(m_Marks.firstBspNode);
        const uint32_t children = m_Blob.Get(m_Marks.firstBspNode + 4);
        if (m_Options.damage == OcclusionBakeDamage::BspPlanePastEnd)
            m_Blob.Put(m_Marks.firstBspNode, (flags & ~kBspPlaneMask) | (size / kBspPlaneBytes));
        else if (m_Options.damage == OcclusionBakeDamage::BspLeafPastCells)
            m_Blob.Put(m_Marks.firstBspNode, flags | kBspFrontLeaf),
                m_Blob.Put(m_Marks.firstBspNode + 4, (children & 0xFFFF) | (m_Marks.bspCells << 16));
        else
            m_Blob.Put(m_Marks.firstBspNode, flags & ~kBspFrontLeaf),
                m_Blob.Put(m_Marks.firstBspNode + 4, children & 0xFFFF);
        return true;
    }
    case OcclusionBakeDamage::PortalToTile4096:
    case OcclusionBakeDamage::PortalToMissingCell:
    case OcclusionBakeDamage::PortalFace7: {
        if (!need(m_Marks.cellPortal, "portal to a cell"))
            return false;
        const uint32_t word0 = m_Blob.Get(m_Marks.cellPortal);
        if (m_Options.damage == OcclusionBakeDamage::PortalToTile4096)
            m_Blob.Put(m_Marks.cellPortal, (word0 & ~kPortalTargetMask) | 4096);
        else if (m_Options.damage == OcclusionBakeDamage::PortalFace7)
            m_Blob.Put(m_Marks.cellPortal, word0 | (7u << kPortalFaceShift));
        else
            m_Blob.Put(m_Marks.cellPortal + 4,
                       (m_Blob.Get(m_Marks.cellPortal + 4) & 0xFFFF) | (m_Marks.cellPortalTargetCells << 16));
        return true;
    }
    case OcclusionBakeDamage::PortalsPastEnd:
        if (!need(m_Marks.cellWithPortals, "cell with portals"))
            return false;
        m_Blob.Put(m_Marks.cellWithPortals + kCellFirstPortal, size / kPortalBytes);
        return true;
    case OcclusionBakeDamage::ObjectRunPastObjects:
        if (!need(m_Marks.objectRun, "object run") ||
            !need(m_Input.objects.size() < (uint64_t(1) << m_WidthA), "object index wide enough"))
            return false;
        putBits(m_Blob.Get(kHeaderObjectStream), m_Marks.objectEntry, m_WidthA, m_Input.objects.size());
        return true;
    case OcclusionBakeDamage::ObjectStreamPastEnd:
        m_Blob.Put(kHeaderObjectStreamCount, UINT32_MAX);
        return true;
    case OcclusionBakeDamage::ObjectRunsEndless:
        if (!need(m_Marks.firstCell, "cell"))
            return false;
        m_Blob.Put(kHeaderStreamWidths, m_Blob.Get(kHeaderStreamWidths) & ~0x3FFu);
        m_Blob.Put(kHeaderObjectStreamCount, UINT32_MAX);
        m_Blob.Put(m_Marks.firstCell + kCellObjectCount, UINT32_MAX);
        return true;
    case OcclusionBakeDamage::ClusterRunPastClusters:
        if (!need(m_Marks.clusterRun, "cluster run") ||
            !need(m_Input.clusters.size() < (uint64_t(1) << m_WidthK), "cluster index wide enough"))
            return false;
        putBits(m_Blob.Get(kHeaderClusterStream), m_Marks.clusterEntry, m_WidthK, m_Input.clusters.size());
        return true;
    case OcclusionBakeDamage::CellClusterPastClusters:
        if (!need(m_Marks.singleCluster, "single cell cluster"))
            return false;
        m_Blob.Put(m_Marks.singleCluster, static_cast<uint32_t>(m_Input.clusters.size()));
        return true;
    case OcclusionBakeDamage::GateListPastEnd: {
        const uint32_t portal = m_Marks.tileGatePortal ? m_Marks.tileGatePortal : m_Marks.clusterGatePortal;
        if (!need(portal, "gate portal"))
            return false;
        m_Blob.Put(portal + 8, (m_Blob.Get(portal + 8) & kPortalReferenceCountMask) | 1 |
                                   ((size / 4) << kPortalReferenceFirstShift));
        return true;
    }
    case OcclusionBakeDamage::GateBoxPastEnd:
        if (!need(m_Marks.tileGatePortal, "tile gate portal"))
            return false;
        m_Blob.Put(m_Marks.tileGatePortal + 12, 2 | ((size / kVertexBytes) << kPortalReferenceFirstShift));
        return true;
    case OcclusionBakeDamage::ClusterPortalToMissing:
        if (!need(m_Marks.clusterPortal, "cluster portal"))
            return false;
        m_Blob.Put(m_Marks.clusterPortal, (m_Blob.Get(m_Marks.clusterPortal) & ~kPortalTargetMask) |
                                              static_cast<uint32_t>(m_Input.clusters.size()));
        return true;
    case OcclusionBakeDamage::ClusterPolygonTooShort:
        if (!need(m_Marks.clusterGatePortal, "cluster gate portal"))
            return false;
        m_Blob.Put(m_Marks.clusterGatePortal + 12,
                   (m_Blob.Get(m_Marks.clusterGatePortal + 12) & ~kPortalReferenceCountMask) | 2);
        return true;
    case OcclusionBakeDamage::FirstCellsPastTotal:
        m_Blob.Put(m_Blob.Get(kHeaderFirstCells) + m_Blob.Get(kHeaderTileCount) * 4, 0);
        return true;
    case OcclusionBakeDamage::TileMatrixWrongPath: {
        if (!need(m_Marks.firstTileRecord, "tile"))
            return false;
        const uint32_t columns = m_Blob.Get(kHeaderTileMatrixColumns);
        putBits(m_Blob.Get(kHeaderTileMatrix), uint64_t(m_Marks.firstTileKey) * columns, columns, 0);
        return true;
    }
    case OcclusionBakeDamage::RankDirectoryWrong: {
        const uint32_t nodes = m_Blob.Get(kHeaderTileTreeCount) >> kPackedCountShift;
        if (!need(nodes >= 16, "rank directory"))
            return false;
        const uint32_t directory = m_Blob.Get(kHeaderTileTreeCodes) + KdCodeWords(nodes) * 4;
        m_Blob.Put(directory, m_Blob.Get(directory) + 1);
        return true;
    }
    case OcclusionBakeDamage::TileBoundsNotFinite:
        if (!need(m_Marks.firstTileRecord, "tile"))
            return false;
        m_Blob.PutFloat(m_Marks.firstTileRecord + kTileBoundsMin, INFINITY);
        return true;
    case OcclusionBakeDamage::DataBoundsNotFinite:
        m_Blob.PutFloat(kHeaderBoundsMin, NAN);
        return true;
    case OcclusionBakeDamage::ObjectBoundsMisaligned:
        if (!need(m_Blob.Get(kHeaderObjectBounds), "object bounds"))
            return false;
        m_Blob.Put(kHeaderObjectBounds, m_Blob.Get(kHeaderObjectBounds) + 2);
        return true;
    case OcclusionBakeDamage::StaticCodesPastEnd:
        if (!need(m_Marks.firstCube, "static cube record"))
            return false;
        m_Blob.Put(m_Marks.firstCube, size * 2);
        return true;
    }
    return true;
}
} // namespace

bool BakeOcclusionData(const OcclusionBakeInput& input, const OcclusionBakeOptions& options, std::vector<uint8_t>& blob,
                       std::string& error)
{
    return OcclusionBlobBaker(input, options).Bake(blob, error);
}

std::vector<uint32_t> OcclusionBakeTileKeys(const OcclusionBakeInput& input)
{
    TreeOrder order;
    std::string error;
    if (!OrderTree(input, true, order, error))
        return {};
    return order.tileKeys;
}

OcclusionBakeLocation LocateBakedPoint(const OcclusionBakeInput& input, const OcclusionBakePoint& point)
{
    OcclusionBakeLocation location;
    TreeOrder order;
    std::string error;
    if (!OrderTree(input, true, order, error))
        return location;
    // Leaf boxes part the world box; the one that holds the point decides the tile.
    for (size_t key = 0; key < order.inputOf.size(); ++key) {
        const OcclusionBakeTreeNode& node = input.tree[order.inputOf[key]];
        if (node.axis >= 0 || !InBox(point, order.boxes[key], input.world))
            continue;
        if (node.tile < 0)
            return location;
        location.tile = node.tile;
        location.cell = FindBakedCell(input.tiles[node.tile], order.boxes[key], point);
        return location;
    }
    return location;
}

int FindBakedCell(const OcclusionBakeTile& tile, const OcclusionBakeBox& tileBox, const OcclusionBakePoint& point)
{
    for (size_t cell = 0; cell < tile.cells.size(); ++cell) {
        if (!InBox(point, tile.cells[cell].box, tileBox))
            continue;
        bool front = true;
        for (const OcclusionBakePlane& plane : tile.cells[cell].planes)
            front = front && InFront(plane, point);
        if (front)
            return static_cast<int>(cell);
    }
    return -1;
}

std::vector<uint32_t> EncodeKdCodes(const std::vector<uint8_t>& codes)
{
    const uint32_t count = static_cast<uint32_t>(codes.size());
    const uint32_t codeWords = KdCodeWords(count);
    std::vector<uint32_t> words(codeWords + KdRankDirectoryWords(count), 0);
    // inner[i]: inner nodes among the first i.
    std::vector<uint32_t> inner(size_t(count) + 1, 0);
    for (uint32_t node = 0; node < count; ++node) {
        words[node / 16] |= uint32_t(codes[node] & 3) << (2 * (node % 16));
        inner[node + 1] = inner[node] + (codes[node] != kKdLeafCode ? 1 : 0);
    }
    uint32_t* directory = words.data() + codeWords;
    const uint32_t level1 = count / 65536;
    const uint32_t level3 = level1 + (KdLevel2Entries(count) + 1) / 2;
    for (uint32_t block = 1; block <= level1; ++block)
        directory[block - 1] = inner[block * 65536];
    for (uint32_t start = 256; start <= count; start += 256) {
        if (start % 65536 == 0)
            continue;
        const uint32_t entry = start / 256 - start / 65536 - 1;
        directory[level1 + entry / 2] |= (inner[start] - inner[start - start % 65536]) << (16 * (entry % 2));
    }
    for (uint32_t start = 16; start <= count; start += 16) {
        if (start % 256 == 0)
            continue;
        const uint32_t entry = start / 16 - start / 256 - 1;
        directory[level3 + entry / 4] |= (inner[start] - inner[start - start % 256]) << (8 * (entry % 4));
    }
    return words;
}
