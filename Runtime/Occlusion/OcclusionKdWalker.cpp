#include "Runtime/Occlusion/OcclusionKdWalker.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"

#include <cstring>

namespace {
KdTree MakeTree(const uint8_t* base, uint32_t packedCount, uint32_t codesOffset, uint32_t splitOffset,
                uint32_t explicitSplits)
{
    KdTree tree{};
    const uint8_t* codes = OcclusionRecordTable(base, codesOffset);
    if (!codes)
        return tree;
    tree.nodeCount = PackedCountNodes(packedCount);
    tree.codes = reinterpret_cast<const uint32_t*>(codes);
    tree.rankDirectory = tree.codes + KdCodeWords(tree.nodeCount);
    tree.base = base;
    tree.splitOffset = splitOffset;
    tree.splitElementSize = 4;
    tree.explicitSplitCount = OcclusionRecordTable(base, splitOffset) ? explicitSplits : 0;
    return tree;
}

// Makes a child of the entry at `from` in the slot `to`.
void MakeChild(KdWalker& walker, const KdWalkerEntry& from, KdWalkerEntry& to, bool upper, uint32_t rank, float split,
               const int32_t* user)
{
    const uint32_t axis = from.code;
    const uint32_t node = upper ? KdUpperChild(rank) : KdLowerChild(rank);
    to = from;
    to.node = static_cast<int32_t>(node);
    to.code = static_cast<uint8_t>(CodeOf(walker.tree, node));
    to.side = upper ? kKdUpperSide : kKdLowerSide;
    (upper ? to.minimum : to.maximum)[axis] = split;
    to.openFaces = static_cast<uint8_t>(from.openFaces & ~(1u << (2 * axis + (upper ? 0 : 1))));
    to.depth = static_cast<uint8_t>(from.depth + 1);
    if (user)
        to.user = *user;
}

bool Push(KdWalker& walker, uint32_t which, float split, uint32_t order, const int32_t* lowerUser,
          const int32_t* upperUser)
{
    if (walker.top < 0 || which < kKdLowerChild || which > kKdBothChildren)
        return false;
    const KdWalkerEntry entry = walker.entries[walker.top];
    if (entry.code == kKdLeafCode)
        return false;
    const uint32_t rank = InnerRank(walker.tree, uint32_t(entry.node));
    if (KdUpperChild(rank) >= walker.tree.nodeCount)
        return false;
    if (which != kKdBothChildren) {
        const bool upper = which == kKdUpperChild;
        MakeChild(walker, entry, walker.entries[walker.top], upper, rank, split, upper ? upperUser : lowerUser);
        return true;
    }
    if (walker.top + 1 >= int32_t(kKdWalkerEntries))
        return false;
    KdWalkerEntry& current = walker.entries[walker.top];
    KdWalkerEntry& next = walker.entries[walker.top + 1];
    const bool upperOnTop = order == 0;
    MakeChild(walker, entry, upperOnTop ? next : current, true, rank, split, upperUser);
    MakeChild(walker, entry, upperOnTop ? current : next, false, rank, split, lowerUser);
    ++walker.top;
    return true;
}
} // namespace

KdTree TileTreeOf(const OcclusionData* data)
{
    const uint32_t packed = OcclusionHeaderWord(data, kHeaderTileTreeCount);
    return MakeTree(OcclusionBytes(data), packed, kHeaderTileTreeCodes, kHeaderTileTreeSplits,
                    PackedCountNodes(packed));
}

KdTree CellTreeOf(const uint8_t* tile)
{
    return MakeTree(tile, OcclusionWordAt(tile, kTileCellTreeCount), kTileCellTreeCodes, kTileSplits,
                    OcclusionWordAt(tile, kTileExplicitSplitCount));
}

uint32_t CodeOf(const KdTree& tree, uint32_t node)
{
    return KdCodeOf(tree.codes, node);
}

uint32_t InnerRank(const KdTree& tree, uint32_t node)
{
    return KdInnerRank(tree.codes, tree.nodeCount, node);
}

float SplitValue(const KdTree& tree, uint32_t node, const float minimum[3], const float maximum[3], uint32_t axis)
{
    if (node < tree.explicitSplitCount)
        return OcclusionFloatAt(OcclusionRecordTable(tree.base, tree.splitOffset),
                                size_t(node) * tree.splitElementSize);
    return KdMidpoint(minimum[axis], maximum[axis]);
}

void ResetKdWalker(KdWalker& walker, const KdTree& tree, const OcclusionBox& box)
{
    walker.tree = tree;
    walker.top = -1;
    if (tree.nodeCount == 0)
        return;
    KdWalkerEntry& root = walker.entries[0];
    std::memcpy(root.minimum, box.min, sizeof(root.minimum));
    std::memcpy(root.maximum, box.max, sizeof(root.maximum));
    root.node = 0;
    root.code = static_cast<uint8_t>(CodeOf(tree, 0));
    root.openFaces = 0x3F;
    root.depth = 0;
    root.side = 0;
    root.user = 0;
    walker.top = 0;
}

void ClearKdWalker(KdWalker& walker)
{
    std::memset(static_cast<void*>(&walker), 0, sizeof(walker));
    for (KdWalkerEntry& entry : walker.entries)
        entry.node = -1;
    walker.top = -1;
}

bool PushChildren(KdWalker& walker, uint32_t which, float split, uint32_t order, int32_t lowerUser, int32_t upperUser)
{
    return Push(walker, which, split, order, &lowerUser, &upperUser);
}

bool PushChildren(KdWalker& walker, uint32_t which, float split, uint32_t order)
{
    return Push(walker, which, split, order, nullptr, nullptr);
}

uint32_t LeafValue(const uint8_t* tile, uint32_t leaf)
{
    const uint8_t* values = OcclusionRecordTable(tile, kTileLeafValues);
    return PackedValueAt(reinterpret_cast<const uint32_t*>(values),
                         PackedCountWidth(OcclusionWordAt(tile, kTileCellTreeCount)), leaf);
}

int32_t CellInTile(const uint8_t* tile, uint32_t leaf, const float point[3])
{
    const uint32_t value = LeafValue(tile, leaf);
    if (value == kPackedNone)
        return -1;
    if (value & kPackedBspFlag)
        return LocateInBsp(tile, value & ~kPackedBspFlag, point);
    return static_cast<int32_t>(value);
}

int32_t FindCellInTile(KdWalker& walker, const uint8_t* tile, const float point[3])
{
    ResetKdWalker(walker, CellTreeOf(tile), TileBounds(tile));
    if (KdWalkerEmpty(walker))
        return -1;
    while (KdWalkerTop(walker).code != kKdLeafCode) {
        const KdWalkerEntry& top = KdWalkerTop(walker);
        const uint32_t axis = top.code;
        const float split = SplitValue(walker.tree, uint32_t(top.node), top.minimum, top.maximum, axis);
        if (!PushChildren(walker, point[axis] < split ? kKdLowerChild : kKdUpperChild, split, 0))
            return -1;
    }
    const uint32_t node = uint32_t(KdWalkerTop(walker).node);
    const int32_t cell = CellInTile(tile, node - InnerRank(walker.tree, node), point);
    const uint32_t cellCount = OcclusionWordAt(tile, kTileCellInfo) & kTileCellCountMask;
    return cell >= 0 && uint32_t(cell) < cellCount ? cell : -1;
}

bool BspContainsCell(const uint8_t* tile, uint32_t node, uint32_t cell)
{
    const uint8_t* nodes = OcclusionRecordTable(tile, kTileBspNodes);
    if (!nodes)
        return false;
    // Children follow their parents, so the walk ends; a subtree deeper than the stack, or one that shares nodes
    // so much that the walk runs long, answers true: the cautious answer for a visibility test.
    uint16_t stack[64];
    uint32_t depth = 0;
    stack[depth++] = static_cast<uint16_t>(node);
    for (uint32_t steps = 0; depth > 0; ++steps) {
        if (steps > 0x20000)
            return true;
        const uint8_t* record = nodes + size_t(stack[--depth]) * kBspNodeBytes;
        const uint32_t flags = OcclusionWordAt(record, 0);
        const uint32_t children = OcclusionWordAt(record, 4);
        const uint32_t front = children >> 16, back = children & 0xFFFF;
        if ((flags & kBspFrontLeaf) && front == cell)
            return true;
        if ((flags & kBspBackLeaf) && back == cell)
            return true;
        // Back pushed first so that the front side is searched first.
        for (int side = 0; side < 2; ++side) {
            const bool isBack = side == 0;
            if (flags & (isBack ? kBspBackLeaf : kBspFrontLeaf))
                continue;
            if (depth == sizeof(stack) / sizeof(stack[0]))
                return true;
            stack[depth++] = static_cast<uint16_t>(isBack ? back : front);
        }
    }
    return false;
}

OcclusionTileRef GetTile(OcclusionQueryContext* context, uint32_t node)
{
    OcclusionTileRef ref{nullptr, node, context->data};
    uint32_t entry = 0;
    if (!context->data || !ReadViewElement(context->tileTable, node, &entry) || entry == 0)
        return ref;
    if (context->cachedTileIndex == int32_t(node))
        ref.tile = context->cachedTile;
    else
        ref.tile = OcclusionBytes(context->tileData[0]) + entry;
    context->cachedTileIndex = int32_t(node);
    context->cachedTile = ref.tile;
    return ref;
}

int32_t TileCellCluster(const uint8_t* tile, uint32_t cell)
{
    const uint32_t info = OcclusionWordAt(tile, kTileCellInfo);
    const uint8_t* cells = OcclusionRecordTable(tile, kTileCells);
    if ((info >> kTileClusterFlagShift) == 0 || !cells || cell >= (info & kTileCellCountMask))
        return -1;
    return static_cast<int32_t>(OcclusionWordAt(cells, size_t(cell) * kTileCellBytes + kCellCluster));
}

OcclusionBox TileBounds(const uint8_t* tile)
{
    OcclusionBox box;
    for (int axis = 0; axis < 3; ++axis) {
        box.min[axis] = OcclusionFloatAt(tile, kTileBoundsMin + 4 * axis);
        box.max[axis] = OcclusionFloatAt(tile, kTileBoundsMax + 4 * axis);
    }
    return box;
}

OcclusionBox OcclusionDataBounds(const OcclusionData* data)
{
    OcclusionBox box;
    for (int axis = 0; axis < 3; ++axis) {
        box.min[axis] = OcclusionHeaderFloat(data, kHeaderBoundsMin + 4 * axis);
        box.max[axis] = OcclusionHeaderFloat(data, kHeaderBoundsMax + 4 * axis);
    }
    return box;
}

OcclusionBox GetDataBounds(const OcclusionQueryContext* context)
{
    return context->data ? OcclusionDataBounds(context->data) : OcclusionBox{};
}
