#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"

#include <cmath>

namespace math {
namespace {

// Lane n of every lane.
template <int N> float4 Splat(const float4& a)
{
    return float4(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(N, N, N, N)));
}

// The sign rows A and B of each rotation order: q = cY · L ⊙ A + sY · B ⊙ L'.
struct EulerSigns
{
    float a[4];
    float b[4];
};
constexpr EulerSigns kEulerSigns[kRotationOrderCount] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

// m · v for the 3×3 matrix with the given columns; w comes out 0 when the columns carry 0 in w.
float4 Mul3(const float4& c0, const float4& c1, const float4& c2, const float4& v)
{
    return c0 * Splat<0>(v) + c1 * Splat<1>(v) + c2 * Splat<2>(v);
}

// floor per lane; lanes of 2^23 and more in magnitude are whole already (and beyond the integer conversion).
float4 FloorLanes(const float4& x)
{
    const float4 n = nearest(x);
    const float4 below = n - select(float4(0.0f), float4(1.0f), cmpgt(n, x));
    return select(x, below, cmplt(abs(x), float4(8388608.0f)));
}

} // namespace

float4 HalfTurnAcross(const float4& v)
{
    const float ax = std::fabs(v.x()), ay = std::fabs(v.y()), az = std::fabs(v.z());
    float4 shortest(0.0f, 0.0f, 1.0f, 0.0f);
    if (ax <= ay && ax <= az)
        shortest = float4(1.0f, 0.0f, 0.0f, 0.0f);
    else if (ay <= az)
        shortest = float4(0.0f, 1.0f, 0.0f, 0.0f);
    const float4 across = cross(float4(v.x(), v.y(), v.z(), 0.0f), shortest);
    return normalize(across);
}

float4 QuatFromFrame(const float4& X, const float4& Y, const float4& Z)
{
    const float m00 = X.x(), m10 = X.y(), m20 = X.z();
    const float m01 = Y.x(), m11 = Y.y(), m21 = Y.z();
    const float m02 = Z.x(), m12 = Z.y(), m22 = Z.z();
    float4 r;
    if (m00 >= 0.0f) {
        if (m11 + m22 >= 0.0f)
            r = float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
        else
            r = float4(1.0f + m00 - m11 - m22, m10 + m01, m02 + m20, m21 - m12);
    } else {
        if (m11 - m22 >= 0.0f)
            r = float4(m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12, m02 - m20);
        else
            r = float4(m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01);
    }
    return normalize(r);
}

float4 QuatFromEuler(const float4& e, RotationOrder order)
{
    // The order may come from stored curves; one outside the table must not index past it.
    if (order < 0 || order >= kRotationOrderCount)
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    const EulerSigns& signs = kEulerSigns[order];
    float4 c = PolyHalfCos(e);
    float4 s = PolyHalfSin(e);
    // c = (cX, cY, cZ, ·), s = (sX, sY, sZ, ·).
    float4 xxxx_sc = float4(_mm_shuffle_ps(s.v, c.v, _MM_SHUFFLE(0, 0, 0, 0)));                   // (sX, sX, cX, cX)
    float4 zzzz_cs = float4(_mm_shuffle_ps(c.v, s.v, _MM_SHUFFLE(2, 2, 2, 2)));                   // (cZ, cZ, sZ, sZ)
    float4 l = xxxx_sc * float4(_mm_shuffle_ps(zzzz_cs.v, zzzz_cs.v, _MM_SHUFFLE(0, 2, 2, 0)));   // sXcZ sXsZ cXsZ cXcZ
    float4 cxsx = float4(_mm_shuffle_ps(c.v, s.v, _MM_SHUFFLE(0, 0, 0, 0)));                      // (cX, cX, sX, sX)
    float4 lPrime = cxsx * float4(_mm_shuffle_ps(zzzz_cs.v, zzzz_cs.v, _MM_SHUFFLE(2, 0, 0, 2))); // cXsZ cXcZ sXcZ sXsZ
    float4 a(signs.a[0], signs.a[1], signs.a[2], signs.a[3]);
    float4 b(signs.b[0], signs.b[1], signs.b[2], signs.b[3]);
    return Splat<1>(c) * l * a + Splat<1>(s) * b * lPrime;
}

AffineMatrix AffineProduct(const AffineMatrix& a, const AffineMatrix& b)
{
    AffineMatrix r;
    r.col0 = Mul3(a.col0, a.col1, a.col2, b.col0);
    r.col1 = Mul3(a.col0, a.col1, a.col2, b.col1);
    r.col2 = Mul3(a.col0, a.col1, a.col2, b.col2);
    r.col3 = a.col3 + Mul3(a.col0, a.col1, a.col2, b.col3);
    return r;
}

AffineMatrix AffineRelative(const AffineMatrix& a, const AffineMatrix& b)
{
    // The rows of the inverse are the cross products of the columns over the determinant.
    float4 r0 = cross(a.col1, a.col2);
    float4 r1 = cross(a.col2, a.col0);
    float4 r2 = cross(a.col0, a.col1);
    float det = dot(a.col0, r0).x();
    float4 n0(1.0f, 0.0f, 0.0f, 0.0f), n1(0.0f, 1.0f, 0.0f, 0.0f), n2(0.0f, 0.0f, 1.0f, 0.0f);
    if (std::fabs(det) >= 0.000001f) {
        float4 inv(1.0f / det);
        __m128 c0 = (r0 * inv).v, c1 = (r1 * inv).v, c2 = (r2 * inv).v, c3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        n0 = float4(c0), n1 = float4(c1), n2 = float4(c2);
    }
    AffineMatrix r;
    r.col0 = Mul3(n0, n1, n2, b.col0);
    r.col1 = Mul3(n0, n1, n2, b.col1);
    r.col2 = Mul3(n0, n1, n2, b.col2);
    r.col3 = Mul3(n0, n1, n2, b.col3 - a.col3);
    return r;
}

float4 TanHalfAngle(const float4& a)
{
    const float4 pi(3.14159265f), turn(6.2831855f);
    // The magnitude is wrapped, then takes the angle's sign: -3π/2 becomes π/2.
    float4 wrapped = abs(a) + pi;
    wrapped = wrapped - FloorLanes(wrapped / turn) * turn - pi;
    const float4 half = clamp(xorsign(wrapped, a) * float4(0.5f), float4(-1.5707954f), float4(1.5707954f));
    const float4 turns = half * float4(0.15915494f);
    return TurnPolynomial(turns) / TurnPolynomial(float4(0.25f) - abs(turns));
}

float4 TwiceArcTangent(const float4& t)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, t.v);
    for (int lane = 0; lane < 3; ++lane)
        lanes[lane] = static_cast<float>(2.0 * std::atan(static_cast<double>(lanes[lane])));
    lanes[3] = 0.0f;
    return float4(_mm_load_ps(lanes));
}

float4 PolyPow(const float4& x, const float4& y)
{
    // log2: x = 2^k · (1 + f), f from the mantissa with the exponent of 1.0.
    __m128i bits = _mm_castps_si128(x.v);
    __m128i exponent = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff));
    float4 k(_mm_cvtepi32_ps(_mm_sub_epi32(exponent, _mm_set1_epi32(127))));
    __m128i mantissa = _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000));
    float4 f = float4(_mm_castsi128_ps(mantissa)) - float4(1.0f);
    float4 log2 = k + float4(1.4379071f) * f + (float4(0.19438113f) * f - float4(0.6322882f)) * f * f;
    float4 v = max(y * log2, float4(-127.0f));

    // exp2: i = floor(v) from the nearest integer, g the fraction; 2^i placed in the exponent bits.
    __m128i rounded = _mm_cvtps_epi32(v.v);
    __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(rounded), v.v));
    __m128i i = _mm_add_epi32(rounded, above); // a set mask is −1
    float4 g = v - float4(_mm_cvtepi32_ps(i));
    float4 pow2i(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(i, _mm_set1_epi32(127)), 23)));
    return (float4(1.0f) + float4(0.6822701f) * g + float4(0.31772992f) * g * g) * pow2i;
}

} // namespace math
