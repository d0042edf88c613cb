#include "Runtime/Occlusion/OcclusionBoundsQueries.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

namespace {
void GrowBox(const PreparedView& view, const float minimum[3], const float maximum[3], float low[4], float high[4])
{
    for (int axis = 0; axis < 3; ++axis)
        low[axis] = minimum[axis] - view.margin[axis], high[axis] = maximum[axis] + view.margin[axis];
    low[3] = high[3] = 1;
}

// ProjectBox with its common case (every corner in front of the eye) in line.
bool ProjectInLine(const PreparedView& view, const float low[4], const float high[4], int32_t rect[4], float* area)
{
    float extent[4] = {1, 1, -1, -1};
    if (!OcclusionCornerExtent(view.matrix, low, high, extent))
        return ProjectBox(&view, low, high, rect, area);
    OcclusionExtentToRect(extent, rect, area);
    return true;
}

void IntersectRect(int32_t rect[4], const int32_t limit[4])
{
    rect[0] = std::max(rect[0], limit[0]), rect[1] = std::max(rect[1], limit[1]);
    rect[2] = std::min(rect[2], limit[2]), rect[3] = std::min(rect[3], limit[3]);
}

// Walks the 4 x 4 blocks the rectangle touches: per block the comparison bits of its 16 pixels (bit 4 row +
// column), masked to the pixels inside the rectangle; true as soon as one is set.
template <class Compare> bool ScanPage(const float* page, const int32_t rect[4], float depth, Compare compare)
{
    const int32_t x0 = std::max(rect[0], 0), y0 = std::max(rect[1], 0);
    const int32_t x1 = std::min(rect[2], 64), y1 = std::min(rect[3], 64);
    if (!page || x0 >= x1 || y0 >= y1)
        return false;
    const __m128 d = _mm_set1_ps(depth);
    for (int32_t by = y0 / 4; by <= (y1 - 1) / 4; ++by) {
        const int32_t r0 = std::max(y0, 4 * by) - 4 * by, r1 = std::min(y1, 4 * by + 4) - 4 * by;
        const uint32_t rows = ((1u << (4 * r1)) - 1) & ~((1u << (4 * r0)) - 1);
        for (int32_t bx = x0 / 4; bx <= (x1 - 1) / 4; ++bx) {
            const int32_t c0 = std::max(x0, 4 * bx) - 4 * bx, c1 = std::min(x1, 4 * bx + 4) - 4 * bx;
            const uint32_t columns = (((1u << c1) - 1) & ~((1u << c0) - 1)) * 0x1111u;
            const float* block = page + 16 * (16 * by + bx);
            const uint32_t bits = uint32_t(compare(_mm_loadu_ps(block), d)) |
                                  uint32_t(compare(_mm_loadu_ps(block + 4), d)) << 4 |
                                  uint32_t(compare(_mm_loadu_ps(block + 8), d)) << 8 |
                                  uint32_t(compare(_mm_loadu_ps(block + 12), d)) << 12;
            if (bits & rows & columns)
                return true;
        }
    }
    return false;
}

// Both plane tests over every plane of the view in one pass, four planes a step, from the box's centre and half
// size: a plane's value at the box's positive corner is n . c + d + |n| . h, at its negative corner n . c + d -
// |n| . h. -1 when the box lies wholly outside a plane, else the number of planes it crosses (listed in crossed).
int32_t BoxPlaneSides(const PreparedView* view, const float minimum[4], const float maximum[4], int32_t* crossed)
{
    const int32_t count = std::clamp(view->planeCount, 0, int32_t(kOcclusionViewPlanes));
    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    const __m128 cx = _mm_set1_ps((minimum[0] + maximum[0]) * 0.5f), hx = _mm_set1_ps((maximum[0] - minimum[0]) * 0.5f);
    const __m128 cy = _mm_set1_ps((minimum[1] + maximum[1]) * 0.5f), hy = _mm_set1_ps((maximum[1] - minimum[1]) * 0.5f);
    const __m128 cz = _mm_set1_ps((minimum[2] + maximum[2]) * 0.5f), hz = _mm_set1_ps((maximum[2] - minimum[2]) * 0.5f);
    int32_t written = 0;
    for (int32_t at = 0; at < count; at += 4) {
        const int32_t last = count - 1;
        const int32_t p0 = view->planeIndices[at], p1 = view->planeIndices[std::min(at + 1, last)];
        const int32_t p2 = view->planeIndices[std::min(at + 2, last)], p3 = view->planeIndices[std::min(at + 3, last)];
        __m128 a = _mm_load_ps(view->testPlanes[p0]), b = _mm_load_ps(view->testPlanes[p1]);
        __m128 c = _mm_load_ps(view->testPlanes[p2]), d = _mm_load_ps(view->testPlanes[p3]);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        const __m128 centre =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, cx), _mm_mul_ps(b, cy)), _mm_mul_ps(c, cz)), d);
        const __m128 reach =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(sign, a), hx), _mm_mul_ps(_mm_andnot_ps(sign, b), hy)),
                       _mm_mul_ps(_mm_andnot_ps(sign, c), hz));
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(centre, reach), zero)))
            return -1;
        const int32_t near = _mm_movemask_ps(_mm_cmple_ps(_mm_sub_ps(centre, reach), zero));
        if (near) {
            const int32_t group[4] = {p0, p1, p2, p3};
            for (int32_t lane = 0; lane < 4 && at + lane < count; ++lane)
                if (near & (1 << lane))
                    crossed[1 + written++] = group[lane];
        }
    }
    crossed[0] = written;
    return written;
}

} // namespace

bool VisibleDepthBuffer::AnyPixelReaches(const int32_t rect[4], float depth) const
{
    return ScanPage(page, rect, depth, [](__m128 v, __m128 d) { return _mm_movemask_ps(_mm_cmpge_ps(v, d)); });
}

bool VisibleDepthBuffer::AllPixelsReach(const int32_t rect[4], float depth) const
{
    const int32_t x0 = std::max(rect[0], 0), y0 = std::max(rect[1], 0);
    if (!page || x0 >= std::min(rect[2], 64) || y0 >= std::min(rect[3], 64))
        return false;
    // A value below the depth (or not comparable with it) ends the scan.
    return !ScanPage(page, rect, depth, [](__m128 v, __m128 d) { return _mm_movemask_ps(_mm_cmpnge_ps(v, d)); });
}

bool VisibleDepthBuffer::TestBox(const float minimum[3], const float maximum[3], float* area) const
{
    float local = 0;
    float* fraction = area ? area : &local;
    *fraction = 0;
    float low[4], high[4];
    GrowBox(camera, minimum, maximum, low, high);
    int32_t crossed[1 + kOcclusionViewPlanes];
    const int32_t sides = BoxPlaneSides(&camera, low, high, crossed);
    if (sides < 0)
        return false;
    if (sides > 0) {
        float clippedLow[4], clippedHigh[4];
        ClipBoxToView(&camera, low, high, crossed, clippedLow, clippedHigh);
        // No part of the box was found inside the volume.
        if (clippedLow[0] > clippedHigh[0] || clippedLow[1] > clippedHigh[1] || clippedLow[2] > clippedHigh[2])
            return false;
        std::memcpy(low, clippedLow, sizeof(low));
        std::memcpy(high, clippedHigh, sizeof(high));
    }
    int32_t rect[4];
    float projected = 0;
    if (!page) {
        if (ProjectInLine(camera, low, high, rect, &projected))
            *fraction = projected;
        return true;
    }
    const float nearest = BoxCornerDepth(&camera, low, high, false);
    if (!(nearest > 0)) {
        *fraction = 1;
        return true;
    }
    if (!ProjectInLine(camera, low, high, rect, &projected))
        return false;
    *fraction = projected;
    IntersectRect(rect, camera.jobRect);
    return AnyPixelReaches(rect, std::min(nearest, 1.0f));
}

bool VisibleDepthBuffer::TestBoxFully(const float minimum[3], const float maximum[3]) const
{
    float low[4], high[4];
    GrowBox(camera, minimum, maximum, low, high);
    int32_t crossed[1 + kOcclusionViewPlanes];
    if (BoxPlaneSides(&camera, low, high, crossed) != 0)
        return false;
    if (!page)
        return true;
    const float farthest = std::clamp(BoxCornerDepth(&camera, low, high, true), 0.0f, 1.0f);
    int32_t rect[4];
    float area = 0;
    if (!ProjectInLine(camera, low, high, rect, &area))
        return false;
    IntersectRect(rect, camera.jobRect);
    return AllPixelsReach(rect, farthest);
}

int32_t TestBoxVisibility(const VisibleDepthBuffer* buffer, const float minimum[3], const float maximum[3],
                          int32_t mode, float* area)
{
    const bool fully = (mode & kBoxTestFully) != 0;
    if (!buffer || !buffer->valid)
        return fully ? 3 : 1;
    if (!buffer->TestBox(minimum, maximum, area))
        return 0;
    return fully && buffer->TestBoxFully(minimum, maximum) ? 3 : 1;
}
