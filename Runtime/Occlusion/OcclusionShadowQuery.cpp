#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionShadowCuller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
bool Finite(const float* values, int count)
{
    for (int at = 0; at < count; ++at)
        if (!std::isfinite(values[at]))
            return false;
    return true;
}

// The corner of the box taking the maximum where the mask is set: the plane's value there is the box's largest.
float PositiveCornerValue(const float plane[4], const uint32_t mask[4], const float minimum[3], const float maximum[3])
{
    float value = plane[3];
    for (int axis = 0; axis < 3; ++axis)
        value += plane[axis] * (mask[axis] ? maximum[axis] : minimum[axis]);
    return value;
}

void CopyVisibleSet(ShadowCasterCuller* culler, const VisibilityResult* result, uint32_t objects)
{
    culler->hasVisibleSet = 0;
    if (objects > kShadowVisibleSetObjects)
        return;
    const size_t words = (size_t(objects) + 31) / 32;
    if (result->objectBits) {
        std::memcpy(culler->visibleSet, result->objectBits, words * 4);
    } else if (result->objects) {
        std::memset(culler->visibleSet, 0, words * 4);
        const int32_t listed = IndexListValidCount(result->objects);
        for (int32_t at = 0; at < listed; ++at) {
            const int32_t object = IndexListData(result->objects)[at];
            if (object >= 0 && uint32_t(object) < objects)
                culler->visibleSet[object / 32] |= 1u << (object % 32);
        }
    } else {
        return;
    }
    culler->hasVisibleSet = 1;
}

int32_t Setup(OcclusionQueryContext* context, const VisibilityResult* result, ShadowCasterCuller* culler,
              const OcclusionCamera* camera, const float direction[3], const OcclusionBox* boxes, int32_t boxCount,
              const float* rangeLimit, uint32_t options, const OcclusionCamera* const* splitCameras, int32_t splitCount)
{
    const OcclusionData* data = context->data;
    if (!data)
        return kOcclusionResultNoData;
    if (splitCount < 0 || splitCount > int32_t(kShadowMaxSplits) || (splitCount > 0 && !splitCameras) ||
        !culler->SetSplits(splitCameras, splitCount))
        return kOcclusionResultBadArguments;
    culler->options = options;
    std::memcpy(culler->lightDirection, direction, sizeof(culler->lightDirection));
    // Scripts can hand any direction: one without a length cannot be normalised. It is scaled by its largest
    // component first, so that neither a tiny nor a huge one loses its length in the squares.
    const float largest = std::max({std::fabs(direction[0]), std::fabs(direction[1]), std::fabs(direction[2])});
    if (!Finite(direction, 3) || !(largest > 0))
        return kOcclusionResultBadArguments;
    float limit = rangeLimit ? *rangeLimit : kOcclusionUnbounded;
    const VisibleDepthBuffer* buffer = nullptr;
    const float* matrix;
    const float* eye;
    if (result) {
        buffer = result->outputBuffer;
        if (!buffer || !buffer->valid || !buffer->page)
            return kOcclusionResultMissingState;
        matrix = buffer->camera.matrix, eye = buffer->camera.eye;
    } else {
        if (!camera)
            return kOcclusionResultBadArguments;
        matrix = camera->matrix, eye = camera->eye;
    }
    const float determinant = Determinant4(matrix);
    if (!Finite(matrix, 16) || !Finite(eye, 3) || !(std::isfinite(determinant) && determinant != 0))
        return kOcclusionResultBadArguments;
    float inverse[16];
    Inverse4(inverse, matrix);
    if (buffer) {
        const float centre[4] = {0, 0, buffer->farDepth, 1};
        float far[4];
        for (int row = 0; row < 4; ++row)
            far[row] = OcclusionDot3(inverse + 4 * row, centre) + inverse[4 * row + 3];
        const float w = far[3] != 0 ? far[3] : 1.0f;
        float offset[3];
        for (int axis = 0; axis < 3; ++axis)
            offset[axis] = far[axis] / w - eye[axis];
        const float distance = std::sqrt(OcclusionDot3(offset, offset));
        if (distance < limit)
            limit = distance;
    }
    float d[3] = {direction[0] / largest, direction[1] / largest, direction[2] / largest};
    OcclusionNormalise3(d);
    float planes[6][4];
    bool farValid = false;
    FrustumPlanesFromMatrix(planes, matrix, &farValid);
    float rangeDepth = kOcclusionUnbounded;
    if (limit < kOcclusionUnbounded) {
        float normal[3];
        for (int axis = 0; axis < 3; ++axis)
            normal[axis] = farValid ? planes[1][axis] : -planes[0][axis];
        float point[3], forward[3] = {planes[0][0], planes[0][1], planes[0][2]};
        for (int axis = 0; axis < 3; ++axis)
            point[axis] = eye[axis] - normal[axis] * limit;
        std::memcpy(culler->rangePlane, normal, sizeof(normal));
        culler->rangePlane[3] = -OcclusionDot3(normal, point);
        for (int axis = 0; axis < 4; ++axis)
            culler->rangeSignMask[axis] = culler->rangePlane[axis] > 0 ? ~0u : 0u;
        culler->hasRangePlane = 1;
        const float forwardLength = std::sqrt(OcclusionDot3(forward, forward));
        if (forwardLength > 0)
            for (float& c : forward)
                c /= forwardLength;
        float reach[3];
        for (int axis = 0; axis < 3; ++axis)
            reach[axis] = eye[axis] + forward[axis] * limit;
        const float z = OcclusionClipRow(matrix, 2, reach), w = OcclusionClipRow(matrix, 3, reach);
        rangeDepth = w > 0 ? z / w : 0;
    } else if (!farValid) {
        return kOcclusionResultBadArguments;
    }
    float casterPlanes[kShadowCasterPlanes][4];
    const int32_t count = CasterVolumePlanes(d, planes, casterPlanes);
    PreparedViewFromPlanes(&culler->casterVolume, &casterPlanes[0][0], count);
    std::memcpy(culler->eye, eye, sizeof(culler->eye));
    if (!result)
        return kOcclusionResultOk;

    OcclusionBox bounds = OcclusionDataBounds(data);
    for (int32_t box = 0; boxes && box < boxCount; ++box)
        for (int axis = 0; axis < 3; ++axis) {
            bounds.min[axis] = std::min(bounds.min[axis], boxes[box].min[axis]);
            bounds.max[axis] = std::max(bounds.max[axis], boxes[box].max[axis]);
        }
    for (int axis = 0; axis < 3; ++axis)
        if (!(bounds.min[axis] <= bounds.max[axis]))
            return kOcclusionResultOk;
    float view[16], projection[16], light[16];
    LightViewMatrix(view, matrix, d);
    OcclusionBox lightBounds;
    LightSpaceBounds(lightBounds, view, planes, bounds);
    // An empty box has no projection: LightOrthoProjection divides by its size (tested itself, since a mode that
    // flushes tiny results could make the difference of two distinct bounds 0).
    for (int axis = 0; axis < 3; ++axis)
        if (!(lightBounds.min[axis] < lightBounds.max[axis]) || !(lightBounds.max[axis] - lightBounds.min[axis] > 0))
            return kOcclusionResultOk;
    LightOrthoProjection(projection, lightBounds.min, lightBounds.max);
    Multiply4(light, projection, view);
    AddReceiversFromDepthPage(culler, buffer, inverse, light, rangeDepth);
    culler->hasReceivers = 1;
    for (int32_t box = 0; boxes && box < boxCount; ++box)
        AddReceiverBox(culler, boxes[box].min, boxes[box].max);
    CopyVisibleSet(culler, result, GetOcclusionObjectCount(data));
    return kOcclusionResultOk;
}

struct SplitRecord
{
    int32_t crossed[1 + kOcclusionViewPlanes];
    uint8_t touched;
};

// The static test towards the light: the per-direction bit, or a palette value of 0x7F7F (seen from any distance);
// data with neither table, or a read that would leave the block, passes.
struct StaticLookup
{
    const OcclusionData* data;
    const uint8_t* bits;
    uint64_t bitBytes;
    uint32_t objects;
    uint32_t face, u, v;
    bool cubes;

    bool Passes(uint32_t object) const
    {
        if (bits) {
            const uint64_t bit = uint64_t(u + 256 * face + 16 * v) * objects + object;
            if (bit / 8 >= bitBytes)
                return true;
            return (OcclusionWordAt(bits, size_t(bit / 32) * 4) >> (bit % 32)) & 1;
        }
        uint16_t entry;
        return !cubes || !StaticCubeEntry(data, object, face, u, v, &entry) || entry == 0x7F7F;
    }
};

StaticLookup MakeStaticLookup(const OcclusionData* data, const float lightDirection[3])
{
    StaticLookup lookup{data, nullptr, 0, GetOcclusionObjectCount(data), 0, 0, 0, false};
    const float d[3] = {-lightDirection[0], -lightDirection[1], -lightDirection[2]};
    uint32_t major = 0;
    for (uint32_t axis = 1; axis < 3; ++axis)
        if (std::fabs(d[axis]) > std::fabs(d[major]))
            major = axis;
    const float length = std::fabs(d[major]);
    if (length > 0) {
        lookup.face = 2 * major + (d[major] >= 0 ? 1 : 0);
        lookup.u = uint32_t(std::clamp(TruncateToInt(d[(major + 1) % 3] * 8 / length + 8), 0, 15));
        lookup.v = uint32_t(std::clamp(TruncateToInt(d[(major + 2) % 3] * 8 / length + 8), 0, 15));
    }
    const uint32_t flags = OcclusionHeaderWord(data, kHeaderStaticFlags);
    if (flags & kStaticDirectionBits) {
        lookup.bits = OcclusionHeaderTable(data, kHeaderStaticCodes);
        if (lookup.bits)
            lookup.bitBytes = GetOcclusionDataSize(data) - uint64_t(lookup.bits - OcclusionBytes(data));
        // The word read covers the bit's whole word.
        lookup.bitBytes &= ~uint64_t(3);
    } else {
        lookup.cubes = (flags & kStaticCubeTables) != 0;
    }
    return lookup;
}

uint32_t SplitMask(const ShadowCasterCuller* culler, const SplitRecord* records, bool firstContaining,
                   const float low[4], const float high[4])
{
    uint32_t mask = 0;
    for (int32_t split = 0; split < culler->splitCount; ++split) {
        const SplitRecord& record = records[split];
        if (!record.touched)
            continue;
        const PreparedView* view = &culler->splits[split];
        if (record.crossed[0] > 0 && !BoxPassesPlanes(view, high, low, record.crossed))
            continue;
        mask |= 1u << split;
        int32_t inside[1 + kOcclusionViewPlanes];
        if (firstContaining && (record.crossed[0] == 0 || !PlanesCrossedByBox(view, low, high, inside, record.crossed)))
            break;
    }
    return mask;
}
} // namespace

int32_t SetupShadowCasterCuller(OcclusionQueryContext* context, const VisibilityResult* result,
                                ShadowCasterCuller* culler, const OcclusionCamera* camera, const float direction[3],
                                const OcclusionBox* boxes, int32_t boxCount, const float* rangeLimit, uint32_t options,
                                const OcclusionCamera* const* splitCameras, int32_t splitCount)
{
    QueryScope scope;
    BeginQueryScope(&scope, context, 0);
    const int32_t code = Setup(context, result, culler, camera, direction, boxes, boxCount, rangeLimit, options,
                               splitCameras, splitCount);
    EndQueryScope(&scope);
    return code;
}

int32_t PrepareShadowCasterCuller(OcclusionQueryContext* context, void* storage, const VisibilityResult* result,
                                  const float direction[3], const OcclusionBox* boxes, int32_t boxCount,
                                  const float* rangeLimit, uint32_t options, const OcclusionCamera* const* splitCameras,
                                  int32_t splitCount)
{
    ShadowCasterCuller* culler = static_cast<ShadowCasterCuller*>(storage);
    InitShadowCasterCuller(culler);
    return SetupShadowCasterCuller(context, result, culler, nullptr, direction, boxes, boxCount, rangeLimit, options,
                                   splitCameras, splitCount);
}

int32_t QueryShadowCasters(OcclusionQueryContext* context, const ShadowCasterCuller* culler, OcclusionIndexList* output,
                           const OcclusionQueryParameters* parameters, int32_t jobIndex, int32_t jobCount,
                           OcclusionIndexList* splitMasks)
{
    QueryScope scope;
    BeginQueryScope(&scope, context, 0);
    const OcclusionData* data = context->data;
    const auto finish = [&](int32_t code) {
        if (code != kOcclusionResultOk)
            scope.result = code;
        const int32_t answer = scope.result;
        EndQueryScope(&scope);
        return answer;
    };
    if (!data)
        return finish(kOcclusionResultNoData);
    const int32_t splits = std::clamp(culler->splitCount, 0, int32_t(kShadowMaxSplits));
    if (jobCount < 1 || jobIndex < 0 || jobIndex >= jobCount || (splitMasks && splits == 0))
        return finish(kOcclusionResultBadArguments);
    SetIndexListCount(output, 0);
    SplitRecord* records = nullptr;
    if (splitMasks) {
        SetIndexListCount(splitMasks, 0);
        records = static_cast<SplitRecord*>(ScopeAllocate(&scope, sizeof(SplitRecord) * size_t(splits)));
        if (!records)
            return finish(kOcclusionResultOutOfMemory);
    }
    const bool firstContaining = (culler->options & kShadowOptionFirstContainingSplit) != 0;
    const uint32_t objects = GetOcclusionObjectCount(data);
    int32_t start = 0, count = 0;
    SplitRange(2, jobCount, jobIndex, int32_t(std::min<uint32_t>(objects, INT32_MAX)), start, count);

    const OcclusionBox world = OcclusionDataBounds(data);
    const float worldLow[4] = {world.min[0], world.min[1], world.min[2], 1};
    const float worldHigh[4] = {world.max[0], world.max[1], world.max[2], 1};
    const PreparedView* volume = &culler->casterVolume;
    int32_t crossed[1 + kOcclusionViewPlanes] = {0};
    if (volume->planeCount > 0) {
        if (!BoxInView(volume, worldLow, worldHigh))
            return finish(kOcclusionResultOk);
        PlanesCrossedByBox(volume, worldLow, worldHigh, crossed, nullptr);
    }
    if (records) {
        bool touched = false;
        for (int32_t split = 0; split < splits; ++split) {
            const PreparedView* view = &culler->splits[split];
            PlanesCrossedByBox(view, worldLow, worldHigh, records[split].crossed, nullptr);
            records[split].touched = BoxPassesPlanes(view, worldHigh, worldLow, nullptr) ? 1 : 0;
            touched = touched || records[split].touched;
        }
        if (!touched)
            return finish(kOcclusionResultOk);
    }
    const StaticLookup lookup = MakeStaticLookup(data, culler->lightDirection);

    const uint8_t* base = OcclusionBytes(data);
    const uint64_t size = GetOcclusionDataSize(data);
    const uint8_t* boundsTable = OcclusionHeaderTable(data, kHeaderObjectBounds);
    const uint8_t* recordTable = OcclusionHeaderTable(data, kHeaderObjectRecords);
    // Objects whose entries would leave the block are not read.
    const auto entries = [&](const uint8_t* table, uint32_t bytes) -> uint64_t {
        return table ? (size - uint64_t(table - base)) / bytes : 0;
    };
    const uint64_t boundsRoom = entries(boundsTable, kObjectBoundsBytes);
    const uint64_t recordRoom = entries(recordTable, kObjectRecordBytes);
    float reference[3];
    std::memcpy(reference, parameters && parameters->useReference ? parameters->position : culler->eye,
                sizeof(reference));
    const float scale = parameters && parameters->distanceScale > 0 ? parameters->distanceScale : 1.0f;
    const float scale2 = scale * scale;
    const uint32_t* visible = CullerVisibleSet(culler);

    for (int32_t object = start; object < start + count; ++object) {
        if (uint64_t(object) >= boundsRoom)
            break;
        float b[6];
        std::memcpy(b, boundsTable + size_t(object) * kObjectBoundsBytes, sizeof(b));
        const float low[4] = {b[0], b[1], b[2], 1}, high[4] = {b[3], b[4], b[5], 1};
        const bool seen = visible && TestBit(visible, uint32_t(object));
        const bool beyond =
            culler->hasRangePlane && PositiveCornerValue(culler->rangePlane, culler->rangeSignMask, low, high) < 0;
        if (!seen || beyond) {
            if (!seen && uint64_t(object) < recordRoom) {
                float record[8];
                std::memcpy(record, recordTable + size_t(object) * kObjectRecordBytes, sizeof(record));
                const float d2 = OcclusionBoxDistance2(reference, record, record + 4) * scale2;
                if (!(d2 >= record[3] && d2 < record[7]))
                    continue;
            }
            if (crossed[0] > 0 && !BoxPassesPlanes(volume, high, low, crossed))
                continue;
            if (!lookup.Passes(uint32_t(object)))
                continue;
            if (!CasterCoversReceiver(culler, low, high))
                continue;
        } else if (!lookup.Passes(uint32_t(object))) {
            continue;
        }
        if (records) {
            const uint32_t mask = SplitMask(culler, records, firstContaining, low, high);
            if (mask == 0)
                continue;
            AppendIndex(splitMasks, int32_t(mask));
        }
        if (!AppendIndex(output, object))
            break;
    }
    if (IndexListCount(output) > IndexListCapacity(output))
        return finish(kOcclusionResultOutOfMemory);
    return finish(kOcclusionResultOk);
}
