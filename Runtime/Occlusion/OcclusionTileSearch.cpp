#include "Runtime/Occlusion/OcclusionTileSearch.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"

#include <cmath>
#include <cstring>

namespace {
struct SearchEntry
{
    OcclusionBox box;
    uint32_t node;
    uint32_t code;
    uint32_t listEntry;
};
// A depth-first walk holds at most one entry per level plus the pending siblings.
constexpr uint32_t kSearchStack = 2 * kOcclusionMaxTreeLevels + 2;

float DistanceToBox(const float point[3], const OcclusionBox& box)
{
    float sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float below = box.min[axis] - point[axis], above = point[axis] - box.max[axis];
        const float d = below > 0 ? below : above > 0 ? above : 0;
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The node's box grown by its tile's margin and the camera margin lies wholly outside one view plane.
bool OutsideView(const PreparedView* view, const OcclusionBox& box, const uint8_t* tile)
{
    const float margin = OcclusionFloatAt(tile, kTileMargin);
    float minimum[4], maximum[4];
    for (int axis = 0; axis < 3; ++axis) {
        minimum[axis] = box.min[axis] - margin - view->margin[axis];
        maximum[axis] = box.max[axis] + margin + view->margin[axis];
    }
    minimum[3] = maximum[3] = 1;
    return !BoxPassesPlanes(view, maximum, minimum, nullptr);
}

void SetTileBit(PortalTraversal* traversal, uint32_t tile)
{
    if (tile < traversal->collectedTileBits)
        traversal->collectedTiles[tile / 32] |= 1u << (tile % 32);
}

void DrawCell(PortalTraversal* traversal, const OcclusionBox& box, bool chosen)
{
    OcclusionCallback* callback = traversal->scope->context->callback;
    if (!callback || !(traversal->queryFlags & kQueryFlagDrawStartCells))
        return;
    static const float kGrey[4] = {0.5f, 0.5f, 0.5f, 0.5f}, kYellow[4] = {1, 1, 0, 1};
    callback->DrawBox(box.min, box.max, chosen ? kYellow : kGrey);
}

bool CellListsObject(const OcclusionData* data, const uint8_t* cell, uint32_t object)
{
    const uint32_t widths = OcclusionHeaderWord(data, kHeaderStreamWidths);
    const uint32_t* stream = reinterpret_cast<const uint32_t*>(OcclusionHeaderTable(data, kHeaderObjectStream));
    if (!stream)
        return false;
    const uint32_t entries = OcclusionHeaderWord(data, kHeaderObjectStreamCount);
    const uint32_t a = (widths >> kStreamWidthObjectFirstShift) & 31, b = (widths >> kStreamWidthObjectRunShift) & 31;
    uint64_t left = OcclusionWordAt(cell, kCellObjectCount);
    for (uint32_t entry = OcclusionWordAt(cell, kCellFirstObjectEntry); left > 0 && entry < entries; ++entry) {
        const OcclusionRun run = OcclusionStreamEntry(stream, a, b, entry);
        const uint64_t length = run.length < left ? run.length : left;
        if (object >= run.first && uint64_t(object) < uint64_t(run.first) + length)
            return true;
        left -= length;
    }
    return false;
}
} // namespace

bool VolumeMeetsBox(const OcclusionQueryVolume& volume, const OcclusionBox& box)
{
    switch (volume.kind) {
    case 0:
        for (int axis = 0; axis < 3; ++axis)
            if (volume.box.max[axis] < box.min[axis] || volume.box.min[axis] > box.max[axis])
                return false;
        return true;
    case 1:
        return BoxOverlapsQuad(box, volume.quad);
    case 2:
        for (int axis = 0; axis < 3; ++axis)
            if (!(volume.point[axis] >= box.min[axis] && volume.point[axis] <= box.max[axis]))
                return false;
        return true;
    default:
        return true;
    }
}

bool FindStartCells(PortalTraversal* traversal, const OcclusionQueryVolume& volume, uint32_t tileKey,
                    uint32_t listEntry, int32_t startObject)
{
    QueryScope* scope = traversal->scope;
    const uint8_t* tile = GetTile(scope->context, tileKey).tile;
    const uint8_t* cells = tile ? OcclusionRecordTable(tile, kTileCells) : nullptr;
    const KdTree tree = tile ? CellTreeOf(tile) : KdTree{};
    if (!cells || tree.nodeCount == 0) {
        scope->result = kOcclusionResultMissingState;
        return false;
    }
    ClearCellMap(traversal);
    const uint32_t cellCount = OcclusionWordAt(tile, kTileCellInfo) & kTileCellCountMask;
    const OcclusionBox tileBox = TileBounds(tile);
    bool placed = false;
    if (startObject < 0) {
        KdWalker walker;
        ResetKdWalker(walker, tree, tileBox);
        while (!KdWalkerEmpty(walker)) {
            const KdWalkerEntry top = KdWalkerTop(walker);
            const OcclusionBox box = {{top.minimum[0], top.minimum[1], top.minimum[2]},
                                      {top.maximum[0], top.maximum[1], top.maximum[2]}};
            if (!VolumeMeetsBox(volume, box)) {
                PopKdWalker(walker);
                continue;
            }
            if (top.code != kKdLeafCode) {
                const float split = SplitValue(tree, uint32_t(top.node), top.minimum, top.maximum, top.code);
                if (!PushChildren(walker, kKdBothChildren, split, 0))
                    PopKdWalker(walker);
                continue;
            }
            PopKdWalker(walker);
            const uint32_t node = uint32_t(top.node);
            DrawCell(traversal, box, false);
            const int32_t cell = CellInTile(tile, node - InnerRank(tree, node), traversal->view->eye);
            if (cell < 0 || uint32_t(cell) >= cellCount)
                continue;
            if (EnqueueStartCell(traversal, listEntry, uint32_t(cell))) {
                placed = placed || (traversal->cellMap[cell] & kCellStateMask) != 0;
                DrawCell(traversal, box, true);
            }
        }
        return placed;
    }
    const OcclusionData* data = traversal->data;
    for (uint32_t cell = 0; cell < cellCount && cell < kOcclusionMaxTileCells; ++cell) {
        const uint8_t* record = cells + size_t(cell) * kTileCellBytes;
        uint16_t quantized[6];
        UnpackQuantizedBox(record + kCellBox, quantized);
        OcclusionBox box;
        DequantizeBox(box, quantized, tileBox);
        if (!VolumeMeetsBox(volume, box) || !CellListsObject(data, record, uint32_t(startObject)))
            continue;
        DrawCell(traversal, box, false);
        if (traversal->cellMap[cell] & kCellStateMask)
            continue;
        if (EnqueueStartCell(traversal, listEntry, cell)) {
            placed = true;
            DrawCell(traversal, box, true);
        }
    }
    return placed;
}

bool CollectTiles(PortalTraversal* traversal, const OcclusionQueryVolume& volume, int32_t startObject, float lodScale)
{
    QueryScope* scope = traversal->scope;
    const OcclusionData* data = traversal->data;
    TileOrderWalker& walker = traversal->walker;
    const KdTree& tree = walker.tree;
    const OcclusionBox world = OcclusionDataBounds(data);
    const uint8_t* levels = OcclusionHeaderTable(data, kHeaderLevelDistances);
    if (tree.nodeCount == 0)
        return true;
    uint16_t* list = walker.nodeTable;
    list[1] = 0;
    traversal->tileListNext = 2;
    SearchEntry stack[kSearchStack];
    uint32_t depth = 0;
    stack[depth++] = {world, 0, CodeOf(tree, 0), 1};
    bool full = false;
    while (depth > 0) {
        const SearchEntry top = stack[--depth];
        const uint8_t* tile = GetTile(scope->context, top.node).tile;
        const bool leaf = top.code == kKdLeafCode;
        bool meets = VolumeMeetsBox(volume, top.box);
        if (leaf && meets && !FindStartCells(traversal, volume, top.node, top.listEntry, startObject))
            meets = false;
        if (!meets && tile && OutsideView(traversal->view, top.box, tile))
            continue;
        if (!leaf && !meets && tile && lodScale > 0 && levels) {
            const float limit = OcclusionFloatAt(levels, size_t(top.node) * 4) * lodScale;
            if (DistanceToBox(traversal->view->eye, top.box) * traversal->distanceScale > limit) {
                SetTileBit(traversal, top.node);
                continue;
            }
        }
        if (leaf) {
            SetTileBit(traversal, top.node);
            continue;
        }
        const uint32_t rank = InnerRank(tree, top.node);
        const uint32_t lower = KdLowerChild(rank), upper = KdUpperChild(rank);
        if (upper >= tree.nodeCount || top.code > 2 || depth + 2 > kSearchStack)
            continue;
        const uint32_t first = traversal->tileListNext;
        if (first + 1 >= walker.nodeTableSize) {
            full = true;
            break;
        }
        traversal->tileListNext += 2;
        list[first] = list[first + 1] = 0;
        list[top.listEntry] = uint16_t(kTileEntryInner | first | (list[top.listEntry] & kTileEntryPending));
        const float split = SplitValue(tree, top.node, top.box.min, top.box.max, top.code);
        SearchEntry below = {top.box, lower, CodeOf(tree, lower), first};
        SearchEntry above = {top.box, upper, CodeOf(tree, upper), first + 1};
        below.box.max[top.code] = split;
        above.box.min[top.code] = split;
        stack[depth++] = above;
        stack[depth++] = below;
    }
    ResetTileOrder(&walker, world);
    return !full;
}
