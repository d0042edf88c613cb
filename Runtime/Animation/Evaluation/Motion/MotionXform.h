#pragma once

#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"

#include <cstdint>

// Transform and rotation operations of root motion and motion blending. Rotations are unit quaternions (x, y, z, w);
// a ⊗ b applies b first. The polynomial sine, cosine and arc sine are those of the animation math, so results differ
// from library functions in the last bits.
namespace animation {

// A ∘ B with unit scale: t = A.q·B.t + A.t.
inline xform xformMulNS(const xform& a, const xform& b)
{
    xform result;
    result.t = a.t + QuatMulVec(a.q, b.t);
    result.q = math::normalize(math::QuatProduct(a.q, b.q));
    result.s = math::float4(1.0f);
    return result;
}

// B ∘ A with scale.
inline xform XformMulScaled(const xform& a, const xform& b)
{
    return xformMul(b, a);
}
// Q⁻¹ ∘ P with unit scale: P seen from Q.
inline xform XformRelative(const xform& p, const xform& q)
{
    return xformInvMulNS(q, p);
}
// Q⁻¹ ∘ P with scale.
inline xform XformRelativeScaled(const xform& p, const xform& q)
{
    return xformInvMul(q, p);
}

// B ∘ A⁻¹ with scale.
inline xform XformMulInverse(const xform& a, const xform& b)
{
    // The reciprocal estimate refined by a Newton step; computing it exactly leaves the refinement without effect.
    const math::float4 reciprocal = math::float4(1.0f) / ScaleDivisor(a.s);
    const math::float4 inverseQ = math::QuatConjugate(a.q);
    xform result;
    result.t = b.t + QuatMulVec(b.q, b.s * QuatMulVec(inverseQ, -a.t) * reciprocal);
    result.q = math::normalize(math::QuatProduct(b.q, inverseQ));
    result.s = b.s * reciprocal;
    return result;
}

// normalise(a + (±b − a)·w), b turned into a's hemisphere first.
inline math::float4 QuatLerp(const math::float4& a, const math::float4& b, float w)
{
    return math::QuatBlendShortest(a, b, math::float4(w));
}

// Translation and scale interpolated linearly, the rotation along the shorter way.
inline xform XformLerp(const xform& a, const xform& b, float w)
{
    const math::float4 weight(w);
    xform result;
    result.t = a.t + (b.t - a.t) * weight;
    result.q = QuatLerp(a.q, b.q, w);
    result.s = a.s + (b.s - a.s) * weight;
    return result;
}

// The part w of a transform: translation times w, the rotation's vector part times w over its scalar part.
inline xform XformScaleBy(const xform& x, float w)
{
    xform result;
    result.t = x.t * math::float4(w);
    result.q = math::normalize(x.q * math::float4(w, w, w, 1.0f));
    result.s = math::float4(1.0f);
    return result;
}

// The transform mirrored across the plane x = 0.
inline xform XformMirror(const xform& x)
{
    xform result;
    result.t = x.t * math::float4(-1.0f, 1.0f, 1.0f, 1.0f);
    result.q = x.q * math::float4(1.0f, -1.0f, -1.0f, 1.0f);
    result.s = x.s;
    return result;
}

// normalise(v.x, v.y, v.z, 1): the rotation whose vector part over its scalar part is v.
inline math::float4 QuatFromVectorPart(const math::float4& v)
{
    return math::normalize(math::float4(v.x(), v.y(), v.z(), 1.0f));
}

// The rotation about the vertical axis left once q's tilt of the up axis is taken out.
math::float4 QuatYaw(const math::float4& q);

// x with its rotation reduced to the yaw.
inline xform XformYaw(xform x)
{
    x.q = QuatYaw(x.q);
    return x;
}

// The rotation vector (axis times angle, w 0) of q, through the polynomial arc sine; zero for no rotation.
math::float4 QuatToRotationVector(const math::float4& q);
// The rotation of a rotation vector; the identity for a zero vector.
math::float4 QuatFromRotationVector(const math::float4& v);

// tan(θ/2) for θ wrapped into [−π, π], the half angle clamped short of a quarter turn.
inline float TanHalfAngle(float angle)
{
    return math::TanHalfAngle(math::float4(angle)).x();
}
// The rotation by angle (radians) about the vertical axis.
inline math::float4 RotationAboutY(float angle)
{
    return QuatFromVectorPart(math::float4(0.0f, TanHalfAngle(angle), 0.0f, 0.0f));
}

// The per-cycle motion m taken count times (identity for 0), composed by repeated squaring.
xform XformPower(const xform& m, uint32_t count);

} // namespace animation
