#include "Runtime/Occlusion/OcclusionTraversal.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

namespace {
template <class T> T* TakeArray(QueryScope* scope, size_t count)
{
    return static_cast<T*>(ScopeAllocate(scope, sizeof(T) * count));
}

uint32_t BitWords(uint32_t bits)
{
    return uint32_t((uint64_t(bits) + 31) / 32);
}

// Face table entries for the rasteriser: per world axis the cross products of the matrix's x, y and w columns.
void FillFaceTable(PortalTraversal* traversal, const PreparedView* view)
{
    float c[3][3], a[3][3];
    for (int j = 0; j < 3; ++j) {
        c[j][0] = view->matrix[j];
        c[j][1] = view->matrix[4 + j];
        c[j][2] = view->matrix[12 + j];
    }
    for (int j = 0; j < 3; ++j)
        OcclusionCross3(a[j], c[(j + 1) % 3], c[(j + 2) % 3]);
    for (int k = 0; k < 3; ++k) {
        const float* q = a[(k + 1) % 3];
        const float* p = a[(k + 2) % 3];
        const bool mirrored = view->mirrored != 0;
        CoverageReference& positive = traversal->faces[2 * k + (mirrored ? 0 : 1)];
        CoverageReference& negative = traversal->faces[2 * k + (mirrored ? 1 : 0)];
        float* positiveRows[3] = {positive.r0, positive.r1, positive.r2};
        float* negativeRows[3] = {negative.r0, negative.r1, negative.r2};
        for (int n = 0; n < 3; ++n) {
            const float rp[4] = {q[n], -p[n], -q[n], p[n]};
            const float rn[4] = {-p[n], q[n], p[n], -q[n]};
            std::memcpy(positiveRows[n], rp, sizeof(rp));
            std::memcpy(negativeRows[n], rn, sizeof(rn));
        }
    }
}

bool IsEmptyEntry(uint16_t entry)
{
    return (entry & (kTileEntryChildMask | kTileEntryPending)) == 0;
}

const uint8_t* SlotCell(const PortalTraversal* traversal, uint16_t key)
{
    return traversal->tileCells + size_t(key) * kTileCellBytes;
}
} // namespace

void TileReciprocal(const float scale[4], float out[4])
{
    const __m128 t = _mm_loadu_ps(scale);
    const __m128 zero = _mm_cmpeq_ps(t, _mm_setzero_ps());
    const __m128 one = _mm_set1_ps(1.0f);
    // Lanes of zero extent take 1 before and after the refinement (the approximation of 1 / 0 is infinite).
    __m128 u = _mm_or_ps(_mm_andnot_ps(zero, _mm_rcp_ps(t)), _mm_and_ps(zero, one));
    u = _mm_sub_ps(_mm_add_ps(u, u), _mm_mul_ps(_mm_mul_ps(t, u), u));
    u = _mm_or_ps(_mm_andnot_ps(zero, u), _mm_and_ps(zero, one));
    _mm_storeu_ps(out, u);
}

void OpenScopeView(QueryScope* scope, OcclusionArrayView* view, const uint8_t* data, uint32_t elementSize,
                   uint32_t elementCount)
{
    OcclusionQueryContext* context = scope->context;
    *view = {&context->arena,        data,        &context->viewCounter,
             context->viewCounter++, elementSize, data ? elementCount : 0};
}

void ResetSlots(PortalTraversal* traversal)
{
    CellSlot* slots = traversal->slots;
    for (uint32_t slot = 0; slot < traversal->slotCount; ++slot) {
        slots[slot] = {};
        slots[slot].next = uint16_t(slot + 1 < traversal->slotCount ? slot + 1 : 0);
    }
    slots[0].next = slots[0].previous = 0;
    traversal->freeHead = traversal->slotCount > 1 ? 1 : 0;
    traversal->finishedHead = 0;
    traversal->activeCount = 0;
}

void ClearCellMap(PortalTraversal* traversal)
{
    std::memset(traversal->cellMap, 0, sizeof(uint16_t) * kOcclusionMaxTileCells);
}

PortalTraversal* BuildPortalTraversal(QueryScope* scope, const PreparedView* view, float lodScale,
                                      const OcclusionQueryParameters* parameters, uint32_t slotCount,
                                      uint32_t nodeCount)
{
    const OcclusionData* data = scope->context->data;
    uint8_t* const mark = scope->current;
    slotCount = slotCount > kTraversalSlotCount ? kTraversalSlotCount : slotCount;
    nodeCount = nodeCount > kTraversalTileListEntries ? kTraversalTileListEntries : nodeCount;
    PortalTraversal* traversal = TakeArray<PortalTraversal>(scope, 1);
    const uint32_t treeNodes = data ? GetOcclusionTileTreeNodeCount(data) : 0;
    const uint32_t tileBits = data && GetOcclusionTileCount(data) > treeNodes ? GetOcclusionTileCount(data) : treeNodes;
    uint16_t* nodeTable = TakeArray<uint16_t>(scope, nodeCount);
    uint32_t* nodeBits = TakeArray<uint32_t>(scope, BitWords(treeNodes));
    uint32_t* slotArray = AllocateCountedArray(scope, uint32_t(slotCount * sizeof(CellSlot) / 4));
    uint16_t* pendingHeads = TakeArray<uint16_t>(scope, nodeCount);
    uint16_t* cellMap = TakeArray<uint16_t>(scope, kOcclusionMaxTileCells);
    uint32_t* collected = TakeArray<uint32_t>(scope, BitWords(tileBits));
    uint32_t* fullWords = TakeArray<uint32_t>(scope, kCoverageScreenWords);
    if (!data || !traversal || !nodeTable || !nodeBits || !slotArray || !pendingHeads || !cellMap || !collected ||
        !fullWords || slotCount < 2 || nodeCount < 2) {
        scope->current = mark;
        scope->result = kOcclusionResultOutOfMemory;
        return nullptr;
    }
    std::memset(static_cast<void*>(traversal), 0, sizeof(*traversal));
    traversal->scope = scope;
    traversal->view = view;
    traversal->data = data;

    float s = 1;
    if (parameters && parameters->distanceScale > 0)
        s = parameters->distanceScale;
    const float floorScale = OcclusionHeaderFloat(data, kHeaderLodFloor) / (s < 1 ? s : 1);
    traversal->lodScale = lodScale > floorScale ? lodScale : floorScale;
    traversal->distanceScale = s;
    for (float& lane : traversal->distanceScale2)
        lane = s * s;
    traversal->minimumArea = parameters ? parameters->minimumArea : 0;
    const float* reference = parameters && parameters->useReference ? parameters->position : view->eye;
    std::memcpy(traversal->reference, reference, sizeof(float) * 3);
    traversal->reference[3] = 1;
    if (OcclusionHeaderTable(data, kHeaderObjectRecords))
        for (int axis = 0; axis < 3; ++axis)
            if (reference[axis] != view->eye[axis])
                traversal->lodScale = -1;

    const uint32_t objects = GetOcclusionObjectCount(data);
    OpenScopeView(scope, &traversal->objectBounds, OcclusionHeaderTable(data, kHeaderObjectBounds), kObjectBoundsBytes,
                  objects);
    OpenScopeView(scope, &traversal->objectRecords, OcclusionHeaderTable(data, kHeaderObjectRecords),
                  kObjectRecordBytes, objects);

    TileOrderWalker& walker = traversal->walker;
    walker.scope = scope;
    walker.tree = TileTreeOf(data);
    walker.nodeBits = nodeBits;
    std::memset(nodeBits, 0, size_t(BitWords(treeNodes)) * 4);
    walker.nodeTable = nodeTable;
    walker.nodeTableSize = nodeCount;
    std::memset(nodeTable, 0, size_t(nodeCount) * 2);
    ClearKdWalker(walker.stack);
    walker.lastTile = -1;

    traversal->slots = reinterpret_cast<CellSlot*>(slotArray);
    traversal->slotCount = slotCount;
    ResetSlots(traversal);
    traversal->pendingHeads = pendingHeads;
    std::memset(pendingHeads, 0, size_t(nodeCount) * 2);
    traversal->cellMap = cellMap;
    ClearCellMap(traversal);
    traversal->collectedTiles = collected;
    traversal->collectedTileBits = tileBits;
    std::memset(collected, 0, size_t(BitWords(tileBits)) * 4);
    traversal->tileListNext = 2;
    traversal->currentTile = -1;

    // The dominant axis of the view direction: x first, a later axis only when strictly larger.
    const float* normal = view->rawPlanes[0];
    uint32_t dominant = 0;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        traversal->directionPositive[axis] = normal[axis] >= 0;
        walker.directionPositive[axis] = normal[axis] >= 0;
        if (std::fabs(normal[axis]) > std::fabs(normal[dominant]))
            dominant = axis;
    }
    traversal->dominantFace = uint8_t(2 * dominant + (normal[dominant] >= 0 ? 1 : 0));
    FillFaceTable(traversal, view);

    // Full coverage over the job rectangle, in whole 16-byte groups of words.
    CoverageRect& full = traversal->fullScreen;
    full.x0 = uint8_t(view->jobRect[0] / 8);
    full.y0 = uint8_t(view->jobRect[1] / 4);
    full.x1 = uint8_t((view->jobRect[2] + 7) / 8);
    full.y1 = uint8_t((view->jobRect[3] + 3) / 4);
    full.words = fullWords;
    std::memset(fullWords, 0, kCoverageScreenWords * 4);
    const uint32_t words =
        full.x1 > full.x0 && full.y1 > full.y0 ? uint32_t(full.x1 - full.x0) * (full.y1 - full.y0) : 0;
    std::memset(fullWords, 0xFF, size_t((words + 3) / 4) * 16);
    return traversal;
}

void ReleasePortalTraversal(PortalTraversal* traversal)
{
    if (!traversal)
        return;
    if (traversal->tileCellViewOpen)
        ReleaseArrayView(&traversal->tileCellView);
    ReleaseArrayView(&traversal->objectRecords);
    ReleaseArrayView(&traversal->objectBounds);
    traversal->scope->current = reinterpret_cast<uint8_t*>(traversal);
}

void ResetTileOrder(TileOrderWalker* walker, const OcclusionBox& bounds)
{
    ResetKdWalker(walker->stack, walker->tree, bounds);
    if (!KdWalkerEmpty(walker->stack))
        KdWalkerTop(walker->stack).user = 1;
}

uint32_t TilePathNode(TileOrderWalker* walker, uint32_t tile)
{
    if (walker->lastTile == int32_t(tile))
        return walker->path[walker->pathCount];
    OcclusionQueryContext* context = walker->scope->context;
    const uint32_t columns = context->columnCount;
    const OcclusionData* data = context->data;
    walker->pathCount = 0;
    walker->path[0] = 0;
    walker->lastTile = int32_t(tile);
    if (!data || tile >= GetOcclusionTileCount(data) || columns == 0)
        return 0;
    const uint64_t start = uint64_t(tile) * columns;
    bool marked = false;
    uint32_t current = 1;
    for (uint32_t column = 0; column < columns; ++column) {
        const uint64_t bit = start + column;
        uint32_t word = 0;
        if (!ReadViewElement(context->tileMatrix, uint32_t(bit / 32), &word))
            break;
        const bool set = (word >> (bit % 32)) & 1;
        if (!marked) {
            marked = set;
            continue;
        }
        const uint16_t entry = walker->nodeTable[current];
        // A leaf of the list has no children to move to: the tile lies below what this query collected.
        if (!(entry & kTileEntryInner) || walker->pathCount >= kTilePathEntries) {
            current = 0;
            break;
        }
        if (!(entry & kTileEntryPending))
            walker->path[walker->pathCount++] = uint16_t(current);
        const uint32_t lower = entry & kTileEntryChildMask;
        current = set ? lower : lower + 1;
        if (current == 0 || current >= walker->nodeTableSize) {
            current = 0;
            break;
        }
    }
    if (!marked)
        current = 0;
    walker->path[walker->pathCount] = uint16_t(current);
    return current;
}

uint32_t NextTileInOrder(TileOrderWalker* walker, uint32_t* node)
{
    KdWalker& stack = walker->stack;
    while (!KdWalkerEmpty(stack)) {
        KdWalkerEntry& top = KdWalkerTop(stack);
        const uint32_t index = uint32_t(top.user);
        const uint16_t entry = index < walker->nodeTableSize ? walker->nodeTable[index] : 0;
        if (!IsEmptyEntry(entry) && !(entry & kTileEntryInner)) {
            *node = uint32_t(top.node);
            return index;
        }
        if (entry & kTileEntryInner) {
            const uint32_t lower = entry & kTileEntryChildMask;
            const uint32_t axis = top.code;
            const float split = SplitValue(stack.tree, uint32_t(top.node), top.minimum, top.maximum, axis);
            const bool lowerEmpty = lower >= walker->nodeTableSize || IsEmptyEntry(walker->nodeTable[lower]);
            const bool upperEmpty = lower + 1 >= walker->nodeTableSize || IsEmptyEntry(walker->nodeTable[lower + 1]);
            bool lowerFirst;
            if (upperEmpty)
                lowerFirst = true;
            else if (lowerEmpty)
                lowerFirst = false;
            else if (walker->orderByPoint)
                lowerFirst = split > walker->queryPoint[axis];
            else
                lowerFirst = walker->directionPositive[axis] != 0;
            // The entry is consumed by the push; a node the walker cannot expand is dropped.
            if (lower != 0 && axis < 3 &&
                PushChildren(stack, kKdBothChildren, split, lowerFirst ? 1 : 0, int32_t(lower), int32_t(lower + 1)))
                continue;
        }
        const uint32_t treeNode = uint32_t(top.node);
        if (treeNode < stack.tree.nodeCount)
            walker->nodeBits[treeNode / 32] &= ~(1u << (treeNode % 32));
        PopKdWalker(stack);
    }
    *node = 0;
    return 0;
}

void AppendToQueue(PortalTraversal* traversal, uint16_t slot)
{
    CellSlot* slots = traversal->slots;
    const uint16_t tail = slots[0].previous;
    slots[slot].previous = tail;
    slots[slot].next = 0;
    slots[tail].next = slot;
    slots[0].previous = slot;
}

void UnlinkFromQueue(PortalTraversal* traversal, uint16_t slot)
{
    CellSlot* slots = traversal->slots;
    const uint16_t next = slots[slot].next, previous = slots[slot].previous;
    slots[previous].next = next;
    slots[next].previous = previous;
    slots[slot].next = slots[slot].previous = 0;
}

void EnterTile(PortalTraversal* traversal, uint32_t listEntry, uint32_t tileKey)
{
    QueryScope* scope = traversal->scope;
    CountStatistic(scope, kStatTilesVisited);
    const uint8_t* tile = GetTile(scope->context, tileKey).tile;
    traversal->currentTile = int32_t(tileKey);
    traversal->tile = tile;
    traversal->tileCells = tile ? OcclusionRecordTable(tile, kTileCells) : nullptr;
    traversal->tilePortals = tile ? OcclusionRecordTable(tile, kTilePortals) : nullptr;
    traversal->tileCellCount =
        tile && traversal->tileCells ? OcclusionWordAt(tile, kTileCellInfo) & kTileCellCountMask : 0;
    if (traversal->tileCellViewOpen)
        ReleaseArrayView(&traversal->tileCellView);
    OpenScopeView(scope, &traversal->tileCellView, traversal->tileCells, kTileCellBytes, traversal->tileCellCount);
    traversal->tileCellViewOpen = true;

    traversal->tileStaticCulling = traversal->staticCullingSwitch &&
                                   (OcclusionHeaderWord(traversal->data, kHeaderStaticFlags) & kStaticCubeTables);

    const OcclusionBox box = tile ? TileBounds(tile) : OcclusionBox{};
    const float margin = tile ? OcclusionFloatAt(tile, kTileMargin) : 0;
    const PreparedView* view = traversal->view;
    for (int axis = 0; axis < 3; ++axis) {
        traversal->tileMin[axis] = box.min[axis];
        traversal->tileMax[axis] = box.max[axis];
        traversal->tileScale[axis] = (box.max[axis] - box.min[axis]) * (1.0f / 65535.0f);
        traversal->widening[axis] = margin + view->margin[axis];
    }
    traversal->tileMin[3] = traversal->tileMax[3] = 1;
    traversal->tileScale[3] = 0;
    traversal->widening[3] = 0;
    TileReciprocal(traversal->tileScale, traversal->tileReciprocal);
    for (int axis = 0; axis < 3; ++axis) {
        const float u = traversal->tileReciprocal[axis];
        traversal->eyeInTile[axis] = TruncateToInt(double((view->eye[axis] - box.min[axis]) * u));
        traversal->tolerance[axis] = TruncateToInt(double(u * traversal->widening[axis] + 1));
    }
    float low[4], high[4];
    for (int axis = 0; axis < 4; ++axis) {
        low[axis] = traversal->tileMin[axis] - traversal->widening[axis];
        high[axis] = traversal->tileMax[axis] + traversal->widening[axis];
    }
    traversal->crossedPlanes[0] = 0;
    PlanesCrossedByBox(view, low, high, traversal->crossedPlanes, nullptr);

    // The tile's pending chain becomes the queue.
    traversal->activeCount = 0;
    if (listEntry < traversal->walker.nodeTableSize) {
        uint16_t slot = traversal->pendingHeads[listEntry];
        traversal->pendingHeads[listEntry] = 0;
        while (slot != 0) {
            const uint16_t next = traversal->slots[slot].next;
            AppendToQueue(traversal, slot);
            const uint16_t key = traversal->slots[slot].key;
            if (key < kOcclusionMaxTileCells)
                traversal->cellMap[key] = uint16_t(kCellQueued | slot);
            ++traversal->activeCount;
            slot = next;
        }
    }
    traversal->reclaimBudget = int32_t(2 * traversal->tileCellCount);
}

uint16_t OrderCells(PortalTraversal* traversal)
{
    CellSlot* slots = traversal->slots;
    uint16_t candidate = slots[0].next;
    if (candidate == 0)
        return 0;
    UnlinkFromQueue(traversal, candidate);
    if (traversal->activeCount > 0)
        --traversal->activeCount;
    uint32_t allowance = traversal->activeCount;
    const bool orthographic = traversal->view->orthographic != 0;
    bool setAside = false;
    while (allowance != 0) {
        const uint16_t key = slots[candidate].key;
        if (!traversal->tileCells || !traversal->tilePortals || key >= traversal->tileCellCount)
            break;
        const uint8_t* cell = SlotCell(traversal, key);
        const uint32_t first = OcclusionWordAt(cell, kCellFirstPortal);
        const uint32_t count = OcclusionWordAt(cell, kCellPortalCount);
        uint16_t target = 0;
        for (uint32_t at = 0; at < count; ++at) {
            const uint8_t* portal = traversal->tilePortals + (size_t(first) + at) * kPortalBytes;
            const uint32_t word0 = OcclusionWordAt(portal, 0), word1 = OcclusionWordAt(portal, 4);
            if ((word0 & kPortalOutside) || int32_t(word0 & kPortalTargetMask) != traversal->currentTile)
                break;
            bool counts = (word0 & kPortalGate) != 0;
            const uint32_t axis = word0 >> 30, side = (word0 >> kPortalFaceShift) & 1;
            if (!counts && axis < 3) {
                if (orthographic) {
                    counts = side != traversal->directionPositive[axis];
                } else {
                    const int64_t d = int64_t(traversal->eyeInTile[axis]) - int64_t(word1 & 0xFFFF);
                    counts = side ? d > traversal->tolerance[axis] : -d > traversal->tolerance[axis];
                }
            }
            const uint32_t targetCell = word1 >> 16;
            if (!counts || targetCell >= kOcclusionMaxTileCells)
                continue;
            const uint16_t mapped = traversal->cellMap[targetCell];
            if (int16_t(mapped) < -0x4000 && (mapped & kCellMapSlotMask) != 0 &&
                (mapped & kCellMapSlotMask) < traversal->slotCount) {
                target = uint16_t(mapped & kCellMapSlotMask);
                break;
            }
        }
        if (target == 0)
            break;
        // The candidate waits at the front, out of this call's reach, for the cell in front of it.
        const uint16_t front = slots[0].next;
        slots[candidate].next = front;
        slots[candidate].previous = 0;
        slots[front].previous = candidate;
        slots[0].next = candidate;
        traversal->cellMap[key] = uint16_t(kCellSetAside | candidate);
        setAside = true;
        UnlinkFromQueue(traversal, target);
        candidate = target;
        CountStatistic(traversal->scope, kStatCellSortFailures);
        --allowance;
    }
    if (setAside) {
        for (uint16_t slot = slots[0].next; slot != 0; slot = slots[slot].next) {
            const uint16_t key = slots[slot].key;
            if (key >= kOcclusionMaxTileCells || (traversal->cellMap[key] & kCellStateMask) != kCellSetAside)
                break;
            traversal->cellMap[key] = uint16_t(kCellQueued | slot);
        }
    }
    return candidate;
}

uint16_t ReclaimSlot(PortalTraversal* traversal)
{
    const uint16_t slot = traversal->finishedHead;
    if (slot == 0)
        return 0;
    CellSlot& record = traversal->slots[slot];
    traversal->finishedHead = record.next;
    --traversal->reclaimBudget;
    ProcessCell(traversal, slot);
    if (traversal->page)
        FreeCoverage(traversal->page, &record.rect);
    record.rect = {0, 0, 0, 0, nullptr};
    if (record.key < kOcclusionMaxTileCells)
        traversal->cellMap[record.key] = slot;
    record.next = 0;
    return slot;
}

uint16_t AllocateSlot(PortalTraversal* traversal, uint16_t key)
{
    uint16_t slot = traversal->freeHead;
    if (slot != 0)
        traversal->freeHead = traversal->slots[slot].next;
    else
        slot = ReclaimSlot(traversal);
    if (slot == 0)
        return 0;
    CellSlot& record = traversal->slots[slot];
    record.next = record.previous = 0;
    record.key = key;
    record.rect = {0, 0, 0, 0, nullptr};
    return slot;
}

uint16_t FindOrAllocateSlot(PortalTraversal* traversal, uint32_t listEntry, uint16_t key, uint32_t* state)
{
    if (listEntry < traversal->walker.nodeTableSize) {
        // A chain never holds more slots than the pool.
        uint32_t steps = 0;
        for (uint16_t slot = traversal->pendingHeads[listEntry]; slot != 0 && steps < traversal->slotCount;
             slot = traversal->slots[slot].next, ++steps)
            if (traversal->slots[slot].key == key) {
                *state = 2;
                return slot;
            }
    }
    *state = 0;
    return AllocateSlot(traversal, key);
}

bool EnqueueStartCell(PortalTraversal* traversal, uint32_t listEntry, uint32_t cell)
{
    if (cell >= kOcclusionMaxTileCells || listEntry >= traversal->walker.nodeTableSize)
        return true;
    if (traversal->cellMap[cell] & kCellStateMask)
        return true;
    const uint16_t slot = AllocateSlot(traversal, uint16_t(cell));
    if (slot == 0) {
        traversal->slotsExhausted = true;
        return false;
    }
    CellSlot& record = traversal->slots[slot];
    record.rect = traversal->fullScreen;
    record.next = traversal->pendingHeads[listEntry];
    traversal->pendingHeads[listEntry] = slot;
    traversal->walker.nodeTable[listEntry] |= kTileEntryPending;
    traversal->cellMap[cell] = uint16_t(kCellQueued | slot);
    return true;
}
