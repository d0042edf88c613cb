#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionGeometry.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"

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
