#pragma once

#include "Runtime/Animation/Evaluation/Math/float4.h"
#include "Runtime/Foundation/Math/EulerRotation.h"

// The quaternion, frame, Euler and polynomial primitives of the animation runtime. Quaternions are (x, y, z, w) with
// w the scalar part; a · b applies b first. The polynomial approximations are behaviour, not shortcuts: stored data
// and the evaluation steps were built against these exact constants, so results differ from the library functions
// in the last bits. Nothing here allocates or branches per lane.
namespace math {

// An affine matrix as four columns: the images of the x, y and z axes and the translation, each with w 0.
struct AffineMatrix
{
    float4 col0, col1, col2, col3;
};

// The Hamilton product a · b (b applied first); not normalised.
inline float4 QuatProduct(const float4& a, const float4& b)
{
    const __m128 bv = b.v;
    float4 aw(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 3, 3)));
    float4 ax(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 0, 0, 0)));
    float4 ay(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 1, 1, 1)));
    float4 az(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 2, 2, 2)));
    float4 bwzyx = float4(_mm_shuffle_ps(bv, bv, _MM_SHUFFLE(0, 1, 2, 3))) * float4(1.0f, -1.0f, 1.0f, -1.0f);
    float4 bzwxy = float4(_mm_shuffle_ps(bv, bv, _MM_SHUFFLE(1, 0, 3, 2))) * float4(1.0f, 1.0f, -1.0f, -1.0f);
    float4 byxwz = float4(_mm_shuffle_ps(bv, bv, _MM_SHUFFLE(2, 3, 0, 1))) * float4(-1.0f, 1.0f, 1.0f, -1.0f);
    return aw * b + ax * bwzyx + ay * bzwxy + az * byxwz;
}

inline float4 QuatConjugate(const float4& q)
{
    return q * float4(-1.0f, -1.0f, -1.0f, 1.0f);
}

// normalize(a + (b' − a) ⊙ t), where b' is b turned to a's hemisphere: the sign of dot(a, b) is flipped into b.
inline float4 QuatBlendShortest(const float4& a, const float4& b, const float4& t)
{
    float4 turned = xorsign(b, dot(a, b));
    return normalize(a + (turned - a) * t);
}

// The half turn about an axis perpendicular to v (not zero): v crossed with the coordinate axis along which v is
// shortest (the first of equals), normalised; the same v always gives the same turn.
float4 HalfTurnAcross(const float4& v);

// (from × to, |to|·|from| + to·from): after normalisation the shortest rotation turning from's direction into to's.
// Lengths and the dot product run over all four lanes, so both vectors carry 0 in w. Not normalised: equal
// directions give (0, 0, 0, 2|to||from|). Opposite directions leave no cross product to turn about, and a w that is
// 0 only up to its rounding: within a thousandth of a radian of opposite (opposite ones of any lengths among them)
// the result is HalfTurnAcross(from), a unit quaternion. A zero vector gives a zero quaternion.
inline float4 QuatFromToRotation(const float4& to, const float4& from)
{
    const float4 d = dot(to, from);
    const float4 axis = cross(from, to);
    const double lengths = double(dot(to, to).x()) * double(dot(from, from).x());
    if (d.x() < 0.0f && double(dot(axis, axis).x()) <= 1e-6 * lengths)
        return HalfTurnAcross(from);
    float4 w = length(to) * length(from) + d;
    return select(axis, w, float4(_mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1))));
}

// The rotation of an orthonormal right-handed frame given as the columns X, Y and Z, normalised.
float4 QuatFromFrame(const float4& X, const float4& Y, const float4& Z);

// The rotation by the angles e.x, e.y and e.z (radians) about X, Y and Z, composed in the given order; not
// renormalised. An order outside 0-5 gives the identity.
float4 QuatFromEuler(const float4& e, RotationOrder order);

// Parent a, child b: the child's columns taken into the parent's space.
AffineMatrix AffineProduct(const AffineMatrix& a, const AffineMatrix& b);
// Parent a, child b: the child relative to the parent. A parent whose 3×3 part is singular (determinant below
// 0.000001 in magnitude) only moves the child's translation back by its own.
AffineMatrix AffineRelative(const AffineMatrix& a, const AffineMatrix& b);

// sin(2πu) for u in [−0.25, 0.25]: the turn polynomial every sine and cosine here comes from.
inline float4 TurnPolynomial(const float4& u)
{
    float4 u2 = u * u;
    return u * (float4(6.28318548f) + u2 * (float4(-41.2831841f) + u2 * float4(76.0354614f)));
}

// Cosine and sine of an angle given in turns.
inline float4 TurnCos(const float4& r)
{
    return TurnPolynomial(float4(0.25f) - abs(r - nearest(r)));
}
inline float4 TurnSin(const float4& r)
{
    float4 shifted = r - float4(0.25f);
    return TurnPolynomial(float4(0.25f) - abs(shifted - nearest(shifted)));
}

inline float4 PolyCos(const float4& x)
{
    return TurnCos(x * float4(0.15915494f));
}
inline float4 PolySin(const float4& x)
{
    return TurnSin(x * float4(0.15915494f));
}
// Cosine and sine of half the angle, as rotations are built from.
inline float4 PolyHalfCos(const float4& x)
{
    return TurnCos(x * float4(0.5f) * float4(0.15915494f));
}
inline float4 PolyHalfSin(const float4& x)
{
    return TurnSin(x * float4(0.5f) * float4(0.15915494f));
}

// tan(a/2) per lane: a wrapped into [−π, π] keeping its sign (|a| + π reduced modulo 2π, minus π), halved, clamped
// short of a quarter turn (±1.5707954) and taken in turns h, then S(h) / S(0.25 − |h|) with the turn polynomial S.
// Beyond the clamp the tangent stays finite (about ±1.2e6).
float4 TanHalfAngle(const float4& a);

// The arc sine approximation on |x| (x in [−1, 1]) with x's sign: 1.57045996 at ±1, not π/2.
inline float4 PolyAsin(const float4& x)
{
    float4 e = abs(x);
    float4 a =
        (float4(0.202755004f) * e - float4(1.57045996f) + e * e * float4(-0.047259599f)) * sqrt(float4(1.0f) - e) +
        float4(1.57045996f);
    return xorsign(a, x);
}

// Arc cosine per lane; x is clamped to [−1, 1].
inline float4 PolyAcos(const float4& x)
{
    return float4(1.5707964f) - PolyAsin(clamp(x, float4(-1.0f), float4(1.0f)));
}

// The angle opposite side c of a triangle with sides a, b and c; impossible sides clamp the cosine to ±1.
inline float4 TriangleAngle(const float4& a, const float4& b, const float4& c)
{
    float4 cosine = (b * b + a * a - c * c) / (b * a) / float4(2.0f);
    return PolyAcos(clamp(cosine, float4(-1.0f), float4(1.0f)));
}

// (x, y, z) / w of a rotation, with a w of exactly 0 (a half turn) taken as 0.000001 so the tangents stay finite.
inline float4 HalfAngleTangents(const float4& q)
{
    const float4 w(_mm_shuffle_ps(q.v, q.v, _MM_SHUFFLE(3, 3, 3, 3)));
    return q / select(w, float4(0.000001f), cmpeq(w, float4(0.0f)));
}

// 2·atan of x, y and z in double precision, the one library call of the angle conversions; the fourth lane is 0.
float4 TwiceArcTangent(const float4& t);
// A rotation's angles about the three axes, 2·atan(xyz / w); for a turn about one axis their length is its angle.
inline float4 QuatAxisAngles(const float4& q)
{
    return TwiceArcTangent(HalfAngleTangents(q));
}

// x to the power y per lane through fast base-2 logarithm and exponential; for x > 0.
float4 PolyPow(const float4& x, const float4& y);

} // namespace math
