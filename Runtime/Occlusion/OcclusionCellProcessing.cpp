#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Runtime/Occlusion/OcclusionGeometry.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Whether the object passes its static visibility test from the eye.
bool StaticVisible(const PortalTraversal* traversal, uint32_t object)
{
    const OcclusionData* data = traversal->data;
    const uint8_t* cubes = OcclusionHeaderTable(data, kHeaderStaticCubes);
    const uint8_t* codes = OcclusionHeaderTable(data, kHeaderStaticCodes);
    const uint8_t* palette = OcclusionHeaderTable(data, kHeaderStaticPalette);
    const uint32_t size = GetOcclusionDataSize(data);
    if (!cubes || !codes || !palette)
        return true;
    const uint8_t* cube = cubes + size_t(object) * kStaticCubeBytes;
    if (size_t(cube + kStaticCubeBytes - OcclusionBytes(data)) > size)
        return true;
    const PreparedView* view = traversal->view;
    float v[3], reference[3];
    for (int axis = 0; axis < 3; ++axis)
        reference[axis] = OcclusionFloatAt(cube, 48 + 4 * axis);
    for (int axis = 0; axis < 3; ++axis)
        v[axis] = view->orthographic ? -view->rawPlanes[0][axis] : view->eye[axis] - reference[axis];
    uint32_t major = 0;
    for (uint32_t axis = 1; axis < 3; ++axis)
        if (std::fabs(v[axis]) > std::fabs(v[major]))
            major = axis;
    const float length = std::fabs(v[major]);
    // The eye on the reference point has no direction to look the object up by.
    if (!(length > 0))
        return true;
    const uint32_t face = 2 * major + (v[major] >= 0 ? 1 : 0);
    const int32_t u = std::min(15, TruncateToInt(v[(major + 1) % 3] * 8 / length + 8));
    const int32_t w = std::min(15, TruncateToInt(v[(major + 2) % 3] * 8 / length + 8));
    uint16_t bits16;
    if (!StaticCubeEntry(data, object, face, uint32_t(u), uint32_t(w), &bits16))
        return true;
    const uint32_t bits = uint32_t(bits16) << 16;
    float stored;
    std::memcpy(&stored, &bits, 4);
    float compared = length;
    if (view->orthographic) {
        const float* n = view->rawPlanes[0];
        compared = std::fabs(n[0] * reference[0] + n[1] * reference[1] + n[2] * reference[2] + n[3]) * length;
    }
    return stored + traversal->nearBias > compared;
}

void TestObject(PortalTraversal* traversal, const CellSlot& slot, uint32_t object)
{
    ResultWriter* writer = traversal->writer;
    QueryScope* scope = traversal->scope;
    const PreparedView* view = traversal->view;
    uint32_t* processed = writer->excludedObjects;
    if (TestBit(processed, object))
        return;
    CountStatistic(scope, kStatObjectsTested);
    const auto reject = [&](QueryStatistic counter) {
        processed[object / 32] |= 1u << (object % 32);
        CountStatistic(scope, counter);
    };
    float record[8];
    const bool ranged = ReadViewElement(&traversal->objectRecords, object, record);
    float d2 = 0;
    if (ranged) {
        d2 = OcclusionBoxDistance2(traversal->reference, record, record + 4) * traversal->distanceScale2[0];
        if (d2 >= record[7] || d2 < record[3])
            return reject(kStatObjectsOutsideRange);
    }
    float bounds[6];
    if (!ReadViewElement(&traversal->objectBounds, object, bounds))
        return;
    float minimum[4], maximum[4];
    for (int axis = 0; axis < 3; ++axis) {
        minimum[axis] = bounds[axis] - view->margin[axis];
        maximum[axis] = bounds[3 + axis] + view->margin[axis];
    }
    minimum[3] = maximum[3] = 1;
    if (traversal->crossedPlanes[0] > 0 && !BoxPassesPlanes(view, maximum, minimum, traversal->crossedPlanes))
        return reject(kStatObjectsOutsidePlanes);
    if (traversal->tileStaticCulling && !StaticVisible(traversal, object))
        return reject(kStatObjectsStaticallyCulled);
    int32_t rect[4] = {0, 0, 0, 0};
    float area = 0;
    const bool inFront = ProjectBox(view, minimum, maximum, rect, &area);
    if (inFront && area < traversal->minimumArea)
        return reject(kStatObjectsBelowArea);
    const CoverageRect& cover = slot.rect;
    const int32_t x0 = std::max(rect[0], cover.x0 * 8), y0 = std::max(rect[1], cover.y0 * 4);
    const int32_t x1 = std::min(rect[2], cover.x1 * 8), y1 = std::min(rect[3], cover.y1 * 4);
    if (!inFront || x0 >= x1 || y0 >= y1 || !cover.words)
        return;
    if (writer->inputPage) {
        if (!CoverageDepthTest(&cover, x0, y0, x1, y1, writer->inputPage,
                               BoxCornerDepth(view, minimum, maximum, false)))
            return;
    } else if (!CoverageTest(&cover, x0, y0, x1, y1)) {
        return;
    }
    CountStatistic(scope, kStatObjectsVisible);
    // The listed distance is the plain squared distance: the scale only moves the range test.
    const float distance = ranged ? OcclusionBoxDistance2(traversal->reference, record, record + 4)
                                  : OcclusionBoxDistance2(traversal->reference, bounds, bounds + 3);
    ReportVisibleObject(writer, object, distance, area);
    OcclusionCallback* callback = scope->context->callback;
    if (callback && (traversal->queryFlags & kQueryFlagDrawObjects)) {
        const float colour[4] = {0, 1, 0, 1};
        callback->DrawBox(bounds, bounds + 3, colour);
    }
}

void CellObjects(PortalTraversal* traversal, const CellSlot& slot, const uint8_t* cell)
{
    const OcclusionData* data = traversal->data;
    const uint32_t widths = OcclusionHeaderWord(data, kHeaderStreamWidths);
    const uint32_t* stream = reinterpret_cast<const uint32_t*>(OcclusionHeaderTable(data, kHeaderObjectStream));
    WalkRuns(stream, OcclusionHeaderWord(data, kHeaderObjectStreamCount), (widths >> kStreamWidthObjectFirstShift) & 31,
             (widths >> kStreamWidthObjectRunShift) & 31, OcclusionWordAt(cell, kCellFirstObjectEntry),
             OcclusionWordAt(cell, kCellObjectCount), GetOcclusionObjectCount(data),
             [&](uint32_t object) { TestObject(traversal, slot, object); });
}

void CellDepth(PortalTraversal* traversal, const CellSlot& slot, const uint8_t* cell)
{
    const PreparedView* view = traversal->view;
    uint16_t quantized[6];
    UnpackQuantizedBox(cell + kCellBox, quantized);
    float minimum[4], maximum[4];
    for (int axis = 0; axis < 3; ++axis) {
        minimum[axis] =
            traversal->tileMin[axis] + float(quantized[axis]) * traversal->tileScale[axis] - traversal->widening[axis];
        maximum[axis] = traversal->tileMin[axis] + float(quantized[3 + axis]) * traversal->tileScale[axis] +
                        traversal->widening[axis];
    }
    minimum[3] = maximum[3] = 1;
    if (traversal->crossedPlanes[0] > 0) {
        int32_t crossed[1 + kOcclusionViewPlanes];
        if (PlanesCrossedByBox(view, minimum, maximum, crossed, traversal->crossedPlanes)) {
            float low[4], high[4];
            ClipBoxToView(view, minimum, maximum, nullptr, low, high);
            if (low[0] > high[0] || low[1] > high[1] || low[2] > high[2])
                return;
            std::memcpy(minimum, low, sizeof(low));
            std::memcpy(maximum, high, sizeof(high));
        }
    }
    const float depth = std::min(1.0f, BoxCornerDepth(view, minimum, maximum, true));
    WriteCellDepth(&slot.rect, traversal->depthPage, &traversal->farDepth, depth);
}

} // namespace

float OcclusionBoxDistance2(const float point[3], const float minimum[3], const float maximum[3])
{
    float sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float below = minimum[axis] - point[axis], above = point[axis] - maximum[axis];
        const float d = below > 0 ? below : above > 0 ? above : 0;
        sum += d * d;
    }
    return sum;
}

bool StaticCubeEntry(const OcclusionData* data, uint32_t object, uint32_t face, uint32_t u, uint32_t v, uint16_t* entry)
{
    const uint8_t* cubes = OcclusionHeaderTable(data, kHeaderStaticCubes);
    const uint8_t* codes = OcclusionHeaderTable(data, kHeaderStaticCodes);
    const uint8_t* palette = OcclusionHeaderTable(data, kHeaderStaticPalette);
    const uint32_t size = GetOcclusionDataSize(data);
    if (!cubes || !codes || !palette || face >= 6 || u > 15 || v > 15)
        return false;
    const uint8_t* cube = cubes + size_t(object) * kStaticCubeBytes;
    if (size_t(cube + kStaticCubeBytes - OcclusionBytes(data)) > size)
        return false;
    const uint64_t code =
        uint64_t(u + 16 * v) * OcclusionHeaderWord(data, kHeaderStaticStride) + OcclusionWordAt(cube, 8 * face);
    const size_t codesAt = size_t(codes - OcclusionBytes(data));
    if (code / 8 * 4 + 4 > uint64_t(size) - codesAt)
        return false;
    const uint32_t nibble = (OcclusionWordAt(codes, size_t(code / 8) * 4) >> (4 * (code % 8))) & 0xF;
    const uint64_t at = uint64_t(nibble) + OcclusionWordAt(cube, 8 * face + 4);
    const size_t paletteAt = size_t(palette - OcclusionBytes(data));
    if (at * 2 + 2 > uint64_t(size) - paletteAt)
        return false;
    std::memcpy(entry, palette + at * 2, 2);
    return true;
}

bool ProjectBox(const PreparedView* view, const float minimum[4], const float maximum[4], int32_t rect[4], float* area)
{
    float low[4], high[4];
    std::memcpy(low, minimum, sizeof(low));
    std::memcpy(high, maximum, sizeof(high));
    float extent[4] = {1, 1, -1, -1};
    if (!OcclusionCornerExtent(view->matrix, low, high, extent)) {
        // A corner on or behind the eye's plane: the extent of the part of the box inside the view.
        ClipBoxToView(view, minimum, maximum, nullptr, low, high);
        if (low[0] > high[0] || low[1] > high[1] || low[2] > high[2])
            return false;
        // Corners on the eye's plane even after clipping: take the whole screen, the cautious extent.
        if (!OcclusionCornerExtent(view->matrix, low, high, extent))
            extent[0] = extent[1] = -1, extent[2] = extent[3] = 1;
    }
    OcclusionExtentToRect(extent, rect, area);
    return true;
}

void WriteCellDepth(const CoverageRect* rect, float* page, float* farDepth, float depth)
{
    if (depth > *farDepth)
        *farDepth = depth;
    if (!rect->words || !page || rect->x1 <= rect->x0 || rect->y1 <= rect->y0)
        return;
    const uint32_t columns = uint32_t(rect->x1 - rect->x0);
    const uint32_t x1 = std::min<uint32_t>(rect->x1, kCoverageScreenWordsX);
    const uint32_t y1 = std::min<uint32_t>(rect->y1, kCoverageScreenWordsY);
    for (uint32_t y = rect->y0; y < y1; ++y)
        for (uint32_t x = rect->x0; x < x1; ++x) {
            const uint32_t word = rect->words[(y - rect->y0) * columns + (x - rect->x0)];
            if (word == 0)
                continue;
            for (uint32_t half = 0; half < 2; ++half) {
                // Each half of the word is one 4 x 4 tile of the page; a full half takes four-wide maxima.
                float* tile = page + DepthPageIndex(8 * x + 4 * half, 4 * y);
                const uint32_t bits = (word >> (16 * half)) & 0xFFFF;
                if (bits == 0xFFFF) {
                    const __m128 value = _mm_set1_ps(depth);
                    for (uint32_t row = 0; row < 4; ++row)
                        _mm_storeu_ps(tile + 4 * row, _mm_max_ps(_mm_loadu_ps(tile + 4 * row), value));
                    continue;
                }
                for (uint32_t k = 0; k < 16; ++k)
                    if ((bits >> k) & 1)
                        tile[k] = std::max(tile[k], depth);
            }
        }
}

void ProcessCell(PortalTraversal* traversal, uint16_t slot)
{
    const CellSlot& record = traversal->slots[slot];
    ResultWriter* writer = traversal->writer;
    if (!writer || !traversal->tileCells || record.key >= traversal->tileCellCount)
        return;
    const uint8_t* cell = traversal->tileCells + size_t(record.key) * kTileCellBytes;
    if ((writer->objects || writer->objectBits) && writer->excludedObjects)
        CellObjects(traversal, record, cell);
    if (writer->output && traversal->depthPage)
        CellDepth(traversal, record, cell);
    if (writer->clusters)
        RecordCellClusters(writer, traversal->data, traversal->tile, cell);
}

void RecordCellClusters(ResultWriter* writer, const OcclusionData* data, const uint8_t* tile, const uint8_t* cell)
{
    if (!writer->clusters || !writer->reportedClusters || !tile ||
        (OcclusionWordAt(tile, kTileCellInfo) >> kTileClusterFlagShift) == 0)
        return;
    const uint32_t clusters = writer->clusterCount;
    const auto record = [&](uint32_t cluster) {
        if (TestBit(writer->reportedClusters, cluster))
            return;
        writer->reportedClusters[cluster / 32] |= 1u << (cluster % 32);
        AppendIndex(writer->clusters, int32_t(cluster));
    };
    const uint32_t count = OcclusionWordAt(cell, kCellClusterCount);
    const uint32_t field = OcclusionWordAt(cell, kCellCluster);
    if (count == 0) {
        // -1 (and any index past the clusters) names no cluster.
        if (field < clusters)
            record(field);
        return;
    }
    const uint32_t widths = OcclusionHeaderWord(data, kHeaderStreamWidths);
    const uint32_t* stream = reinterpret_cast<const uint32_t*>(OcclusionHeaderTable(data, kHeaderClusterStream));
    WalkRuns(stream, OcclusionHeaderWord(data, kHeaderClusterStreamCount),
             (widths >> kStreamWidthClusterFirstShift) & 31, (widths >> kStreamWidthClusterRunShift) & 31, field, count,
             clusters, record);
}

void ReportVisibleObject(ResultWriter* writer, uint32_t object, float distance, float area)
{
    writer->excludedObjects[object / 32] |= 1u << (object % 32);
    if (writer->objects)
        AppendIndex(writer->objects, int32_t(object));
    if (writer->objectBits)
        writer->objectBits[object / 32] |= 1u << (object % 32);
    if (writer->distances) {
        if (writer->distanceCount < writer->distanceRoom)
            writer->distances[writer->distanceCount] = distance;
        ++writer->distanceCount;
    }
    if (writer->areas) {
        if (writer->areaCount < writer->areaRoom)
            writer->areas[writer->areaCount] = area;
        ++writer->areaCount;
    }
}
