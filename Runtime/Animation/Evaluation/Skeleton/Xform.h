#pragma once

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Math/float4Transfer.h"

#include <cstddef>

namespace animation {
// Translation, rotation quaternion and scale; the fourth lanes of t and s are carried along.
struct xform
{
    static const char* GetTypeString() { return "xform"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }

    math::float4 t{0.0f, 0.0f, 0.0f, 0.0f};
    math::float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    math::float4 s{1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(xform) == 48 && alignof(xform) == 16, "stored blobs keep the xform layout");
static_assert(offsetof(xform, q) == 16 && offsetof(xform, s) == 32, "stored blobs keep the xform layout");

// Whether a transform's scale has a zero in x, y or z: the inverse products would divide by it.
inline bool HasZeroScale(const xform& x)
{
    return (_mm_movemask_ps(math::cmpeq(x.s, math::float4(0.0f)).v) & 7) != 0;
}

// What the inverse products divide by: the scale with its zero lanes taken as 1. A scale of 0 (a node collapsed to
// nothing, or a fourth lane carried along as 0) has no inverse; those lanes of what is divided stay as they are
// rather than becoming infinite.
inline math::float4 ScaleDivisor(const math::float4& s)
{
    return math::select(s, math::float4(1.0f), math::cmpeq(s, math::float4(0.0f)));
}

// rotate(q, v) for a unit quaternion q; the fourth lane of v is carried through unchanged.
inline math::float4 QuatMulVec(const math::float4& q, const math::float4& v)
{
    const math::float4 w(_mm_shuffle_ps(q.v, q.v, _MM_SHUFFLE(3, 3, 3, 3)));
    const math::float4 twice = math::cross(q, v) * math::float4(2.0f);
    return v + w * twice + math::cross(q, twice);
}

// The products of transforms; a's inverse is applied by the InvMul forms (dividing by ScaleDivisor of a's scale).
// b is applied first in xformMul.
inline xform xformMul(const xform& a, const xform& b)
{
    xform result;
    result.t = a.t + QuatMulVec(a.q, a.s * b.t);
    result.q = math::normalize(math::QuatProduct(a.q, b.q));
    result.s = a.s * b.s;
    return result;
}

inline xform xformInvMul(const xform& a, const xform& b)
{
    xform result;
    const math::float4 divisor = ScaleDivisor(a.s);
    result.t = QuatMulVec(math::QuatConjugate(a.q), b.t - a.t) / divisor;
    result.q = math::normalize(math::QuatProduct(math::QuatConjugate(a.q), b.q));
    result.s = b.s / divisor;
    return result;
}

// xformInvMul without scale: the relative transform of b seen from a, with unit scale.
inline xform xformInvMulNS(const xform& a, const xform& b)
{
    xform result;
    result.t = QuatMulVec(math::QuatConjugate(a.q), b.t - a.t);
    result.q = math::normalize(math::QuatProduct(math::QuatConjugate(a.q), b.q));
    result.s = math::float4(1.0f);
    return result;
}

inline math::float4 xformMulVec(const xform& x, const math::float4& v)
{
    return x.t + QuatMulVec(x.q, x.s * v);
}

inline math::float4 xformInvMulVec(const xform& x, const math::float4& v)
{
    return QuatMulVec(math::QuatConjugate(x.q), v - x.t) / ScaleDivisor(x.s);
}

inline math::float4 xformInvMulVecNS(const xform& x, const math::float4& v)
{
    return QuatMulVec(math::QuatConjugate(x.q), v - x.t);
}

// The columns of the rotation matrix of a unit quaternion, each with 0 in its fourth lane.
struct Matrix3Columns
{
    math::float4 col0, col1, col2;
};

inline Matrix3Columns quatToMatrix3(const math::float4& q)
{
    const float x = q.x(), y = q.y(), z = q.z(), w = q.w();
    return Matrix3Columns{
        math::float4(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f),
        math::float4(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f),
        math::float4(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f)};
}
} // namespace animation
