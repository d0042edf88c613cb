#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Runtime/Occlusion/OcclusionGeometry.h"
#include "Runtime/Occlusion/OcclusionPointLocation.h"
#include "Runtime/Occlusion/OcclusionReachability.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
uint32_t DataCellCount(const OcclusionData* data)
{
    const uint8_t* firstCells = OcclusionHeaderTable(data, kHeaderFirstCells);
    return firstCells ? OcclusionWordAt(firstCells, size_t(GetOcclusionTileCount(data)) * 4) : 0;
}

// The world point of clip (x, y, depth, 1), divided by its w unless that is 0 or not finite.
void Unproject(const float inverse[16], float x, float y, float depth, float out[3])
{
    const float clip[4] = {x, y, depth, 1};
    float point[4];
    for (int i = 0; i < 4; ++i)
        point[i] = inverse[4 * i] * clip[0] + inverse[4 * i + 1] * clip[1] + inverse[4 * i + 2] * clip[2] +
                   inverse[4 * i + 3] * clip[3];
    const float w = point[3] != 0 && std::isfinite(point[3]) ? point[3] : 1.0f;
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = point[axis] / w;
}

// The largest clip depth over the corners of the data bounds in front of the eye; 0.99 when none is above 0.
float FarDepthOfBounds(const float matrix[16], const OcclusionBox& bounds)
{
    double largest = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {(corner & 1) ? bounds.max[0] : bounds.min[0], (corner & 2) ? bounds.max[1] : bounds.min[1],
                             (corner & 4) ? bounds.max[2] : bounds.min[2]};
        const double z = matrix[8] * p[0] + matrix[9] * p[1] + matrix[10] * p[2] + matrix[11];
        const double w = matrix[12] * p[0] + matrix[13] * p[1] + matrix[14] * p[2] + matrix[15];
        // A corner on the eye's plane has no depth to offer.
        if (z >= 0 && w != 0 && z / w > largest)
            largest = z / w;
    }
    return largest == 0 ? 0.99f : float(largest);
}

struct RayRun
{
    RayTraversal* traversal;
    ResultWriter* writer;
    RayWalker walker;
    OcclusionRay ray;
    float farthest;
    uint32_t depth; // stack entries in use
};

float EntryParameter(const int32_t entry[4])
{
    float t;
    std::memcpy(&t, &entry[0], 4);
    return t;
}

void Push(RayRun& run, float t, uint32_t tile, uint32_t cell, uint32_t dataCell)
{
    if (run.depth >= 256)
        return;
    int32_t* entry = run.traversal->stack[run.depth++];
    std::memcpy(&entry[0], &t, 4);
    entry[1] = int32_t(tile), entry[2] = int32_t(cell), entry[3] = int32_t(dataCell);
}

bool Visited(const RayRun& run, uint32_t dataCell)
{
    return dataCell >= run.traversal->cellCount || TestBit(run.traversal->visitedCells, dataCell);
}

void RayObject(RayRun& run, uint32_t object)
{
    RayTraversal* traversal = run.traversal;
    ResultWriter* writer = run.writer;
    uint32_t* processed = writer->excludedObjects;
    if (TestBit(processed, object))
        return;
    float bounds[6];
    if (!ReadViewElement(&traversal->objectBounds, object, bounds))
        return;
    float minimum[4] = {bounds[0], bounds[1], bounds[2], 1}, maximum[4] = {bounds[3], bounds[4], bounds[5], 1};
    int32_t rect[4];
    float area = 0;
    if (!ProjectBox(traversal->view, minimum, maximum, rect, &area) || area < traversal->minimumArea)
        return;
    OcclusionBox box;
    for (int axis = 0; axis < 3; ++axis)
        box.min[axis] = bounds[axis], box.max[axis] = bounds[3 + axis];
    float entry = 0, exit = 0;
    if (!RayConeBox(run.ray, box, entry, exit))
        return;
    float record[8];
    const bool ranged = ReadViewElement(&traversal->objectRecords, object, record);
    float d2 = 0;
    const float* eye = traversal->origin;
    const float* distanceBox = ranged ? record : bounds;
    const float* distanceMax = ranged ? record + 4 : bounds + 3;
    for (int axis = 0; axis < 3; ++axis) {
        const float below = distanceBox[axis] - eye[axis], above = eye[axis] - distanceMax[axis];
        const float d = below > 0 ? below : above > 0 ? above : 0;
        d2 += d * d;
    }
    if (ranged && (d2 * traversal->distanceScale2[0] < record[3] || d2 * traversal->distanceScale2[0] >= record[7]))
        return;
    if (!BoxPassesPlanes(traversal->view, maximum, minimum, nullptr))
        return;
    ReportVisibleObject(writer, object, d2, area);
}

void RayPortal(RayRun& run, const uint8_t* portal, float entered)
{
    RayWalker& walker = run.walker;
    const uint32_t word0 = OcclusionWordAt(portal, 0), word1 = OcclusionWordAt(portal, 4);
    if (word0 & kPortalRayIgnore)
        return;
    float t = entered;
    if (word0 & kPortalGate) {
        if (!GatesOpen(run.traversal->scope->context, portal))
            return;
    } else {
        const uint32_t axis = word0 >> 30, side = (word0 >> kPortalFaceShift) & 1;
        if (axis > 2)
            return;
        const int32_t e = walker.originInTile[axis], p = int32_t(word1 & 0xFFFF);
        if (e != p && (e > p) == (side != 0))
            return;
        OcclusionBox box;
        box.min[axis] = box.max[axis] = walker.boundsMin[axis] + float(p) * walker.scale[axis];
        for (uint32_t at = 0; at < 2; ++at) {
            const uint32_t other = (axis + 1 + at) % 3, range = OcclusionWordAt(portal, 8 + 4 * at);
            const float extent = walker.boundsMax[other] - walker.boundsMin[other];
            box.min[other] = walker.boundsMin[other] + extent * (float(range >> 16) / 65535.0f) - walker.margin;
            box.max[other] = walker.boundsMin[other] + extent * (float(range & 0xFFFF) / 65535.0f) + walker.margin;
        }
        float exit = 0;
        if (!RayConeBox(run.ray, box, t, exit))
            return;
    }
    if (word0 & kPortalOutside) {
        if ((word0 >> kPortalFaceShift) <= 5)
            run.farthest = 1;
        return;
    }
    const uint32_t tile = word0 & kPortalTargetMask, cell = word1 >> 16;
    uint32_t first = 0;
    if (!ReadViewElement(&walker.firstCells, tile, &first))
        return;
    const uint64_t dataCell = uint64_t(first) + cell;
    if (dataCell < run.traversal->cellCount && !Visited(run, uint32_t(dataCell)))
        Push(run, t, tile, cell, uint32_t(dataCell));
}

void TraceRay(RayRun& run)
{
    RayTraversal* traversal = run.traversal;
    RayWalker& walker = run.walker;
    const OcclusionData* data = traversal->scope->context->data;
    while (run.depth > 0) {
        const int32_t* top = traversal->stack[--run.depth];
        const float entered = EntryParameter(top);
        const uint32_t tile = uint32_t(top[1]), cell = uint32_t(top[2]);
        if (!LoadRayTile(&walker, tile) || !VisitRayCell(&walker, cell))
            continue;
        const uint8_t* record = walker.tileCells.data + size_t(cell) * kTileCellBytes;
        RecordCellClusters(run.writer, data, walker.tile, record);
        ResultWriter* writer = run.writer;
        if ((writer->objects || writer->objectBits) && writer->excludedObjects) {
            const uint32_t widths = OcclusionHeaderWord(data, kHeaderStreamWidths);
            WalkRuns(reinterpret_cast<const uint32_t*>(OcclusionHeaderTable(data, kHeaderObjectStream)),
                     OcclusionHeaderWord(data, kHeaderObjectStreamCount), (widths >> kStreamWidthObjectFirstShift) & 31,
                     (widths >> kStreamWidthObjectRunShift) & 31, OcclusionWordAt(record, kCellFirstObjectEntry),
                     OcclusionWordAt(record, kCellObjectCount), GetOcclusionObjectCount(data),
                     [&](uint32_t object) { RayObject(run, object); });
        }
        uint16_t quantized[6];
        UnpackQuantizedBox(record + kCellBox, quantized);
        OcclusionBox tileBox, cellBox;
        for (int axis = 0; axis < 3; ++axis)
            tileBox.min[axis] = walker.boundsMin[axis], tileBox.max[axis] = walker.boundsMax[axis];
        DequantizeBox(cellBox, quantized, tileBox);
        float entry = 0, exit = 0;
        RayConeBox(run.ray, cellBox, entry, exit);
        if (exit > run.farthest)
            run.farthest = exit;
        const uint8_t* portals = OcclusionRecordTable(walker.tile, kTilePortals);
        if (!portals)
            continue;
        const uint32_t first = walker.firstPortal, count = walker.portalCount;
        for (uint32_t at = 0; at < count; ++at)
            RayPortal(run, portals + (size_t(first) + at) * kPortalBytes, entered);
    }
}

void DrawRay(const RayTraversal* traversal, OcclusionCallback* callback, const float direction[3], float t)
{
    const float* eye = traversal->origin;
    float end[3], a[3], b[3], c[3], d[3];
    for (int axis = 0; axis < 3; ++axis) {
        end[axis] = eye[axis] + t * direction[axis];
        a[axis] = end[axis] + t * traversal->diagonal1[axis], b[axis] = end[axis] + t * traversal->diagonal2[axis];
        c[axis] = end[axis] - t * traversal->diagonal1[axis], d[axis] = end[axis] - t * traversal->diagonal2[axis];
    }
    static const float kRay[4] = {1, 1, 1, 1}, kFootprint[4] = {0.5f, 1, 0.5f, 1};
    callback->DrawLine(eye, end, kRay);
    callback->DrawLine(a, b, kFootprint);
    callback->DrawLine(c, d, kFootprint);
    callback->DrawLine(a, d, kFootprint);
    callback->DrawLine(c, b, kFootprint);
}
} // namespace

RayTraversal* BuildRayTraversal(QueryScope* scope, const float origin[3], const OcclusionQueryParameters* parameters,
                                const PreparedView* view)
{
    const OcclusionData* data = scope->context->data;
    uint8_t* const mark = scope->current;
    RayTraversal* traversal = static_cast<RayTraversal*>(ScopeAllocate(scope, sizeof(RayTraversal)));
    const uint32_t cells = data ? DataCellCount(data) : 0;
    uint32_t* visited = static_cast<uint32_t*>(ScopeAllocate(scope, (size_t(cells) + 31) / 32 * 4));
    if (!data || !traversal || (!visited && cells > 0)) {
        scope->current = mark;
        scope->result = kOcclusionResultOutOfMemory;
        return nullptr;
    }
    std::memset(static_cast<void*>(traversal), 0, sizeof(*traversal));
    traversal->scope = scope;
    std::memcpy(traversal->origin, origin, sizeof(traversal->origin));
    traversal->view = view;
    std::memcpy(traversal->matrix, view->matrix, sizeof(traversal->matrix));
    Inverse4(traversal->inverse, traversal->matrix);
    for (auto& entry : traversal->stack)
        entry[0] = -1;
    const uint32_t objects = GetOcclusionObjectCount(data);
    OpenScopeView(scope, &traversal->objectBounds, OcclusionHeaderTable(data, kHeaderObjectBounds), kObjectBoundsBytes,
                  objects);
    OpenScopeView(scope, &traversal->objectRecords, OcclusionHeaderTable(data, kHeaderObjectRecords),
                  kObjectRecordBytes, objects);
    traversal->visitedCells = visited;
    traversal->cellCount = cells;
    if (visited)
        std::memset(visited, 0, (size_t(cells) + 31) / 32 * 4);
    const float s = parameters && parameters->distanceScale > 0 ? parameters->distanceScale : 1;
    for (float& lane : traversal->distanceScale2)
        lane = s * s;
    traversal->minimumArea = parameters ? parameters->minimumArea : 0;

    traversal->farDepth = view->farValid ? 1.0f : FarDepthOfBounds(traversal->matrix, OcclusionDataBounds(data));
    float centre[3], corner1[3], corner2[3];
    Unproject(traversal->inverse, 0, 0, traversal->farDepth, centre);
    Unproject(traversal->inverse, 1, 1, traversal->farDepth, corner1);
    Unproject(traversal->inverse, -1, 1, traversal->farDepth, corner2);
    for (int axis = 0; axis < 3; ++axis) {
        traversal->diagonal1[axis] = (corner1[axis] - centre[axis]) / 64;
        traversal->diagonal2[axis] = (corner2[axis] - centre[axis]) / 64;
        traversal->spread[axis] =
            std::fmax(std::fabs(traversal->diagonal1[axis]), std::fabs(traversal->diagonal2[axis]));
    }
    return traversal;
}

void ReleaseRayTraversal(RayTraversal* traversal)
{
    if (!traversal)
        return;
    ReleaseArrayView(&traversal->objectRecords);
    ReleaseArrayView(&traversal->objectBounds);
    traversal->scope->current = reinterpret_cast<uint8_t*>(traversal);
}

void InitRayWalker(RayWalker* walker, QueryScope* scope, const float origin[3], uint32_t* visited)
{
    std::memset(static_cast<void*>(walker), 0, sizeof(*walker));
    walker->scope = scope;
    std::memcpy(walker->origin, origin, sizeof(walker->origin));
    const OcclusionData* data = scope->context->data;
    const uint32_t tiles = data ? GetOcclusionTileCount(data) : 0;
    OpenScopeView(scope, &walker->firstCells, data ? OcclusionHeaderTable(data, kHeaderFirstCells) : nullptr, 4,
                  tiles + 1);
    OpenScopeView(scope, &walker->tileCells, nullptr, kTileCellBytes, 0);
    OpenScopeView(scope, &walker->spare, nullptr, 8, 0);
    walker->visited = visited;
    walker->cachedTile = -1;
    walker->cachedCell = -1;
}

void ReleaseRayWalker(RayWalker* walker)
{
    ReleaseArrayView(&walker->spare);
    ReleaseArrayView(&walker->tileCells);
    ReleaseArrayView(&walker->firstCells);
}

bool LoadRayTile(RayWalker* walker, uint32_t tileKey)
{
    if (walker->cachedTile == int32_t(tileKey) && walker->tile)
        return true;
    const uint8_t* tile = GetTile(walker->scope->context, tileKey).tile;
    if (!tile)
        return false;
    walker->cachedTile = int32_t(tileKey);
    walker->cachedCell = -1;
    walker->tile = tile;
    const uint8_t* cells = OcclusionRecordTable(tile, kTileCells);
    walker->tileCellCount = cells ? OcclusionWordAt(tile, kTileCellInfo) & kTileCellCountMask : 0;
    walker->tileCells.data = cells;
    walker->tileCells.elementCount = walker->tileCellCount;
    const OcclusionBox box = TileBounds(tile);
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = box.max[axis] - box.min[axis];
        walker->scale[axis] = extent * (1.0f / 65535.0f);
        // A flat tile takes 1 as its reciprocal, as the portal traversal's tiles do.
        const double factor = extent == 0 ? 1.0 : 65535.0 / double(extent);
        walker->originInTile[axis] = TruncateToInt(factor * (double(walker->origin[axis]) - box.min[axis]));
        walker->boundsMin[axis] = box.min[axis];
        walker->boundsMax[axis] = box.max[axis];
    }
    walker->boundsMin[3] = walker->boundsMax[3] = 1;
    walker->margin = OcclusionFloatAt(tile, kTileMargin);
    return true;
}

bool VisitRayCell(RayWalker* walker, uint32_t cell)
{
    if (!walker->tile || cell >= walker->tileCellCount)
        return false;
    uint32_t first = 0;
    if (!ReadViewElement(&walker->firstCells, uint32_t(walker->cachedTile), &first))
        return false;
    const uint64_t dataCell = uint64_t(first) + cell;
    uint32_t total = 0;
    ReadViewElement(&walker->firstCells, walker->firstCells.elementCount - 1, &total);
    if (!walker->visited || dataCell >= total)
        return false;
    uint32_t& word = walker->visited[dataCell / 32];
    const uint32_t bit = 1u << (dataCell % 32);
    if (word & bit)
        return false;
    word |= bit;
    walker->cachedCell = int32_t(cell);
    const uint8_t* record = walker->tileCells.data + size_t(cell) * kTileCellBytes;
    const OcclusionData* data = walker->scope->context->data;
    const uint32_t widths = OcclusionHeaderWord(data, kHeaderStreamWidths);
    walker->firstWidth = (widths >> kStreamWidthObjectFirstShift) & 0x1F;
    walker->runWidth = (widths >> kStreamWidthObjectRunShift) & 0x1F;
    const uint32_t entryBits = walker->firstWidth + walker->runWidth;
    walker->wideEntries = entryBits > 31;
    const uint64_t streamBits =
        (uint64_t(OcclusionHeaderWord(data, kHeaderObjectStreamCount)) * entryBits + 31) / 32 * 32;
    walker->runBit = uint64_t(entryBits) * OcclusionWordAt(record, kCellFirstObjectEntry);
    walker->runBitsLeft = walker->runBit < streamBits ? streamBits - walker->runBit : 0;
    walker->firstPortal = OcclusionWordAt(record, kCellFirstPortal);
    walker->portalCount = OcclusionWordAt(record, kCellPortalCount);
    CountStatistic(walker->scope, kStatCellsProcessed);
    return true;
}

void InitObjectWalker(ObjectWalker* walker, const OcclusionQueryContext* context, bool /*single*/, int32_t /*parts*/,
                      int32_t /*part*/)
{
    // This system holds one data set: the walk covers set 0, whatever the split.
    walker->data = context->data;
    walker->firstSet = 0;
    walker->setCount = 1;
}

int32_t RunRayTraversal(RayTraversal* traversal, ResultWriter* writer)
{
    QueryScope* scope = traversal->scope;
    const PreparedView* view = traversal->view;
    const OcclusionData* data = scope->context->data;
    if (view->orthographic)
        return kOcclusionResultMissingState;
    const OcclusionLocation start = LocatePoint(data, traversal->origin);
    if (start.tile < 0 || start.cell < 0)
        return kOcclusionResultOutside;
    RayRun run{};
    run.traversal = traversal;
    run.writer = writer;
    InitRayWalker(&run.walker, scope, traversal->origin, traversal->visitedCells);
    uint32_t firstCell = 0;
    int32_t code = 0;
    if (!LoadRayTile(&run.walker, uint32_t(start.tile)) || run.walker.tileCellCount == 0 ||
        !ReadViewElement(&run.walker.firstCells, uint32_t(start.tile), &firstCell))
        code = kOcclusionResultBadArguments;
    float* page = writer->output ? writer->output->page : nullptr;
    if (code == 0 && page)
        std::memset(page, 0, sizeof(float) * kDepthPageFloats);
    OcclusionCallback* callback = scope->context->callback;
    const bool draw = callback && (scope->flags & kQueryFlagDrawDepthPage);
    const size_t visitedBytes = (size_t(traversal->cellCount) + 31) / 32 * 4;
    for (uint32_t i = 0; i < 64 && code == 0; ++i)
        for (uint32_t j = 0; j < 64; ++j) {
            const float x = (float(j) + 0.5f) / 64 * 2 - 1, y = (float(i) + 0.5f) / 64 * 2 - 1;
            float point[3];
            Unproject(traversal->inverse, x, y, traversal->farDepth, point);
            OcclusionRay& ray = run.ray;
            float length2 = 0;
            for (int axis = 0; axis < 3; ++axis) {
                ray.origin[axis] = traversal->origin[axis];
                ray.direction[axis] = point[axis] - traversal->origin[axis];
                // A zero component crosses no slab: a large finite reciprocal keeps the slab test free of NaN.
                const float d = ray.direction[axis];
                ray.reciprocal[axis] = d != 0 ? 1 / d : (std::signbit(d) ? -1e30f : 1e30f);
                ray.spread[axis] = traversal->spread[axis];
                length2 += d * d;
            }
            ray.inverseLength2 = length2 > 0 && std::isfinite(length2) ? 1 / length2 : 0;
            run.farthest = 0;
            run.depth = 0;
            if (traversal->visitedCells)
                std::memset(traversal->visitedCells, 0, visitedBytes);
            if (ray.inverseLength2 > 0) {
                Push(run, 0, uint32_t(start.tile), uint32_t(start.cell), firstCell + uint32_t(start.cell));
                TraceRay(run);
            }
            const float t = run.farthest;
            if (page) {
                float depth = 1;
                if (t < 1) {
                    float p[3];
                    for (int axis = 0; axis < 3; ++axis)
                        p[axis] = traversal->origin[axis] + t * ray.direction[axis];
                    const float* m = traversal->matrix;
                    const float z = m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11];
                    const float w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
                    // A w of 0 or less has no depth: the pixel sees nothing rather than a division by 0.
                    // A matrix scripts set may send a point short of the far end past depth 1: kept at 1.
                    depth = w > 0 && z / w > 0 ? std::min(z / w, 1.0f) : 0;
                }
                page[DepthPageIndex(j, i)] = depth;
            }
            if (draw)
                DrawRay(traversal, callback, ray.direction, t);
        }
    ReleaseRayWalker(&run.walker);
    return code;
}
