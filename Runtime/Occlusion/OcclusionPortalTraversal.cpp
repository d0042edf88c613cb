#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Runtime/Occlusion/OcclusionReachability.h"
#include "Runtime/Occlusion/OcclusionTileSearch.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Start cells share the full-screen words, which are also the page's fallback: never grown, written or freed.
bool SharedCoverage(const PortalTraversal* traversal, const CoverageRect& rect)
{
    return rect.words &&
           (rect.words == traversal->fullScreen.words || (traversal->page && rect.words == traversal->page->fallback));
}

void ReleaseCoverage(PortalTraversal* traversal, CoverageRect& rect)
{
    if (traversal->page && rect.words && !SharedCoverage(traversal, rect))
        FreeCoverage(traversal->page, &rect);
    rect = {0, 0, 0, 0, nullptr};
}

void FreeSlot(PortalTraversal* traversal, uint16_t slot)
{
    CellSlot& record = traversal->slots[slot];
    ReleaseCoverage(traversal, record.rect);
    record.previous = 0;
    record.next = traversal->freeHead;
    traversal->freeHead = slot;
}

void UnlinkFinished(PortalTraversal* traversal, uint16_t slot)
{
    CellSlot* slots = traversal->slots;
    uint32_t steps = 0;
    for (uint16_t* link = &traversal->finishedHead; *link != 0 && steps < traversal->slotCount;
         link = &slots[*link].next, ++steps)
        if (*link == slot) {
            *link = slots[slot].next;
            slots[slot].next = 0;
            return;
        }
}

// The face of the box the eye looks in through; -1 when the eye is inside it.
int32_t GateEntryFace(const PortalTraversal* traversal, const float low[4], const float high[4])
{
    const PreparedView* view = traversal->view;
    if (view->orthographic)
        return traversal->dominantFace;
    int32_t face = -1;
    float best = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float below = low[axis] - view->eye[axis], above = view->eye[axis] - high[axis];
        if (below > best)
            best = below, face = 2 * axis + 1;
        if (above > best)
            best = above, face = 2 * axis;
    }
    return face;
}

// The side face through which an eye lying in the portal's plane looks at it; -1 inside its extent.
int32_t SideEntryFace(const PortalTraversal* traversal, uint32_t axis, const uint32_t ranges[2])
{
    int32_t face = -1;
    int64_t best = 0;
    for (uint32_t at = 0; at < 2; ++at) {
        const uint32_t other = (axis + 1 + at) % 3;
        const int64_t eye = traversal->eyeInTile[other], tolerance = traversal->tolerance[other];
        const int64_t low = ranges[at] >> 16, high = ranges[at] & 0xFFFF;
        const int64_t values[2] = {low - eye - tolerance, eye - high - tolerance};
        for (int side = 0; side < 2; ++side)
            if (values[side] > best)
                best = values[side], face = int32_t(2 * other + (side == 0 ? 1 : 0));
    }
    return face;
}

// The box face's quad in clip space, wound so that its inside gives negative edge values.
void FaceQuad(const PreparedView* view, const float low[4], const float high[4], int32_t face, CoverageQuad* quad)
{
    const int axis = face >> 1, u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float plane = (face & 1) ? low[axis] : high[axis];
    const float us[4] = {low[u], high[u], high[u], low[u]}, vs[4] = {low[v], low[v], high[v], high[v]};
    float centre[3];
    centre[axis] = plane, centre[u] = (low[u] + high[u]) / 2, centre[v] = (low[v] + high[v]) / 2;
    *quad = {};
    for (int corner = 0; corner < 4; ++corner) {
        float p[3];
        p[axis] = plane, p[u] = us[corner], p[v] = vs[corner];
        quad->x[corner] = OcclusionClipRow(view->matrix, 0, p);
        quad->y[corner] = OcclusionClipRow(view->matrix, 1, p);
        quad->w[corner] = OcclusionClipRow(view->matrix, 3, p);
    }
    const float cx = OcclusionClipRow(view->matrix, 0, centre), cy = OcclusionClipRow(view->matrix, 1, centre);
    const float cw = OcclusionClipRow(view->matrix, 3, centre);
    // The sign of det(corner 0, corner 1, centre) is the winding every visible point of the face shares.
    const float det = quad->x[0] * (quad->y[1] * cw - quad->w[1] * cy) -
                      quad->y[0] * (quad->x[1] * cw - quad->w[1] * cx) +
                      quad->w[0] * (quad->x[1] * cy - quad->y[1] * cx);
    if (det > 0) {
        std::swap(quad->x[1], quad->x[3]);
        std::swap(quad->y[1], quad->y[3]);
        std::swap(quad->w[1], quad->w[3]);
    }
}

bool PortalFacesCamera(const PortalTraversal* traversal, uint32_t word0, uint32_t word1)
{
    const uint32_t face = word0 >> kPortalFaceShift, axis = face >> 1, side = face & 1;
    if (axis > 2)
        return false;
    if (traversal->view->orthographic)
        return side == traversal->directionPositive[axis];
    const int64_t plane = word1 & 0xFFFF, eye = traversal->eyeInTile[axis];
    const int64_t d = side ? eye - plane : plane - eye;
    return d <= traversal->tolerance[axis];
}

// The portal's box in world units, grown by the margins; false when its gate box lies outside the vertex pool.
bool PortalBox(const PortalTraversal* traversal, const uint8_t* portal, float low[4], float high[4])
{
    const uint32_t word0 = OcclusionWordAt(portal, 0);
    if (word0 & kPortalGate) {
        const OcclusionData* data = traversal->data;
        const uint8_t* pool = OcclusionHeaderTable(data, kHeaderVertexPool);
        if (!pool)
            return false;
        const uint64_t first = OcclusionWordAt(portal, 12) >> kPortalReferenceFirstShift;
        const uint64_t at = uint64_t(pool - OcclusionBytes(data)) + first * kVertexBytes;
        if (at + 2 * kVertexBytes > GetOcclusionDataSize(data))
            return false;
        const uint8_t* vertex = OcclusionBytes(data) + at;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = OcclusionFloatAt(vertex, 4 * axis);
            high[axis] = OcclusionFloatAt(vertex, kVertexBytes + 4 * axis);
        }
    } else {
        const uint32_t axis = word0 >> 30;
        const float plane = float(OcclusionWordAt(portal, 4) & 0xFFFF);
        low[axis] = high[axis] = traversal->tileMin[axis] + plane * traversal->tileScale[axis];
        for (uint32_t at = 0; at < 2; ++at) {
            const uint32_t other = (axis + 1 + at) % 3, range = OcclusionWordAt(portal, 8 + 4 * at);
            low[other] = traversal->tileMin[other] + float(range >> 16) * traversal->tileScale[other];
            high[other] = traversal->tileMin[other] + float(range & 0xFFFF) * traversal->tileScale[other];
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] -= traversal->widening[axis];
        high[axis] += traversal->widening[axis];
    }
    low[3] = high[3] = 1;
    return true;
}

struct PortalTarget
{
    uint16_t slot;
    uint32_t state; // 0 new, 1 finished, 2 queued
    bool sameTile;
    uint32_t listEntry;
};

// Where the portal leads: false when it is skipped or no slot can be had.
bool FindTarget(PortalTraversal* traversal, uint32_t word0, uint32_t word1, PortalTarget* target)
{
    const uint32_t tile = word0 & kPortalTargetMask;
    const uint16_t cell = uint16_t(word1 >> 16);
    *target = {};
    if (word0 & kPortalOutside) {
        target->slot = traversal->rootSlot;
        target->state = 2;
        return target->slot != 0;
    }
    if (int32_t(tile) == traversal->currentTile) {
        if (cell >= kOcclusionMaxTileCells || cell >= traversal->tileCellCount)
            return false;
        target->sameTile = true;
        const uint16_t entry = traversal->cellMap[cell];
        const uint32_t state = (entry & kCellStateMask) >> 14;
        if (state != 0) {
            target->slot = uint16_t(entry & kCellMapSlotMask);
            target->state = state == 1 ? 1 : 2;
            return target->slot != 0 && target->slot < traversal->slotCount;
        }
        target->slot = AllocateSlot(traversal, cell);
        return target->slot != 0;
    }
    if (tile >= traversal->collectedTileBits || !TestBit(traversal->collectedTiles, tile))
        return false;
    target->listEntry = TilePathNode(&traversal->walker, tile);
    if (target->listEntry == 0 || target->listEntry >= traversal->walker.nodeTableSize)
        return false;
    target->slot = FindOrAllocateSlot(traversal, target->listEntry, cell, &target->state);
    return target->slot != 0;
}

void DrawPortalBox(const PortalTraversal* traversal, const float low[4], const float high[4])
{
    OcclusionCallback* callback = traversal->scope->context->callback;
    if (!callback || !(traversal->queryFlags & kQueryFlagDrawPortals))
        return;
    static const float kColour[4] = {0, 1, 1, 1};
    callback->DrawBox(low, high, kColour);
}

// Passes the current cell's coverage through one portal; see Traverse.
void ProcessPortal(PortalTraversal* traversal, uint16_t current, const uint8_t* portal, const int32_t currentRect[4])
{
    QueryScope* scope = traversal->scope;
    const uint32_t word0 = OcclusionWordAt(portal, 0), word1 = OcclusionWordAt(portal, 4);
    const bool gate = (word0 & kPortalGate) != 0;
    const bool outside = (word0 & kPortalOutside) != 0;
    if (gate ? !GatesOpen(scope->context, portal) : !PortalFacesCamera(traversal, word0, word1))
        return;
    if (outside &&
        (!traversal->writer || !traversal->writer->output || !traversal->depthPage || (word0 >> kPortalFaceShift) > 5))
        return;
    float low[4], high[4];
    if (!PortalBox(traversal, portal, low, high))
        return;
    int32_t face;
    if (gate) {
        face = GateEntryFace(traversal, low, high);
    } else {
        face = int32_t(word0 >> kPortalFaceShift);
        const uint32_t axis = word0 >> 30;
        const int64_t d = int64_t(traversal->eyeInTile[axis]) - int64_t(word1 & 0xFFFF);
        if (!traversal->view->orthographic && d <= traversal->tolerance[axis] && -d <= traversal->tolerance[axis]) {
            const uint32_t ranges[2] = {OcclusionWordAt(portal, 8), OcclusionWordAt(portal, 12)};
            face = SideEntryFace(traversal, axis, ranges);
        }
    }
    int32_t rect[4] = {currentRect[0], currentRect[1], currentRect[2], currentRect[3]};
    if (face >= 0) {
        int32_t projected[4];
        float area;
        if (!ProjectBox(traversal->view, low, high, projected, &area))
            return;
        rect[0] = std::max(rect[0], projected[0]), rect[1] = std::max(rect[1], projected[1]);
        rect[2] = std::min(rect[2], projected[2]), rect[3] = std::min(rect[3], projected[3]);
    }
    if (rect[0] >= rect[2] || rect[1] >= rect[3])
        return;
    PortalTarget target;
    if (!FindTarget(traversal, word0, word1, &target))
        return;
    CellSlot* slots = traversal->slots;
    CellSlot& to = slots[target.slot];
    const CoverageRect& from = slots[current].rect;
    const uint32_t bx0 = uint32_t(rect[0]) >> 3, by0 = uint32_t(rect[1]) >> 2;
    const uint32_t bx1 = uint32_t(rect[2] + 7) >> 3, by1 = uint32_t(rect[3] + 3) >> 2;
    bool full = SharedCoverage(traversal, to.rect);
    // Shared coverage is never grown, so a finished cell on it has nothing to gain: going round it again would
    // repeat its portals with the same coverage, and two such cells facing each other would never stop.
    if (full && target.state == 1)
        return;
    // A slot without words gets cleared ones; no room puts it on the full-coverage fallback.
    if (!full)
        full = !GrowCoverage(traversal->page, &to.rect, bx0, by0, bx1, by1, false);
    if (!full) {
        CountStatistic(scope, kStatPortalsProcessed);
        if (!target.sameTile && !outside)
            CountStatistic(scope, kStatExtPortalsProcessed);
        bool added;
        if (face < 0) {
            added = MergeCoverage(&to.rect, &from);
        } else {
            CoverageQuad quad;
            FaceQuad(traversal->view, low, high, face, &quad);
            added = RasterizePortal(&to.rect, rect, &quad, &traversal->faces[face], &from);
        }
        if (!added) {
            if (target.state == 0) {
                if (target.sameTile)
                    traversal->cellMap[to.key] = 0;
                FreeSlot(traversal, target.slot);
            }
            return;
        }
        DrawPortalBox(traversal, low, high);
    }
    if (target.state == 2)
        return;
    if (target.state == 1) {
        CountStatistic(scope, kStatCellRevisits);
        UnlinkFinished(traversal, target.slot);
    }
    if (target.sameTile) {
        traversal->cellMap[to.key] = uint16_t(kCellQueued | target.slot);
        ++traversal->activeCount;
        AppendToQueue(traversal, target.slot);
        return;
    }
    TileOrderWalker& walker = traversal->walker;
    to.next = traversal->pendingHeads[target.listEntry];
    traversal->pendingHeads[target.listEntry] = target.slot;
    for (uint32_t at = 0; at < walker.pathCount && at < kTilePathEntries; ++at)
        if (walker.path[at] < walker.nodeTableSize)
            walker.nodeTable[walker.path[at]] |= kTileEntryPending;
    walker.nodeTable[target.listEntry] |= kTileEntryPending;
    traversal->walkAgain = true;
}

// Processes, frees and unmaps every finished cell of the tile, newest first.
void FlushFinished(PortalTraversal* traversal)
{
    while (traversal->finishedHead != 0) {
        const uint16_t slot = traversal->finishedHead;
        CellSlot& record = traversal->slots[slot];
        traversal->finishedHead = record.next;
        ProcessCell(traversal, slot);
        if (record.key < kOcclusionMaxTileCells)
            traversal->cellMap[record.key] = slot;
        FreeSlot(traversal, slot);
    }
    if (traversal->page)
        traversal->page->topLimit = kOcclusionPageBlocks;
}

// The cells of the entered tile; false when the reclaim budget ran out.
bool TraverseTile(PortalTraversal* traversal)
{
    CellSlot* slots = traversal->slots;
    for (;;) {
        if (traversal->reclaimBudget < 0) {
            traversal->scope->result = kOcclusionResultOutOfMemory;
            return false;
        }
        const uint16_t slot = OrderCells(traversal);
        if (slot == 0)
            break;
        const uint16_t key = slots[slot].key;
        if (traversal->tileCells && traversal->tilePortals && key < traversal->tileCellCount) {
            const uint8_t* cell = traversal->tileCells + size_t(key) * kTileCellBytes;
            const uint32_t first = OcclusionWordAt(cell, kCellFirstPortal);
            const uint32_t count = OcclusionWordAt(cell, kCellPortalCount);
            const CoverageRect& own = slots[slot].rect;
            const int32_t rect[4] = {8 * own.x0, 4 * own.y0, 8 * own.x1, 4 * own.y1};
            for (uint32_t at = 0; at < count; ++at)
                ProcessPortal(traversal, slot, traversal->tilePortals + (size_t(first) + at) * kPortalBytes, rect);
        }
        slots[slot].next = traversal->finishedHead;
        slots[slot].previous = 0;
        traversal->finishedHead = slot;
        if (key < kOcclusionMaxTileCells)
            traversal->cellMap[key] = uint16_t(kCellFinished | slot);
        CountStatistic(traversal->scope, kStatCellsProcessed);
    }
    FlushFinished(traversal);
    return true;
}

void FinishDepth(PortalTraversal* traversal)
{
    ResultWriter* writer = traversal->writer;
    CellSlot& root = traversal->slots[traversal->rootSlot];
    if (writer && writer->output && traversal->depthPage) {
        if (traversal->rootSlot != 0 && root.rect.words)
            WriteCellDepth(&root.rect, traversal->depthPage, &traversal->farDepth, 1.0f);
        if (writer->inputPage) {
            traversal->farDepth = std::max(traversal->farDepth, writer->inputFarDepth);
            const int32_t* job = traversal->view->jobRect;
            const int32_t x0 = std::clamp(job[0], 0, 64) / 8 * 8, x1 = (std::clamp(job[2], 0, 64) + 7) / 8 * 8;
            const int32_t y0 = std::clamp(job[1], 0, 64) / 4 * 4, y1 = (std::clamp(job[3], 0, 64) + 3) / 4 * 4;
            for (int32_t y = y0; y < y1; y += 4)
                for (int32_t x = x0; x < x1; x += 8) {
                    const uint32_t at = DepthPageIndex(uint32_t(x), uint32_t(y));
                    for (uint32_t lane = 0; lane < 32; lane += 4) {
                        const __m128 mine = _mm_loadu_ps(traversal->depthPage + at + lane);
                        const __m128 theirs = _mm_loadu_ps(writer->inputPage + at + lane);
                        _mm_storeu_ps(traversal->depthPage + at + lane, _mm_min_ps(mine, theirs));
                    }
                }
        }
        writer->output->farDepth = traversal->farDepth;
    }
    if (traversal->rootSlot != 0) {
        FreeSlot(traversal, traversal->rootSlot);
        traversal->rootSlot = 0;
    }
}

bool InsideBounds(const OcclusionBox& bounds, const float point[3])
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(point[axis] >= bounds.min[axis] && point[axis] <= bounds.max[axis]))
            return false;
    return true;
}
} // namespace

bool BeginPortalTraversal(PortalTraversal* traversal, bool nearRectangle, bool staticCulling, const OcclusionBox& box,
                          int32_t startObject)
{
    QueryScope* scope = traversal->scope;
    const PreparedView* view = traversal->view;
    ResetSlots(traversal);
    traversal->rootSlot = AllocateSlot(traversal, 0);
    traversal->staticCullingSwitch = staticCulling && view->marginFlag == 0;
    const bool orthographic = view->orthographic != 0;
    if (orthographic || nearRectangle) {
        const float* n = view->rawPlanes[0];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        traversal->nearBias =
            length > 0 ? -(n[0] * view->eye[0] + n[1] * view->eye[1] + n[2] * view->eye[2] + n[3]) / length : 0;
    }
    OcclusionQueryVolume& volume = traversal->volume;
    volume = {};
    const OcclusionBox bounds = OcclusionDataBounds(traversal->data);
    bool inside = true;
    if (box.max[0] >= box.min[0] && box.max[1] >= box.min[1] && box.max[2] >= box.min[2]) {
        volume.kind = 0;
        volume.box = box;
        inside = InsideBounds(bounds, box.min) && InsideBounds(bounds, box.max);
    } else if (nearRectangle || orthographic) {
        volume.kind = 1;
        inside = NearRectangle(view, volume.quad);
        for (int corner = 0; corner < 4 && inside; ++corner)
            inside = InsideBounds(bounds, volume.quad[corner]);
    } else {
        volume.kind = 2;
        std::memcpy(volume.point, view->eye, sizeof(volume.point));
        inside = InsideBounds(bounds, volume.point);
    }
    if (!inside) {
        scope->result = kOcclusionResultOutside;
        return false;
    }
    TileOrderWalker& walker = traversal->walker;
    walker.orderByPoint = orthographic ? 0 : 1;
    std::memcpy(walker.queryPoint, view->eye, sizeof(walker.queryPoint));
    if (!CollectTiles(traversal, volume, startObject, traversal->lodScale) || traversal->slotsExhausted ||
        traversal->freeHead == 0) {
        scope->result = kOcclusionResultOutOfMemory;
        return false;
    }
    if (scope->result != 0)
        return false;
    if ((walker.nodeTable[1] & (kTileEntryChildMask | kTileEntryPending)) == 0) {
        scope->result = kOcclusionResultOutside;
        return false;
    }
    void* storage = ScopeAllocate(scope, sizeof(OcclusionBlockPage) + 16);
    if (!storage) {
        scope->result = kOcclusionResultOutOfMemory;
        return false;
    }
    traversal->page = AlignOcclusionRecord<OcclusionBlockPage>(storage);
    InitBlockPage(traversal->page, traversal->fullScreen.words);
    ClearCellMap(traversal);
    return true;
}

void Traverse(PortalTraversal* traversal)
{
    TileOrderWalker& walker = traversal->walker;
    const OcclusionBox bounds = OcclusionDataBounds(traversal->data);
    // A cell behind the walk (reached through a portal facing back) sends the walk round again; a bounded number of
    // times, so that portals facing each other cannot keep it going.
    uint32_t rounds = GetOcclusionTileCount(traversal->data) + 2;
    do {
        traversal->walkAgain = false;
        uint32_t node = 0;
        for (uint32_t entry; (entry = NextTileInOrder(&walker, &node)) != 0;) {
            walker.nodeTable[entry] &= uint16_t(~kTileEntryPending);
            EnterTile(traversal, entry, node);
            if (!TraverseTile(traversal)) {
                FinishDepth(traversal);
                return;
            }
        }
        if (traversal->walkAgain)
            ResetTileOrder(&walker, bounds);
    } while (traversal->walkAgain && --rounds != 0);
    FinishDepth(traversal);
}

int32_t RunPortalTraversal(PortalTraversal* traversal, ResultWriter* writer, bool staticCulling, bool nearRectangle,
                           const OcclusionBox& box, int32_t startObject)
{
    QueryScope* scope = traversal->scope;
    traversal->writer = writer;
    traversal->queryFlags = scope->flags;
    traversal->depthPage = nullptr;
    traversal->farDepth = 0;
    if (writer && writer->output && writer->output->page) {
        traversal->depthPage = writer->output->page;
        std::memset(traversal->depthPage, 0, sizeof(float) * kDepthPageFloats);
        writer->output->farDepth = 0;
    }
    if (!BeginPortalTraversal(traversal, nearRectangle, staticCulling, box, startObject))
        return scope->result;
    Traverse(traversal);
    return scope->result;
}
