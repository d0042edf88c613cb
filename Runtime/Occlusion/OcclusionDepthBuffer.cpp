#include "Runtime/Occlusion/OcclusionDepthBuffer.h"

#include "Runtime/Occlusion/OcclusionGeometry.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
uint32_t WordsFor(uint32_t bits)
{
    return uint32_t((uint64_t(bits) + 31) / 32);
}

// The screen pixel (k, m) at a depth, unprojected through the inverse camera matrix.
struct Unprojector
{
    float inverse[16];

    void At(float out[3], int32_t k, int32_t m, float depth) const
    {
        const float clip[4] = {float(k) / 32 - 1, float(m) / 32 - 1, depth, 1};
        float point[4];
        for (int i = 0; i < 4; ++i)
            point[i] = inverse[4 * i] * clip[0] + inverse[4 * i + 1] * clip[1] + inverse[4 * i + 2] * clip[2] +
                       inverse[4 * i + 3];
        // A point at infinity is drawn undivided.
        const float w = point[3] != 0 && std::isfinite(point[3]) ? point[3] : 1.0f;
        for (int axis = 0; axis < 3; ++axis)
            out[axis] = point[axis] / w;
    }
};
} // namespace

void InitVisibleDepthBuffer(VisibleDepthBuffer* buffer)
{
    InitPreparedView(&buffer->camera);
    buffer->page = nullptr;
    buffer->valid = 0;
    buffer->farDepth = 0;
}

void CopyVisibleDepthBuffer(VisibleDepthBuffer* to, const VisibleDepthBuffer* from)
{
    if (to == from)
        return;
    to->valid = from->valid;
    CopyPreparedView(&to->camera, &from->camera);
    to->farDepth = from->farDepth;
    if (from->page) {
        to->page = to->inlinePage;
        std::memcpy(to->inlinePage, from->page, sizeof(to->inlinePage));
    } else {
        to->page = nullptr;
    }
}

bool BindResultWriter(ResultWriter* writer, QueryScope* scope, VisibilityResult* result, const PreparedView* camera,
                      bool keepPage)
{
    *writer = {};
    writer->scope = scope;
    writer->objects = result->objects;
    writer->clusters = result->clusters;
    if (result->inputBuffer && result->inputBuffer == result->outputBuffer) {
        scope->result = kOcclusionResultBadArguments;
        return false;
    }
    const OcclusionData* data = scope->context ? scope->context->data : nullptr;
    writer->objectCount = data ? GetOcclusionObjectCount(data) : 0;
    writer->clusterCount = data ? GetOcclusionClusterCount(data) : 0;
    const uint32_t objectWords = WordsFor(writer->objectCount);
    if (result->objectBits) {
        writer->objectBits = result->objectBits;
        std::memset(writer->objectBits, 0, size_t(objectWords) * 4);
    }
    if (writer->objects || writer->objectBits) {
        writer->excludedObjects = AllocateCountedArray(scope, objectWords);
        if (!writer->excludedObjects) {
            scope->result = kOcclusionResultOutOfMemory;
            return false;
        }
        writer->firstScratch = writer->excludedObjects;
        const OcclusionIndexList* subset = result->objectSubset;
        std::memset(writer->excludedObjects, 0, size_t(objectWords) * 4);
        if (subset) {
            // Every object of the data is excluded but the subset's valid entries.
            for (uint32_t object = 0; object < writer->objectCount; ++object)
                writer->excludedObjects[object / 32] |= 1u << (object % 32);
            for (int32_t at = 0; at < IndexListValidCount(subset); ++at) {
                const int32_t object = subset->data[at];
                if (object >= 0 && uint32_t(object) < writer->objectCount)
                    writer->excludedObjects[object / 32] &= ~(1u << (object % 32));
            }
        }
        if (writer->objects)
            SetIndexListCount(writer->objects, 0);
        writer->distances = result->distances;
        writer->distanceRoom = result->distances ? int32_t(writer->objectCount) : 0;
        writer->areas = result->areas;
        writer->areaRoom = result->areas && writer->objects ? IndexListCapacity(writer->objects) : 0;
    }
    if (writer->clusters) {
        const uint32_t clusterWords = WordsFor(writer->clusterCount);
        writer->reportedClusters = AllocateCountedArray(scope, clusterWords);
        if (!writer->reportedClusters) {
            scope->result = kOcclusionResultOutOfMemory;
            return false;
        }
        if (!writer->firstScratch)
            writer->firstScratch = writer->reportedClusters;
        std::memset(writer->reportedClusters, 0, size_t(clusterWords) * 4);
        SetIndexListCount(writer->clusters, 0);
    }
    if (VisibleDepthBuffer* output = result->outputBuffer) {
        writer->output = output;
        output->valid = 1;
        CopyPreparedView(&output->camera, camera);
        output->page = keepPage ? output->inlinePage : nullptr;
        output->farDepth = 0;
    }
    if (const VisibleDepthBuffer* input = result->inputBuffer; input && input->valid) {
        writer->inputPage = input->page;
        writer->inputFarDepth = input->farDepth;
    }
    return true;
}

void CloseResultWriter(ResultWriter* writer)
{
    QueryScope* scope = writer->scope;
    if (writer->firstScratch)
        FreeCountedArray(scope, writer->firstScratch);
    writer->firstScratch = writer->excludedObjects = writer->reportedClusters = nullptr;
    const bool overflow = (writer->objects && IndexListCount(writer->objects) > IndexListCapacity(writer->objects)) ||
                          (writer->clusters && IndexListCount(writer->clusters) > IndexListCapacity(writer->clusters));
    // An earlier failure keeps its own code.
    if (overflow && scope->result == kOcclusionResultOk)
        scope->result = kOcclusionResultOutOfMemory;
}

bool CoverageDepthTest(const CoverageRect* rect, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const float* page,
                       float depth)
{
    if (!page)
        return CoverageTest(rect, x0, y0, x1, y1);
    if (!ClampToCoverage(rect, x0, y0, x1, y1))
        return false;
    const int32_t bx0 = x0 / 4, bx1 = (x1 - 1) / 4, by0 = y0 / 4, by1 = (y1 - 1) / 4;
    const __m128 limit = _mm_set1_ps(depth);
    const uint32_t columns = uint32_t(rect->x1 - rect->x0);
    for (int32_t by = by0; by <= by1; ++by) {
        uint32_t rowMask = 0xFFFF;
        if (by == by0)
            rowMask &= kCoverageTopMasks[y0 % 4];
        if (by == by1)
            rowMask &= kCoverageBottomMasks[y1 % 4];
        const uint32_t* words = rect->words + uint32_t(by - rect->y0) * columns;
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            uint32_t bits = (words[uint32_t(bx / 2 - rect->x0)] >> (16 * (bx & 1))) & rowMask;
            if (bx == bx0)
                bits &= kCoverageLeftMasks[x0 % 4];
            if (bx == bx1)
                bits &= kCoverageRightMasks[x1 % 4];
            if (!bits)
                continue;
            const float* block = page + 16 * (16 * by + bx);
            uint32_t seen = 0;
            for (int row = 0; row < 4; ++row)
                seen |= uint32_t(_mm_movemask_ps(_mm_cmple_ps(limit, _mm_loadu_ps(block + 4 * row)))) << (4 * row);
            if (bits & seen)
                return true;
        }
    }
    return false;
}

void DrawDepthPage(const VisibleDepthBuffer* buffer, OcclusionCallback* callback)
{
    if (!callback || !buffer->page)
        return;
    Unprojector unproject;
    Inverse4(unproject.inverse, buffer->camera.matrix);
    const float* page = buffer->page;
    const auto depth = [page](int32_t k, int32_t m) { return page[DepthPageIndex(uint32_t(k), uint32_t(m))]; };
    float c1[3], c2[3], c3[3], c4[3];
    for (int32_t m = 0; m < 63; ++m)
        for (int32_t k = 0; k < 63;) {
            // A run of at most 16 columns over which both rows keep the depth of (k, m).
            const float d = depth(k, m);
            int32_t end = k + 1;
            while (end < 63 && end - k < 16 && depth(end, m) == d && depth(end, m + 1) == d)
                ++end;
            unproject.At(c1, k, m, d);
            unproject.At(c2, end, m, depth(end, m));
            unproject.At(c3, end, m + 1, depth(end, m + 1));
            unproject.At(c4, k, m + 1, depth(k, m + 1));
            float u[3] = {c3[0] - c1[0], c3[1] - c1[1], c3[2] - c1[2]};
            const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            if (length > 0)
                u[0] /= length, u[1] /= length, u[2] /= length;
            const float level = 0.5f + 0.5f * (u[0] * 0.57735f + u[1] * 0.57735f + u[2] * 0.57735f);
            const float colour[4] = {0, level, 0, 0.5f};
            callback->DrawQuad(c1, c2, c3, c4, colour);
            k = end;
        }
    // Walls from the near plane up to the surface along the four borders.
    const float sideColour[4] = {0, 0.5f, 0, 0.5f}, endColour[4] = {0, 1, 0, 0.5f};
    for (int32_t border : {0, 63})
        for (int32_t at = 0; at < 63; ++at) {
            unproject.At(c1, border, at, 0);
            unproject.At(c2, border, at + 1, 0);
            unproject.At(c3, border, at + 1, depth(border, at + 1));
            unproject.At(c4, border, at, depth(border, at));
            callback->DrawQuad(c1, c2, c3, c4, sideColour);
            unproject.At(c1, at, border, 0);
            unproject.At(c2, at + 1, border, 0);
            unproject.At(c3, at + 1, border, depth(at + 1, border));
            unproject.At(c4, at, border, depth(at, border));
            callback->DrawQuad(c1, c2, c3, c4, endColour);
        }
}

void DrawViewVolume(const PreparedView* camera, OcclusionCallback* callback)
{
    if (!callback)
        return;
    const float colour[4] = {1, 1, 0, 1};
    const int32_t loop[4] = {0, 1, 3, 2};
    float corners[8][3];
    bool found[8];
    for (int32_t corner = 0; corner < 8; ++corner)
        found[corner] = CameraCorner(camera, corner, corners[corner]);
    const auto line = [&](int32_t a, int32_t b) {
        if (found[a] && found[b])
            callback->DrawLine(corners[a], corners[b], colour);
    };
    for (int32_t at = 0; at < 4; ++at)
        line(loop[at], loop[(at + 1) % 4]);
    if (!camera->farValid)
        return;
    for (int32_t at = 0; at < 4; ++at)
        line(4 + loop[at], 4 + loop[(at + 1) % 4]);
    for (int32_t at = 0; at < 4; ++at)
        line(at, at + 4);
}
