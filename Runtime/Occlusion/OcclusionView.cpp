#include "Runtime/Occlusion/OcclusionView.h"

#include "Runtime/Occlusion/OcclusionGeometry.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void Transpose(float out[16], const float m[16])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * j + i] = m[4 * i + j];
}

// Divides the plane by its normal's length; a normal of no length (a degenerate matrix) is left as it is.
void NormalisePlane(float plane[4])
{
    const float length = std::sqrt(OcclusionDot3(plane, plane));
    if (!(length > 0) || !std::isfinite(length))
        return;
    for (int at = 0; at < 4; ++at)
        plane[at] /= length;
}

// out = a + sign b, four lanes.
void CombineRows(float out[4], const float a[4], const float b[4], float sign)
{
    for (int at = 0; at < 4; ++at)
        out[at] = a[at] + sign * b[at];
}

void SetUnbounded(PreparedView* view)
{
    for (int axis = 0; axis < 3; ++axis)
        view->boundsMin[axis] = -kOcclusionUnbounded, view->boundsMax[axis] = kOcclusionUnbounded;
    view->boundsMin[3] = view->boundsMax[3] = 1;
}

// Test planes, sign masks and the identity index list from the raw planes.
void FinishPlanes(PreparedView* view)
{
    for (int32_t plane = 0; plane < view->planeCount; ++plane) {
        view->planeIndices[plane] = plane;
        for (int at = 0; at < 4; ++at) {
            view->testPlanes[plane][at] = view->rawPlanes[plane][at];
            view->signMasks[plane][at] = view->rawPlanes[plane][at] > 0 ? 0xFFFFFFFFu : 0u;
        }
    }
}

// A plane list as a pointer to its plane numbers and a count clamped to the view's slots.
int32_t ResolveList(const PreparedView* view, const int32_t* list, const int32_t** numbers)
{
    if (!list) {
        *numbers = view->planeIndices;
        return view->planeCount;
    }
    *numbers = list + 1;
    return std::clamp(list[0], 0, int32_t(kOcclusionViewPlanes));
}

// The values of four planes at the corner each plane's sign mask picks from first and second.
__m128 PlaneValues4(const PreparedView* view, const int32_t planes[4], __m128 first, __m128 second)
{
    __m128 products[4];
    for (int lane = 0; lane < 4; ++lane) {
        const int32_t plane = planes[lane];
        const __m128 mask = _mm_load_ps(reinterpret_cast<const float*>(view->signMasks[plane]));
        const __m128 corner = _mm_or_ps(_mm_and_ps(mask, first), _mm_andnot_ps(mask, second));
        products[lane] = _mm_mul_ps(_mm_load_ps(view->testPlanes[plane]), corner);
    }
    _MM_TRANSPOSE4_PS(products[0], products[1], products[2], products[3]);
    return _mm_add_ps(_mm_add_ps(products[0], products[1]), _mm_add_ps(products[2], products[3]));
}

// A box corner with its fourth lane forced to 1.
__m128 LoadCorner(const float corner[4])
{
    alignas(16) float lanes[4] = {corner[0], corner[1], corner[2], 1};
    return _mm_load_ps(lanes);
}

// Up to four valid plane numbers from a list, the last one repeated to fill the group; the group's size.
int32_t TakeGroup(const int32_t* numbers, int32_t count, int32_t& at, int32_t group[4])
{
    int32_t taken = 0;
    while (taken < 4 && at < count) {
        const int32_t plane = numbers[at++];
        if (plane >= 0 && plane < int32_t(kOcclusionViewPlanes))
            group[taken++] = plane;
    }
    for (int32_t lane = taken; lane < 4 && taken > 0; ++lane)
        group[lane] = group[taken - 1];
    return taken;
}

float PlaneAt(const float plane[4], const float point[3])
{
    return plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3];
}

void AddPoint(float minimum[4], float maximum[4], const float point[3])
{
    for (int axis = 0; axis < 3; ++axis) {
        minimum[axis] = std::min(minimum[axis], point[axis]);
        maximum[axis] = std::max(maximum[axis], point[axis]);
    }
}
} // namespace

void InitOcclusionCamera(OcclusionCamera* camera)
{
    std::memset(camera, 0, sizeof(*camera));
    std::memcpy(camera->matrix, kIdentity, sizeof(kIdentity));
}

void SetOcclusionCamera(OcclusionCamera* camera, const float matrix[16], const float eye[3], int32_t depthMode,
                        int32_t rowOrder)
{
    if (rowOrder == 0)
        Transpose(camera->matrix, matrix);
    else
        std::memcpy(camera->matrix, matrix, sizeof(camera->matrix));
    if (depthMode == 1)
        for (int column = 0; column < 4; ++column)
            camera->matrix[8 + column] = (camera->matrix[8 + column] + camera->matrix[12 + column]) * 0.5f;
    std::memcpy(camera->eye, eye, sizeof(camera->eye));
    camera->depthMode = depthMode;
    camera->parametric = 0;
}

void SetOcclusionCameraPlanes(OcclusionCamera* camera, const float* planes, int32_t count)
{
    const int32_t kept = std::clamp(count, 0, int32_t(kOcclusionExtraPlanes));
    if (kept > 0)
        std::memcpy(camera->planes, planes, size_t(kept) * 4 * sizeof(float));
    camera->planeCount = kept;
}

void GetOcclusionCameraMatrix(const OcclusionCamera* camera, float out[16], int32_t rowOrder)
{
    if (rowOrder == 0)
        Transpose(out, camera->matrix);
    else
        std::memcpy(out, camera->matrix, sizeof(camera->matrix));
}

void InitPreparedView(PreparedView* view)
{
    std::memset(view, 0, sizeof(*view));
    std::memcpy(view->matrix, kIdentity, sizeof(kIdentity));
    std::memcpy(view->transposed, kIdentity, sizeof(kIdentity));
    SetUnbounded(view);
}

void OcclusionJobRectangle(int32_t jobIndex, int32_t jobCount, int32_t columnCount, int32_t rect[4])
{
    const int32_t jobs = std::clamp(jobCount, 1, int32_t(kOcclusionMaxJobs));
    const int32_t job = std::clamp(jobIndex, 0, jobs - 1);
    int32_t columns = 1, rows = 1;
    if (columnCount > 0) {
        columns = std::min(jobs, columnCount);
        rows = (jobs + columns - 1) / columns;
    } else {
        FactorJobGrid(jobs, columns, rows);
    }
    // The screen is 4 x 4 units of 16 pixels; the first (4 mod parts) parts take one unit more. Past four parts
    // the later ones get no unit: their jobs have no pixels.
    const auto unit = [](int32_t k, int32_t parts) { return k * (4 / parts) + std::min(k, 4 % parts); };
    const int32_t column = job / rows, row = job % rows;
    const bool widened = job + rows < rows * columns && job + rows >= jobs;
    rect[0] = unit(column, columns) * 16;
    rect[1] = unit(row, rows) * 16;
    rect[2] = unit(std::min(column + (widened ? 2 : 1), columns), columns) * 16;
    rect[3] = unit(row + 1, rows) * 16;
}

void BuildPreparedView(PreparedView* view, const OcclusionCamera* camera, float margin, int32_t jobIndex,
                       int32_t jobCount, int32_t columnCount)
{
    InitPreparedView(view);
    view->jobIndex = jobIndex;
    view->jobCount = jobCount;
    view->columnCount = columnCount;
    view->marginFlag = margin * margin + margin * margin + margin * margin > 0;
    view->margin[0] = view->margin[1] = view->margin[2] = margin;
    view->margin[3] = 0;
    view->depthMode = camera->depthMode;
    std::memcpy(view->eye, camera->eye, sizeof(view->eye));

    const float* m = camera->matrix;
    std::memcpy(view->matrix, m, sizeof(view->matrix));
    Transpose(view->transposed, m);
    view->mirrored = Determinant4(m) < 0;
    const int32_t extra = std::clamp(camera->planeCount, 0, int32_t(kOcclusionExtraPlanes));
    view->planeCount = extra + 6;

    const float* row0 = m;
    const float* row1 = m + 4;
    const float* row2 = m + 8;
    const float* row3 = m + 12;
    std::memcpy(view->rawPlanes[0], row2, 4 * sizeof(float));
    NormalisePlane(view->rawPlanes[0]);
    CombineRows(view->rawPlanes[1], row3, row2, -1);
    view->farValid = OcclusionDot3(view->rawPlanes[1], view->rawPlanes[1]) > 0 &&
                     OcclusionDot3(view->rawPlanes[0], view->rawPlanes[1]) < 0;
    view->orthographic = row3[0] == 0 && row3[1] == 0 && row3[2] == 0;
    std::memcpy(view->eyePlane, view->rawPlanes[0], 3 * sizeof(float));
    view->eyePlane[3] = -OcclusionDot3(view->rawPlanes[0], view->eye);
    for (int32_t plane = 0; plane < extra; ++plane)
        std::memcpy(view->rawPlanes[6 + plane], camera->planes[plane], 4 * sizeof(float));

    OcclusionJobRectangle(jobIndex, jobCount, columnCount, view->jobRect);
    const int32_t* r = view->jobRect;
    if (r[2] > r[0] && r[3] > r[1]) {
        // Rows that make the job's rectangle fill clip space; they serve only the side planes.
        const float s = 64.0f / float(r[2] - r[0]), o = s - 1 - 2 * s * float(r[0]) / 64.0f;
        const float t = 64.0f / float(r[3] - r[1]), p = t - 1 - 2 * t * float(r[1]) / 64.0f;
        float jobRow0[4], jobRow1[4];
        for (int at = 0; at < 4; ++at) {
            jobRow0[at] = s * row0[at] + o * row3[at];
            jobRow1[at] = t * row1[at] + p * row3[at];
        }
        CombineRows(view->rawPlanes[2], row3, jobRow0, -1);
        CombineRows(view->rawPlanes[3], row3, jobRow0, 1);
        CombineRows(view->rawPlanes[4], row3, jobRow1, -1);
        CombineRows(view->rawPlanes[5], row3, jobRow1, 1);
    } else {
        // A job without pixels sees nothing.
        for (int plane = 2; plane < 6; ++plane)
            view->rawPlanes[plane][0] = view->rawPlanes[plane][1] = view->rawPlanes[plane][2] = 0,
            view->rawPlanes[plane][3] = -1;
    }

    if (!view->marginFlag && view->farValid) {
        float minimum[4] = {kOcclusionUnbounded, kOcclusionUnbounded, kOcclusionUnbounded, 1};
        float maximum[4] = {-kOcclusionUnbounded, -kOcclusionUnbounded, -kOcclusionUnbounded, 1};
        bool bounded = true;
        for (int32_t corner = 0; corner < 8 && bounded; ++corner) {
            float point[3];
            bounded = CameraCorner(view, corner, point);
            if (bounded)
                AddPoint(minimum, maximum, point);
        }
        if (bounded) {
            std::memcpy(view->boundsMin, minimum, sizeof(minimum));
            std::memcpy(view->boundsMax, maximum, sizeof(maximum));
        }
    }
    FinishPlanes(view);
}

void PreparedViewFromPlanes(PreparedView* view, const float* planes, int32_t count)
{
    InitPreparedView(view);
    view->planeCount = std::clamp(count, 0, int32_t(kOcclusionViewPlanes));
    if (view->planeCount > 0)
        std::memcpy(view->rawPlanes, planes, size_t(view->planeCount) * 4 * sizeof(float));
    FinishPlanes(view);
}

void CopyPreparedView(PreparedView* to, const PreparedView* from)
{
    if (to != from)
        std::memcpy(to, from, sizeof(*to));
}

void FrustumPlanesFromMatrix(float out[6][4], const float matrix[16], bool* farValid)
{
    const float* row0 = matrix;
    const float* row1 = matrix + 4;
    const float* row2 = matrix + 8;
    const float* row3 = matrix + 12;
    std::memcpy(out[0], row2, 4 * sizeof(float));
    CombineRows(out[1], row3, row2, -1);
    CombineRows(out[2], row3, row0, -1);
    CombineRows(out[3], row3, row0, 1);
    CombineRows(out[4], row3, row1, -1);
    CombineRows(out[5], row3, row1, 1);
    if (farValid)
        *farValid = OcclusionDot3(out[1], out[1]) > 0 && OcclusionDot3(out[0], out[1]) < 0;
    for (int plane = 0; plane < 6; ++plane)
        NormalisePlane(out[plane]);
}

bool PlanesCorner(const float p1[4], const float p2[4], const float p3[4], float out[3])
{
    float c23[3], c31[3], c12[3];
    OcclusionCross3(c23, p2, p3);
    OcclusionCross3(c31, p3, p1);
    OcclusionCross3(c12, p1, p2);
    const float denominator = OcclusionDot3(p1, c23);
    if (denominator == 0 || !std::isfinite(denominator))
        return false;
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = -(p1[3] * c23[axis] + p2[3] * c31[axis] + p3[3] * c12[axis]) / denominator;
    return true;
}

bool CameraCorner(const PreparedView* view, int32_t corner, float out[3])
{
    return PlanesCorner(view->rawPlanes[(corner & 4) ? 1 : 0], view->rawPlanes[2 + ((corner >> 1) & 1)],
                        view->rawPlanes[4 + (corner & 1)], out);
}

bool NearRectangle(const PreparedView* view, float out[4][3])
{
    const int32_t order[4] = {0, 1, 3, 2};
    for (int at = 0; at < 4; ++at)
        if (!CameraCorner(view, order[at], out[at]))
            return false;
    return true;
}

bool PlanesCrossedByBox(const PreparedView* view, const float first[4], const float second[4], int32_t* out,
                        const int32_t* list)
{
    const int32_t* numbers = nullptr;
    const int32_t count = ResolveList(view, list, &numbers);
    const __m128 a = LoadCorner(first), b = LoadCorner(second);
    int32_t written = 0, at = 0, group[4];
    while (const int32_t taken = TakeGroup(numbers, count, at, group)) {
        alignas(16) float values[4];
        _mm_store_ps(values, PlaneValues4(view, group, a, b));
        for (int32_t lane = 0; lane < taken; ++lane)
            if (values[lane] <= 0)
                out[1 + written++] = group[lane];
    }
    out[0] = written;
    return written > 0;
}

bool BoxPassesPlanes(const PreparedView* view, const float first[4], const float second[4], const int32_t* list)
{
    const int32_t* numbers = nullptr;
    const int32_t count = ResolveList(view, list, &numbers);
    const __m128 a = LoadCorner(first), b = LoadCorner(second);
    int32_t at = 0, group[4];
    while (TakeGroup(numbers, count, at, group))
        if (_mm_movemask_ps(_mm_cmplt_ps(PlaneValues4(view, group, a, b), _mm_setzero_ps())))
            return false;
    return true;
}

bool BoxInView(const PreparedView* view, const float minimum[4], const float maximum[4])
{
    for (int axis = 0; axis < 3; ++axis)
        if (maximum[axis] < view->boundsMin[axis] || minimum[axis] > view->boundsMax[axis])
            return false;
    return BoxPassesPlanes(view, maximum, minimum, nullptr);
}

void ClipBoxToView(const PreparedView* view, const float minimum[4], const float maximum[4], const int32_t* list,
                   float outMinimum[4], float outMaximum[4])
{
    for (int axis = 0; axis < 3; ++axis)
        outMinimum[axis] = kOcclusionUnbounded, outMaximum[axis] = -kOcclusionUnbounded;
    outMinimum[3] = outMaximum[3] = 1;
    float low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::max(minimum[axis], view->boundsMin[axis]);
        high[axis] = std::min(maximum[axis], view->boundsMax[axis]);
        if (!(low[axis] <= high[axis]))
            return; // outside the volume's bounds
    }
    const int32_t* numbers = nullptr;
    const int32_t listed = ResolveList(view, list, &numbers);
    int32_t planes[kOcclusionViewPlanes], count = 0;
    for (int32_t at = 0; at < listed; ++at)
        if (numbers[at] >= 0 && numbers[at] < int32_t(kOcclusionViewPlanes))
            planes[count++] = numbers[at];

    float corners[8][3], values[8][kOcclusionViewPlanes];
    bool inside[8];
    for (int corner = 0; corner < 8; ++corner) {
        for (int axis = 0; axis < 3; ++axis)
            corners[corner][axis] = ((corner >> axis) & 1) ? high[axis] : low[axis];
        inside[corner] = true;
        for (int32_t at = 0; at < count; ++at) {
            values[corner][at] = PlaneAt(view->testPlanes[planes[at]], corners[corner]);
            inside[corner] = inside[corner] && values[corner][at] >= 0;
        }
    }
    for (int corner = 0; corner < 8; ++corner) {
        if (inside[corner]) {
            AddPoint(outMinimum, outMaximum, corners[corner]);
            continue;
        }
        for (int edge = 1; edge < 8; edge <<= 1) {
            const int other = corner ^ edge;
            float fraction = 1;
            for (int32_t at = 0; at < count; ++at) {
                const float a = values[other][at], w = values[corner][at];
                if (!(a > 0 && w <= 0))
                    continue;
                const float span = a - w;
                const float v = span == 0 ? 1.0f : a * _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(span)));
                fraction = std::min(fraction, v);
            }
            if (fraction < 1) {
                float point[3];
                for (int axis = 0; axis < 3; ++axis)
                    point[axis] = corners[other][axis] + fraction * (corners[corner][axis] - corners[other][axis]);
                AddPoint(outMinimum, outMaximum, point);
            }
        }
    }
}
