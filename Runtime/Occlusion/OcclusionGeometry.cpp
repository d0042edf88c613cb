#include "Runtime/Occlusion/OcclusionGeometry.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
void Sub3(float out[3], const float a[3], const float b[3])
{
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = a[axis] - b[axis];
}

// Signed volume of the tetrahedron (a, b, c, d), times six.
float Volume(const float a[3], const float b[3], const float c[3], const float d[3])
{
    float ab[3], ac[3], ad[3], n[3];
    Sub3(ab, b, a);
    Sub3(ac, c, a);
    Sub3(ad, d, a);
    OcclusionCross3(n, ab, ac);
    return OcclusionDot3(n, ad);
}

// Normalises v in place; false (unchanged) for a zero or non-finite length.
bool Normalise(float v[3])
{
    const float length = std::sqrt(OcclusionDot3(v, v));
    if (!(length > 0) || !std::isfinite(length))
        return false;
    for (int axis = 0; axis < 3; ++axis)
        v[axis] /= length;
    return true;
}

// The 3 x 3 minor of m without row r and column c, signed as a cofactor.
float Cofactor4(const float m[16], int r, int c)
{
    float minor[9];
    int at = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != r && j != c)
                minor[at++] = m[4 * i + j];
    const float value = minor[0] * (minor[4] * minor[8] - minor[5] * minor[7]) -
                        minor[1] * (minor[3] * minor[8] - minor[5] * minor[6]) +
                        minor[2] * (minor[3] * minor[7] - minor[4] * minor[6]);
    return ((r + c) & 1) ? -value : value;
}

// The general value of the quadratic at (s, t).
float Quadratic(float a00, float a01, float a11, float b0, float b1, float c, float s, float t)
{
    return s * (a00 * s + a01 * t + 2 * b0) + t * (a01 * s + a11 * t + 2 * b1) + c;
}

// The least value on an edge parameter u in [0, 1] of a u^2 + 2 b u + c (a > 0).
float EdgeMinimum(float a, float b, float c)
{
    if (b >= 0)
        return c;
    if (-b >= a)
        return a + 2 * b + c;
    return b * (-b / a) + c;
}
} // namespace

bool OcclusionNormalise3(float v[3])
{
    return Normalise(v);
}

float Determinant4(const float m[16])
{
    // Cofactor expansion along the first row with the 2 x 2 minors of rows 2 and 3.
    const float m23_01 = m[8] * m[13] - m[9] * m[12], m23_02 = m[8] * m[14] - m[10] * m[12];
    const float m23_03 = m[8] * m[15] - m[11] * m[12], m23_12 = m[9] * m[14] - m[10] * m[13];
    const float m23_13 = m[9] * m[15] - m[11] * m[13], m23_23 = m[10] * m[15] - m[11] * m[14];
    const float c0 = m[5] * m23_23 - m[6] * m23_13 + m[7] * m23_12;
    const float c1 = m[4] * m23_23 - m[6] * m23_03 + m[7] * m23_02;
    const float c2 = m[4] * m23_13 - m[5] * m23_03 + m[7] * m23_01;
    const float c3 = m[4] * m23_12 - m[5] * m23_02 + m[6] * m23_01;
    return m[0] * c0 - m[1] * c1 + m[2] * c2 - m[3] * c3;
}

void Inverse4(float out[16], const float m[16])
{
    float result[16];
    if (m[12] == 0 && m[13] == 0 && m[14] == 0 && m[15] == 1) {
        const float c[9] = {m[5] * m[10] - m[6] * m[9], m[6] * m[8] - m[4] * m[10], m[4] * m[9] - m[5] * m[8],
                            m[2] * m[9] - m[1] * m[10], m[0] * m[10] - m[2] * m[8], m[1] * m[8] - m[0] * m[9],
                            m[1] * m[6] - m[2] * m[5],  m[2] * m[4] - m[0] * m[6],  m[0] * m[5] - m[1] * m[4]};
        const float det = m[0] * c[0] + m[1] * c[1] + m[2] * c[2];
        const bool divide = det != 1 && det != 0;
        // c holds the cofactors of row i at 3i; the inverse is their transpose over the determinant.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                result[4 * i + j] = divide ? c[3 * j + i] / det : c[3 * j + i];
        for (int i = 0; i < 3; ++i)
            result[4 * i + 3] = -(result[4 * i] * m[3] + result[4 * i + 1] * m[7] + result[4 * i + 2] * m[11]);
        result[12] = result[13] = result[14] = 0;
        result[15] = 1;
    } else {
        const float det = Determinant4(m);
        const bool divide = det != 1 && det != 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const float cofactor = Cofactor4(m, j, i);
                result[4 * i + j] = divide ? cofactor / det : cofactor;
            }
    }
    std::memcpy(out, result, sizeof(result));
}

void Multiply4(float out[16], const float a[16], const float b[16])
{
    float result[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result[4 * i + j] =
                a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    std::memcpy(out, result, sizeof(result));
}

void OrthonormalBasis(float out[16], const float d[3])
{
    std::memset(out, 0, 16 * sizeof(float));
    out[15] = 1;
    float axis[3] = {d[0], d[1], d[2]};
    if (!Normalise(axis)) {
        out[0] = out[5] = out[10] = 1;
        return;
    }
    const float ax = std::fabs(axis[0]), ay = std::fabs(axis[1]), az = std::fabs(axis[2]);
    float first[3];
    if (ax <= ay && ax <= az)
        first[0] = 0, first[1] = -axis[2], first[2] = axis[1];
    else if (ay <= az)
        first[0] = axis[2], first[1] = 0, first[2] = -axis[0];
    else
        first[0] = -axis[1], first[1] = axis[0], first[2] = 0;
    Normalise(first);
    float second[3];
    OcclusionCross3(second, axis, first);
    for (int row = 0; row < 3; ++row) {
        out[4 * row] = first[row];
        out[4 * row + 1] = second[row];
        out[4 * row + 2] = axis[row];
    }
}

void TransformBox(OcclusionBox& out, const float rows[12], const OcclusionBox& box)
{
    const __m128 low = _mm_setr_ps(box.min[0], box.min[1], box.min[2], 0);
    const __m128 high = _mm_setr_ps(box.max[0], box.max[1], box.max[2], 0);
    for (int row = 0; row < 3; ++row) {
        const __m128 r = _mm_setr_ps(rows[4 * row], rows[4 * row + 1], rows[4 * row + 2], 0);
        const __m128 a = _mm_mul_ps(r, low), b = _mm_mul_ps(r, high);
        float lows[4], highs[4];
        _mm_storeu_ps(lows, _mm_min_ps(a, b));
        _mm_storeu_ps(highs, _mm_max_ps(a, b));
        out.min[row] = lows[0] + lows[1] + lows[2] + rows[4 * row + 3];
        out.max[row] = highs[0] + highs[1] + highs[2] + rows[4 * row + 3];
    }
}

void DequantizeBox(OcclusionBox& out, const uint16_t quantized[6], const OcclusionBox& parent)
{
    for (int value = 0; value < 6; ++value) {
        const int axis = value % 3;
        const float t = float(quantized[value]) * (1.0f / 65535.0f);
        (value < 3 ? out.min : out.max)[axis] = (1 - t) * parent.min[axis] + t * parent.max[axis];
    }
}

bool SegmentOverlapsBox(const OcclusionBox& box, const float start[3], const float end[3])
{
    float d[3], h[3], e[3], ah[3];
    for (int axis = 0; axis < 3; ++axis) {
        h[axis] = (end[axis] - start[axis]) * 0.5f;
        e[axis] = (box.max[axis] - box.min[axis]) * 0.5f;
        d[axis] = (start[axis] + h[axis]) - (box.min[axis] + e[axis]);
        ah[axis] = std::fabs(h[axis]);
        if (std::fabs(d[axis]) > ah[axis] + e[axis])
            return false;
    }
    if (std::fabs(d[1] * h[2] - d[2] * h[1]) > e[1] * ah[2] + e[2] * ah[1])
        return false;
    if (std::fabs(d[2] * h[0] - d[0] * h[2]) > e[0] * ah[2] + e[2] * ah[0])
        return false;
    if (std::fabs(d[0] * h[1] - d[1] * h[0]) > e[0] * ah[1] + e[1] * ah[0])
        return false;
    return true;
}

bool SegmentCrossesQuad(const float start[3], const float end[3], const float quad[4][3])
{
    const bool startSide = Volume(quad[0], quad[1], quad[2], start) >= 0;
    const bool endSide = Volume(quad[0], quad[1], quad[2], end) >= 0;
    if (startSide == endSide)
        return false;
    const bool side = Volume(start, end, quad[0], quad[1]) >= 0;
    for (int edge = 1; edge < 4; ++edge)
        if ((Volume(start, end, quad[edge], quad[(edge + 1) % 4]) >= 0) != side)
            return false;
    return true;
}

bool BoxOverlapsQuad(const OcclusionBox& box, const float quad[4][3])
{
    uint32_t shared = 0x3F;
    for (int corner = 0; corner < 4; ++corner) {
        uint32_t code = 0;
        for (int axis = 0; axis < 3; ++axis) {
            code |= quad[corner][axis] > box.max[axis] ? 1u << axis : 0;
            code |= quad[corner][axis] < box.min[axis] ? 8u << axis : 0;
        }
        if (code == 0)
            return true;
        shared &= code;
    }
    if (shared != 0)
        return false;
    for (int edge = 0; edge < 4; ++edge)
        if (SegmentOverlapsBox(box, quad[edge], quad[(edge + 1) % 4]))
            return true;
    float e0[3], e1[3], normal[3], from[3], to[3];
    Sub3(e0, quad[1], quad[0]);
    Sub3(e1, quad[2], quad[0]);
    OcclusionCross3(normal, e0, e1);
    for (int axis = 0; axis < 3; ++axis) {
        from[axis] = normal[axis] >= 0 ? box.min[axis] : box.max[axis];
        to[axis] = normal[axis] >= 0 ? box.max[axis] : box.min[axis];
    }
    return SegmentCrossesQuad(from, to, quad);
}

float PointTriangleDistance2(const float point[3], const float triangle[3][3])
{
    float diff[3], e0[3], e1[3];
    Sub3(diff, triangle[0], point);
    Sub3(e0, triangle[1], triangle[0]);
    Sub3(e1, triangle[2], triangle[0]);
    const float a00 = OcclusionDot3(e0, e0), a01 = OcclusionDot3(e0, e1), a11 = OcclusionDot3(e1, e1);
    const float b0 = OcclusionDot3(diff, e0), b1 = OcclusionDot3(diff, e1), c = OcclusionDot3(diff, diff);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    // Also refuses non-finite corners, so that nothing below divides by a zero edge.
    if (!(det >= 0.0001f))
        return kOcclusionFarDistance2;
    float s = a01 * b1 - a11 * b0, t = a01 * b0 - a00 * b1, distance;
    if (s + t <= det) {
        if (s < 0) {
            if (t < 0 && b0 < 0)
                distance = EdgeMinimum(a00, b0, c);
            else
                distance = EdgeMinimum(a11, b1, c);
        } else if (t < 0) {
            distance = EdgeMinimum(a00, b0, c);
        } else {
            s /= det, t /= det;
            distance = Quadratic(a00, a01, a11, b0, b1, c, s, t);
        }
    } else {
        const float denominator = a00 - 2 * a01 + a11;
        if (s < 0) {
            const float tmp0 = a01 + b0, tmp1 = a11 + b1;
            if (tmp1 > tmp0) {
                const float numerator = tmp1 - tmp0;
                s = numerator >= denominator ? 1 : numerator / denominator;
                distance = Quadratic(a00, a01, a11, b0, b1, c, s, 1 - s);
            } else {
                distance = tmp1 <= 0 ? a11 + 2 * b1 + c : EdgeMinimum(a11, b1, c);
            }
        } else if (t < 0) {
            const float tmp0 = a01 + b1, tmp1 = a00 + b0;
            if (tmp1 > tmp0) {
                const float numerator = tmp1 - tmp0;
                t = numerator >= denominator ? 1 : numerator / denominator;
                distance = Quadratic(a00, a01, a11, b0, b1, c, 1 - t, t);
            } else {
                distance = tmp1 <= 0 ? a00 + 2 * b0 + c : EdgeMinimum(a00, b0, c);
            }
        } else {
            const float numerator = a11 + b1 - a01 - b0;
            if (numerator <= 0) {
                distance = a11 + 2 * b1 + c;
            } else {
                s = numerator >= denominator ? 1 : numerator / denominator;
                distance = Quadratic(a00, a01, a11, b0, b1, c, s, 1 - s);
            }
        }
    }
    return distance < 0 ? 0 : distance;
}

bool RayConeBox(const OcclusionRay& ray, const OcclusionBox& box, float& entry, float& exit)
{
    const __m128 eye = _mm_setr_ps(ray.origin[0], ray.origin[1], ray.origin[2], 0);
    const __m128 direction = _mm_setr_ps(ray.direction[0], ray.direction[1], ray.direction[2], 0);
    const __m128 low = _mm_setr_ps(box.min[0], box.min[1], box.min[2], 0);
    const __m128 high = _mm_setr_ps(box.max[0], box.max[1], box.max[2], 0);
    // The corner farthest along the direction: the maximum where the component is 0 or more.
    const __m128 ahead = _mm_cmpge_ps(direction, _mm_setzero_ps());
    const __m128 far = _mm_or_ps(_mm_and_ps(ahead, high), _mm_andnot_ps(ahead, low));
    float terms[4];
    _mm_storeu_ps(terms, _mm_mul_ps(direction, _mm_sub_ps(far, eye)));
    const float farT = ray.inverseLength2 * (terms[0] + terms[1] + terms[2]);
    const __m128 grow =
        _mm_mul_ps(_mm_setr_ps(ray.spread[0], ray.spread[1], ray.spread[2], 0), _mm_set1_ps(farT > 0 ? farT : 0));
    const __m128 reciprocal = _mm_setr_ps(ray.reciprocal[0], ray.reciprocal[1], ray.reciprocal[2], 0);
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(low, grow), eye), reciprocal);
    const __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(high, grow), eye), reciprocal);
    float entries[4], exits[4];
    _mm_storeu_ps(entries, _mm_min_ps(t1, t2));
    _mm_storeu_ps(exits, _mm_max_ps(t1, t2));
    entry = std::max({entry, entries[0], entries[1], entries[2]});
    exit = std::min({exits[0], exits[1], exits[2]});
    return exit >= entry;
}

void FactorJobGrid(int32_t jobs, int32_t& columns, int32_t& rows)
{
    columns = 1, rows = 1;
    int32_t best = -1;
    for (int32_t i = 1; i <= 4; ++i)
        for (int32_t j = std::max(1, i - 2); j <= i; ++j) {
            const int32_t excess = i * j - jobs;
            if (excess < 0 || (best >= 0 && excess >= best))
                continue;
            columns = i, rows = j, best = excess;
            if (excess == 0)
                return;
        }
}

void SplitRange(int32_t alignment, int32_t parts, int32_t part, int32_t items, int32_t& start, int32_t& count)
{
    start = 0, count = 0;
    if (items <= 0 || parts <= 0 || part < 0 || part >= parts)
        return;
    const int32_t a = alignment > 0 ? alignment : 1;
    const int32_t e = items % a;
    const int32_t f = ((items - e) / parts + a - 1) / a * a;
    const int32_t g = items - e - parts * f;
    if (g < 0) {
        const int32_t last = parts + g / a - 1;
        if (part < last)
            start = part * f, count = f;
        else if (part == last)
            start = last * f, count = items - last * f;
        else
            start = items;
        return;
    }
    if (part < g / a)
        start = part * (f + a), count = f + a;
    else
        start = g + part * f, count = f;
    if (part == parts - 1)
        count += e;
}
