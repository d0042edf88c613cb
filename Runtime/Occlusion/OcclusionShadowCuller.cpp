#include "Runtime/Occlusion/OcclusionShadowCuller.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Rows 0-2 of the matrix through (x, y, z, w), divided by row 3 unless that is 0 or not finite.
void Unproject(float out[3], const float m[16], float x, float y, float z)
{
    const float v[4] = {x, y, z, 1};
    float p[4];
    for (int row = 0; row < 4; ++row)
        p[row] = m[4 * row] * v[0] + m[4 * row + 1] * v[1] + m[4 * row + 2] * v[2] + m[4 * row + 3] * v[3];
    const float w = p[3] != 0 && std::isfinite(p[3]) ? p[3] : 1.0f;
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = p[axis] / w;
}

void TransformPoints(OcclusionBox& out, const float rows[16], const float (*points)[3], int count)
{
    for (int axis = 0; axis < 3; ++axis)
        out.min[axis] = kOcclusionUnbounded, out.max[axis] = -kOcclusionUnbounded;
    for (int at = 0; at < count; ++at)
        for (int row = 0; row < 3; ++row) {
            const float value = OcclusionClipRow(rows, row, points[at]);
            out.min[row] = std::min(out.min[row], value), out.max[row] = std::max(out.max[row], value);
        }
}

void UnswappedCorners(float out[8][3], const float planes[6][4], bool* all)
{
    *all = true;
    for (int corner = 0; corner < 8; ++corner) {
        out[corner][0] = out[corner][1] = out[corner][2] = 0;
        if (!PlanesCorner(planes[(corner & 4) ? 1 : 0], planes[2 + ((corner >> 1) & 1)], planes[4 + (corner & 1)],
                          out[corner]))
            *all = false;
    }
}

// Light clip bounds of a box by the column form: per column the smaller and larger product, four lanes at once.
void LightClipBounds(const ShadowCasterCuller* culler, const float minimum[3], const float maximum[3], float low[4],
                     float high[4])
{
    __m128 lo = _mm_load_ps(culler->lightColumns + 12), hi = lo;
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 column = _mm_load_ps(culler->lightColumns + 4 * axis);
        const __m128 a = _mm_mul_ps(column, _mm_set1_ps(minimum[axis]));
        const __m128 b = _mm_mul_ps(column, _mm_set1_ps(maximum[axis]));
        lo = _mm_add_ps(lo, _mm_min_ps(a, b));
        hi = _mm_add_ps(hi, _mm_max_ps(a, b));
    }
    _mm_storeu_ps(low, lo);
    _mm_storeu_ps(high, hi);
}

// A clip value scaled to the map, clamped to 0..128 (not a number gives 0) and truncated.
int32_t MapEdge(float value)
{
    return int32_t(std::min(128.0f, std::max(0.0f, value)));
}

// Whether some value of the map's rows y0..y1 and columns x0..x1 is greater than depth.
bool AnyReceiverBeyond(const uint16_t* map, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t depth)
{
    const __m128i limit = _mm_set1_epi16(int16_t(uint16_t(depth)));
    const __m128i zero = _mm_setzero_si128();
    for (int32_t y = y0; y < y1; ++y) {
        const uint16_t* row = map + size_t(y) * kReceiverMapSize;
        int32_t x = x0;
        for (; x + 8 <= x1; x += 8) {
            const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            // Saturating v - depth is not 0 exactly where v > depth.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(values, limit), zero)) != 0xFFFF)
                return true;
        }
        for (; x < x1; ++x)
            if (row[x] > depth)
                return true;
    }
    return false;
}
} // namespace

bool ShadowCasterCuller::SetSplits(const OcclusionCamera* const* cameras, int32_t count)
{
    if (count < 0 || count > int32_t(kShadowMaxSplits) || (count > 0 && !cameras))
        return false;
    splitCount = count;
    for (int32_t split = 0; split < count; ++split) {
        if (!cameras[split])
            return false;
        BuildPreparedView(&splits[split], cameras[split], 0, 0, 1, 0);
    }
    return true;
}

void InitShadowCasterCuller(ShadowCasterCuller* culler)
{
    std::memset(static_cast<void*>(culler), 0, offsetof(ShadowCasterCuller, receivers));
    for (float* matrix : {culler->lightRows, culler->lightColumns, culler->spareMatrix})
        matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1;
    for (int lane = 0; lane < 4; ++lane)
        culler->scale64[lane] = 64, culler->scale128[lane] = 128, culler->scale65534[lane] = 65534;
    std::memset(culler->receivers, 0, sizeof(culler->receivers));
    InitPreparedView(&culler->casterVolume);
    std::memset(culler->rangePlane, 0, sizeof(culler->rangePlane));
    std::memset(culler->rangeSignMask, 0, sizeof(culler->rangeSignMask));
    std::memset(culler->eye, 0, sizeof(culler->eye));
    std::memset(culler->lightDirection, 0, sizeof(culler->lightDirection));
    culler->options = 0;
    culler->splitCount = 0;
    culler->hasReceivers = culler->hasRangePlane = culler->hasVisibleSet = 0;
    for (PreparedView& split : culler->splits)
        InitPreparedView(&split);
}

const uint32_t* CullerVisibleSet(const ShadowCasterCuller* culler)
{
    return culler->hasVisibleSet ? culler->visibleSet : nullptr;
}

bool WriteReceiverRect(ShadowCasterCuller* culler, const float minimum[3], const float maximum[3])
{
    if (maximum[2] < 0)
        return false;
    // Saturated truncations in 64 bits: a far-off or non-finite box cannot overflow the edge arithmetic.
    const int64_t x0 = std::max<int64_t>(0, TruncateToInt((double(minimum[0]) + 1) * 0.5 * 128));
    const int64_t y0 = std::max<int64_t>(0, TruncateToInt((double(minimum[1]) + 1) * 0.5 * 128));
    const int64_t x1 = std::min<int64_t>(128, 1 - int64_t(TruncateToInt((double(maximum[0]) + 1) * -0.5 * 128)));
    const int64_t y1 = std::min<int64_t>(128, 1 - int64_t(TruncateToInt((double(maximum[1]) + 1) * -0.5 * 128)));
    if (x0 >= x1 || y0 >= y1)
        return false;
    const uint16_t depth = uint16_t(std::min<int64_t>(65535, 1 - int64_t(TruncateToInt(double(maximum[2]) * -65534))));
    for (int64_t y = y0; y < y1; ++y) {
        uint16_t* row = culler->receivers + y * kReceiverMapSize;
        for (int64_t x = x0; x < x1; ++x)
            row[x] = std::max(row[x], depth);
    }
    return true;
}

bool AddReceiverBox(ShadowCasterCuller* culler, const float minimum[3], const float maximum[3])
{
    OcclusionBox box, light;
    std::memcpy(box.min, minimum, sizeof(box.min));
    std::memcpy(box.max, maximum, sizeof(box.max));
    TransformBox(light, culler->lightRows, box);
    return WriteReceiverRect(culler, light.min, light.max);
}

void AddReceiversFromDepthPage(ShadowCasterCuller* culler, const VisibleDepthBuffer* buffer, const float inverse[16],
                               const float light[16], float maxDepth)
{
    std::memcpy(culler->lightRows, light, sizeof(culler->lightRows));
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            culler->lightColumns[4 * column + row] = light[4 * row + column];
    if (!buffer || !buffer->page)
        return;
    for (int32_t j = 0; j < 16; ++j)
        for (int32_t i = 0; i < 16; ++i) {
            // A cell is one 4 x 4 block of the page; a pixel of exactly 1.0 saw nothing to stop at.
            const float* block = buffer->page + 16 * (16 * j + i);
            float cell = 0;
            for (int at = 0; at < 16; ++at)
                if (block[at] != 1.0f)
                    cell = std::max(cell, block[at]);
            const float depth = std::min(cell, maxDepth);
            if (!(depth > 0))
                continue;
            const float x = (float(i) + 0.5f) * 0.125f - 1, y = (float(j) + 0.5f) * 0.125f - 1;
            float nearCorners[4][3], farCorners[4][3];
            for (int corner = 0; corner < 4; ++corner) {
                const float cx = x + ((corner & 1) ? 0.0625f : -0.0625f);
                const float cy = y + ((corner & 2) ? 0.0625f : -0.0625f);
                Unproject(nearCorners[corner], inverse, cx, cy, 0);
                Unproject(farCorners[corner], inverse, cx, cy, depth);
            }
            for (int slice = 0; slice < 4; ++slice) {
                float points[8][3];
                for (int corner = 0; corner < 4; ++corner)
                    for (int axis = 0; axis < 3; ++axis) {
                        const float from = nearCorners[corner][axis];
                        const float span = farCorners[corner][axis] - from;
                        points[corner][axis] = from + span * (float(slice) / 4);
                        points[4 + corner][axis] = from + span * (float(slice + 1) / 4);
                    }
                OcclusionBox box;
                TransformPoints(box, culler->lightRows, points, 8);
                WriteReceiverRect(culler, box.min, box.max);
            }
        }
}

bool CasterCoversReceiver(const ShadowCasterCuller* culler, const float minimum[3], const float maximum[3])
{
    if (!culler->hasReceivers)
        return true;
    alignas(16) float low[4], high[4];
    LightClipBounds(culler, minimum, maximum, low, high);
    const int32_t x0 = MapEdge(low[0] * 64 + 64), y0 = MapEdge(low[1] * 64 + 64);
    const int32_t x1 = MapEdge(high[0] * 64 + 65), y1 = MapEdge(high[1] * 64 + 65);
    if (x0 >= x1 || y0 >= y1)
        return false;
    const uint32_t depth = uint32_t(std::min(65534.0f, std::max(0.0f, low[2] * 65534)));
    return AnyReceiverBeyond(culler->receivers, x0, y0, x1, y1, depth);
}

bool CasterNeeded(const ShadowCasterCuller* culler, const float minimum[3], const float maximum[3])
{
    if (culler->casterVolume.planeCount > 0) {
        const float low[4] = {minimum[0], minimum[1], minimum[2], 1};
        const float high[4] = {maximum[0], maximum[1], maximum[2], 1};
        if (!BoxInView(&culler->casterVolume, low, high))
            return false;
    }
    return CasterCoversReceiver(culler, minimum, maximum);
}

void LightOrthoProjection(float out[16], const float minimum[3], const float maximum[3])
{
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2 / (maximum[0] - minimum[0]);
    out[3] = -(maximum[0] + minimum[0]) / (maximum[0] - minimum[0]);
    out[5] = 2 / (maximum[1] - minimum[1]);
    out[7] = -(maximum[1] + minimum[1]) / (maximum[1] - minimum[1]);
    out[10] = 1 / (maximum[2] - minimum[2]);
    out[11] = -minimum[2] / (maximum[2] - minimum[2]);
    out[15] = 1;
}

bool VolumeCorners(float out[8][3], const float planes[6][4])
{
    bool all;
    UnswappedCorners(out, planes, &all);
    for (int axis = 0; axis < 3; ++axis) {
        std::swap(out[0][axis], out[1][axis]);
        std::swap(out[4][axis], out[5][axis]);
    }
    return all;
}

int32_t CasterVolumePlanes(const float direction[3], const float planes[6][4], float out[kShadowCasterPlanes][4])
{
    int32_t count = 0;
    bool facing[6];
    for (int plane = 0; plane < 6; ++plane) {
        facing[plane] = OcclusionDot3(planes[plane], direction) > 0;
        if (OcclusionDot3(planes[plane], direction) < 0)
            std::memcpy(out[count++], planes[plane], 4 * sizeof(float));
    }
    float corners[8][3];
    bool all;
    UnswappedCorners(corners, planes, &all);
    float centre[3] = {0, 0, 0};
    for (const float* corner : corners)
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] += corner[axis] / 8;
    // An edge runs along one pair of opposite planes (its corner bit varies) between one plane of each other pair.
    for (int along = 0; along < 3; ++along) {
        const int first = (along + 1) % 3, second = (along + 2) % 3;
        for (int sides = 0; sides < 4; ++sides) {
            const int a = 2 * first + (sides & 1), b = 2 * second + (sides >> 1);
            if (facing[a] == facing[b])
                continue;
            // Pair p is picked by corner bit 2 - p.
            const int fixed = ((sides & 1) << (2 - first)) | ((sides >> 1) << (2 - second));
            const float* start = corners[fixed];
            const float* end = corners[fixed | (1 << (2 - along))];
            const float edge[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
            float normal[3];
            OcclusionCross3(normal, edge, direction);
            if (!OcclusionNormalise3(normal))
                continue;
            float k = -OcclusionDot3(normal, start);
            if (OcclusionDot3(normal, centre) + k < 0) {
                for (float& c : normal)
                    c = -c;
                k = -k;
            }
            float* plane = out[count++];
            plane[0] = normal[0], plane[1] = normal[1], plane[2] = normal[2], plane[3] = k;
            const float length = std::sqrt(OcclusionDot3(plane, plane) + k * k);
            if (length != 0 && std::isfinite(length))
                for (int at = 0; at < 4; ++at)
                    plane[at] /= length;
        }
    }
    return count;
}

void LightViewMatrix(float out[16], const float camera[16], const float direction[3])
{
    float x[3] = {camera[8], camera[9], camera[10]};
    OcclusionNormalise3(x);
    const float along = OcclusionDot3(x, direction);
    for (int axis = 0; axis < 3; ++axis)
        x[axis] -= along * direction[axis];
    float y[3];
    if (std::sqrt(OcclusionDot3(x, x)) > 0.001f) {
        OcclusionNormalise3(x);
        OcclusionCross3(y, direction, x);
        OcclusionNormalise3(y);
    } else {
        float basis[16];
        OrthonormalBasis(basis, direction);
        for (int axis = 0; axis < 3; ++axis)
            x[axis] = basis[4 * axis], y[axis] = basis[4 * axis + 1];
    }
    std::memset(out, 0, 16 * sizeof(float));
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = x[axis], out[4 + axis] = y[axis], out[8 + axis] = direction[axis];
    out[15] = 1;
}

void LightSpaceBounds(OcclusionBox& out, const float light[16], const float planes[6][4], const OcclusionBox& scene)
{
    OcclusionBox sceneBox, frustumBox;
    TransformBox(sceneBox, light, scene);
    float corners[8][3];
    VolumeCorners(corners, planes);
    TransformPoints(frustumBox, light, corners, 8);
    for (int axis = 0; axis < 3; ++axis) {
        out.min[axis] = std::max(sceneBox.min[axis], frustumBox.min[axis]);
        out.max[axis] = std::min(sceneBox.max[axis], frustumBox.max[axis]);
    }
}
