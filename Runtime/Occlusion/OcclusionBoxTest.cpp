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

void IntersectRect(int32_t rect[4], const int32_t limit[4])
{
    rect[0] = std::max(rect[0], limit[0]), rect[1] = std::max(rect[1], limit[1]);
    rect[2] = std::min(rect[2], limit[2]), rect[3] = std::min(rect[3], limit[3]);
}

// Walks the 4 x 4 blocks the rectangle touches, four pixels (one block row) at a time; found(mask) sees the
// comparison bits of the pixels inside the rectangle and answers whether the scan is over.
template <class Compare> bool ScanPage(const float* page, const int32_t rect[4], float depth, Compare compare)
{
    const int32_t x0 = std::max(rect[0], 0), y0 = std::max(rect[1], 0);
    const int32_t x1 = std::min(rect[2], 64), y1 = std::min(rect[3], 64);
    if (!page || x0 >= x1 || y0 >= y1)
        return false;
    const __m128 d = _mm_set1_ps(depth);
    for (int32_t by = y0 / 4; by <= (y1 - 1) / 4; ++by) {
        const int32_t r0 = std::max(y0, 4 * by) - 4 * by, r1 = std::min(y1, 4 * by + 4) - 4 * by;
        for (int32_t bx = x0 / 4; bx <= (x1 - 1) / 4; ++bx) {
            const int32_t c0 = std::max(x0, 4 * bx) - 4 * bx, c1 = std::min(x1, 4 * bx + 4) - 4 * bx;
            const int columns = ((1 << c1) - 1) & ~((1 << c0) - 1);
            const float* block = page + 16 * (16 * by + bx);
            for (int32_t row = r0; row < r1; ++row)
                if (compare(_mm_loadu_ps(block + 4 * row), d) & columns)
                    return true;
        }
    }
    return false;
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
        if (ProjectBox(&camera, low, high, rect, &projected))
            *fraction = projected;
        return true;
    }
    const float nearest = BoxCornerDepth(&camera, low, high, false);
    if (!(nearest > 0)) {
        *fraction = 1;
        return true;
    }
    if (!ProjectBox(&camera, low, high, rect, &projected))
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
    if (!ProjectBox(&camera, low, high, rect, &area))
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
