#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

// The four-lane single-precision value every animation computation works on: positions, scales, quaternions and
// matrix columns. Arithmetic is lane by lane unless a function says otherwise.
namespace math {

struct alignas(16) float4
{
    __m128 v;

    float4() : v(_mm_setzero_ps()) {}
    explicit float4(__m128 m) : v(m) {}
    float4(float x, float y, float z, float w) : v(_mm_setr_ps(x, y, z, w)) {}
    // The same value in every lane.
    explicit float4(float s) : v(_mm_set1_ps(s)) {}

    float x() const { return _mm_cvtss_f32(v); }
    float y() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
    float z() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))); }
    float w() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }
    float operator[](int lane) const
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, v);
        return lanes[lane & 3];
    }
};
static_assert(sizeof(float4) == 16 && alignof(float4) == 16, "a float4 is one SSE register");

inline float4 operator+(const float4& a, const float4& b)
{
    return float4(_mm_add_ps(a.v, b.v));
}
inline float4 operator-(const float4& a, const float4& b)
{
    return float4(_mm_sub_ps(a.v, b.v));
}
inline float4 operator*(const float4& a, const float4& b)
{
    return float4(_mm_mul_ps(a.v, b.v));
}
// The undefined-behaviour checker sees only scalar divisions: where it is asked to trap on a float division by
// zero (ORBEL_CHECK_FLOAT4_DIVISION), each lane divides on its own, with the same correctly rounded result.
inline float4 operator/(const float4& a, const float4& b)
{
#if defined(ORBEL_CHECK_FLOAT4_DIVISION)
    alignas(16) float x[4], y[4];
    _mm_store_ps(x, a.v);
    _mm_store_ps(y, b.v);
    return float4(x[0] / y[0], x[1] / y[1], x[2] / y[2], x[3] / y[3]);
#else
    return float4(_mm_div_ps(a.v, b.v));
#endif
}
inline float4 operator*(const float4& a, float s)
{
    return a * float4(s);
}
inline float4 operator*(float s, const float4& a)
{
    return float4(s) * a;
}
// Negation flips the sign bit, so a zero lane becomes negative zero.
inline float4 operator-(const float4& a)
{
    return float4(_mm_xor_ps(a.v, _mm_set1_ps(-0.0f)));
}
inline float4& operator+=(float4& a, const float4& b)
{
    return a = a + b;
}
inline float4& operator-=(float4& a, const float4& b)
{
    return a = a - b;
}
inline float4& operator*=(float4& a, const float4& b)
{
    return a = a * b;
}

// Lane masks: all bits set where the comparison holds.
inline float4 cmplt(const float4& a, const float4& b)
{
    return float4(_mm_cmplt_ps(a.v, b.v));
}
inline float4 cmpge(const float4& a, const float4& b)
{
    return float4(_mm_cmpge_ps(a.v, b.v));
}
inline float4 cmpgt(const float4& a, const float4& b)
{
    return float4(_mm_cmpgt_ps(a.v, b.v));
}
// Negative and positive zero compare equal.
inline float4 cmpeq(const float4& a, const float4& b)
{
    return float4(_mm_cmpeq_ps(a.v, b.v));
}
// Lanes of b where the mask is set, of a elsewhere.
inline float4 select(const float4& a, const float4& b, const float4& mask)
{
    return float4(_mm_or_ps(_mm_andnot_ps(mask.v, a.v), _mm_and_ps(mask.v, b.v)));
}

inline float4 abs(const float4& a)
{
    return float4(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v));
}
inline float4 signbits(const float4& a)
{
    return float4(_mm_and_ps(_mm_set1_ps(-0.0f), a.v));
}
// a with the sign bits of s exclusive-or'ed in.
inline float4 xorsign(const float4& a, const float4& s)
{
    return float4(_mm_xor_ps(a.v, signbits(s).v));
}
inline float4 min(const float4& a, const float4& b)
{
    return float4(_mm_min_ps(a.v, b.v));
}
inline float4 max(const float4& a, const float4& b)
{
    return float4(_mm_max_ps(a.v, b.v));
}
inline float4 clamp(const float4& a, const float4& lo, const float4& hi)
{
    return min(max(a, lo), hi);
}
inline float4 sqrt(const float4& a)
{
    return float4(_mm_sqrt_ps(a.v));
}

// The four-lane dot product, in every lane.
inline float4 dot(const float4& a, const float4& b)
{
    __m128 p = _mm_mul_ps(a.v, b.v);
    __m128 s = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    return float4(_mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 0, 3, 2))));
}
// The length over all four lanes, in every lane: callers pass vectors with 0 in w.
inline float4 length(const float4& a)
{
    return sqrt(dot(a, a));
}
// The cross product of the first three lanes; the fourth lane is 0 when both inputs have a finite w.
inline float4 cross(const float4& a, const float4& b)
{
    __m128 a1 = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 b1 = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 c = _mm_sub_ps(_mm_mul_ps(a.v, b1), _mm_mul_ps(a1, b.v));
    return float4(_mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1)));
}

// Lanes rounded to the nearest integer, halves to even (the default rounding mode).
inline float4 nearest(const float4& a)
{
    return float4(_mm_cvtepi32_ps(_mm_cvtps_epi32(a.v)));
}

// Quaternion normalisation: the reciprocal square root of q·q, scaled by 0.99999982 and capped at the largest
// finite float, refined once with 3.0000002. Both factors are behaviour: stored data was built with them, so the
// result differs from an exact normalisation in the last bits. The estimate is computed exactly (1 / sqrt) rather
// than with the processor's estimate instruction, whose bits differ between makers.
// The factor that normalises a quaternion of squared length d, lane by lane. Lanes that are not positive get the
// factor of 1 rather than a division by zero; the callers give those quaternions back as zero.
inline float4 NormalizingFactor(const float4& d)
{
    const float4 positive = select(float4(1.0f), d, cmpgt(d, float4(0.0f)));
    float4 r = min(float4(1.0f) / sqrt(positive) * float4(0.99999982f), float4(FLT_MAX));
    return r * (float4(3.0000002f) - positive * r * r) * float4(0.5f);
}

inline float4 normalize(const float4& q)
{
    float4 d = dot(q, q);
    // A zero quaternion (an empty accumulation, all-zero stored rotation curves) stays zero.
    return select(float4(0.0f), q * NormalizingFactor(d), cmpgt(d, float4(0.0f)));
}

// normalize on up to four quaternions at once (count of them): their squared lengths share the lanes of one
// square root and one division, so each comes out bit for bit as normalize gives it.
inline void normalize4(float4* const* q, uint32_t count)
{
    if (count == 0)
        return;
    float4 spare(1.0f); // stands in for the missing ones
    float4* p[4];
    for (uint32_t k = 0; k < 4; ++k)
        p[k] = k < count ? q[k] : &spare;
    const __m128 d = _mm_movelh_ps(_mm_unpacklo_ps(dot(*p[0], *p[0]).v, dot(*p[1], *p[1]).v),
                                   _mm_unpacklo_ps(dot(*p[2], *p[2]).v, dot(*p[3], *p[3]).v));
    const __m128 factor = NormalizingFactor(float4(d)).v;
    const __m128 positive = _mm_cmpgt_ps(d, _mm_setzero_ps());
    *p[0] = select(float4(0.0f), *p[0] * float4(_mm_shuffle_ps(factor, factor, 0x00)),
                   float4(_mm_shuffle_ps(positive, positive, 0x00)));
    *p[1] = select(float4(0.0f), *p[1] * float4(_mm_shuffle_ps(factor, factor, 0x55)),
                   float4(_mm_shuffle_ps(positive, positive, 0x55)));
    *p[2] = select(float4(0.0f), *p[2] * float4(_mm_shuffle_ps(factor, factor, 0xAA)),
                   float4(_mm_shuffle_ps(positive, positive, 0xAA)));
    *p[3] = select(float4(0.0f), *p[3] * float4(_mm_shuffle_ps(factor, factor, 0xFF)),
                   float4(_mm_shuffle_ps(positive, positive, 0xFF)));
}

} // namespace math
