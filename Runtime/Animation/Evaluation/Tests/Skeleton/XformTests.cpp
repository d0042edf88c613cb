#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"
#include "Runtime/Animation/Evaluation/Tests/Math/MathReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace animation;
using math::float4;

namespace {
using Vec = std::array<double, 4>;

Vec Lanes(const float4& v)
{
    return mathref::FromFloat4(v);
}

// The reference: q v q* in double precision, the fourth lane carried.
Vec Rotate(const Vec& q, const Vec& v)
{
    const mathref::Mat3 m = mathref::ToMatrix(q);
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2], v[3]};
}

float4 UnitQuat(double angle, double ax, double ay, double az)
{
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    const double s = std::sin(angle / 2) / length;
    return float4(float(ax * s), float(ay * s), float(az * s), float(std::cos(angle / 2)));
}

void ExpectNear(const Vec& expected, const float4& actual, double tolerance)
{
    const Vec lanes = Lanes(actual);
    for (size_t lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(expected[lane], lanes[lane], tolerance) << "lane " << lane;
}

// Quaternions q and -q are one rotation.
void ExpectSameRotation(const float4& expected, const float4& actual, double tolerance)
{
    const Vec e = Lanes(expected), a = Lanes(actual);
    const double sign = e[0] * a[0] + e[1] * a[1] + e[2] * a[2] + e[3] * a[3] < 0 ? -1.0 : 1.0;
    for (size_t lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(e[lane], sign * a[lane], tolerance) << "lane " << lane;
}

void ExpectSameXform(const xform& expected, const xform& actual, double tolerance)
{
    ExpectNear(Lanes(expected.t), actual.t, tolerance);
    ExpectSameRotation(expected.q, actual.q, tolerance);
    ExpectNear(Lanes(expected.s), actual.s, tolerance);
}

xform MakeXform(float4 t, float4 q, float4 s)
{
    xform x;
    x.t = t;
    x.q = q;
    x.s = s;
    return x;
}

const xform kA = MakeXform(float4(1, -2, 3, 0), UnitQuat(0.7, 1, 2, -0.5), float4(0.5f, 2, 1, 1));
const xform kB = MakeXform(float4(-0.25f, 4, 0.5f, 0), UnitQuat(-2.1, 0.3, -1, 0.2), float4(1.5f, 0.75f, 3, 1));
} // namespace

TEST(Xform, DefaultIsIdentityAndIdentityLeavesTransformsAlone)
{
    const xform identity;
    ExpectNear({0, 0, 0, 0}, identity.t, 0);
    ExpectNear({0, 0, 0, 1}, identity.q, 0);
    ExpectNear({1, 1, 1, 1}, identity.s, 0);
    // A slightly unnormalised rotation comes back normalised, everything else unchanged.
    const xform x = MakeXform(kA.t, kA.q * float4(1.0001f), kA.s);
    ExpectSameXform(kA, xformMul(identity, x), 1e-6);
    ExpectSameXform(kA, xformMul(x, identity), 1e-6);
}

// x applied to a point in double precision.
Vec Apply(const xform& x, const Vec& p)
{
    const Vec s = Lanes(x.s), t = Lanes(x.t);
    const Vec r = Rotate(Lanes(x.q), {s[0] * p[0], s[1] * p[1], s[2] * p[2], s[3] * p[3]});
    return {r[0] + t[0], r[1] + t[1], r[2] + t[2], r[3] + t[3]};
}

TEST(Xform, ProductMatchesTheDoublePrecisionComposition)
{
    // With a non-uniform scale in a the product is the formula, not a composition: b's translation goes through
    // a's scale and rotation, rotations multiply, scales multiply lane by lane.
    const xform product = xformMul(kA, kB);
    ExpectNear({0.75, 1.5, 3, 1}, product.s, 0);
    ExpectNear(Apply(kA, Lanes(kB.t)), product.t, 1e-5);
    ExpectSameRotation(mathref::ToFloat4(mathref::Product(Lanes(kA.q), Lanes(kB.q))), product.q, 1e-6);

    // With a uniform scale it composes: b first, then a.
    const xform uniform = MakeXform(kA.t, kA.q, float4(2.0f));
    for (const Vec& point : {Vec{0, 0, 0, 0}, Vec{0.3, -1.2, 2.5, 0}, Vec{-4, 0.5, 1, 0}}) {
        const float4 p = float4(float(point[0]), float(point[1]), float(point[2]), 0.0f);
        ExpectNear(Apply(uniform, Apply(kB, point)), xformMulVec(xformMul(uniform, kB), p), 2e-5);
        ExpectNear(Apply(kB, point), xformMulVec(kB, p), 1e-5);
    }
}

TEST(Xform, InverseProductUndoesTheProduct)
{
    // a with scale (0.5, 2, 1): the inverse divides by it lane by lane.
    ExpectSameXform(kB, xformInvMul(kA, xformMul(kA, kB)), 1e-5);
    const xform unscaledA = MakeXform(kA.t, kA.q, float4(1.0f));
    const xform relative = xformInvMulNS(unscaledA, xformMul(unscaledA, kB));
    ExpectNear(Lanes(kB.t), relative.t, 1e-5);
    ExpectSameRotation(kB.q, relative.q, 1e-5);
    ExpectNear({1, 1, 1, 1}, xformInvMulNS(kA, kB).s, 0);

    const float4 v(2, -3, 0.5f, 0);
    ExpectNear(Lanes(v), xformInvMulVec(kA, xformMulVec(kA, v)), 1e-5);
    ExpectNear(Lanes(v), xformInvMulVecNS(unscaledA, xformMulVec(unscaledA, v)), 1e-5);
}

// A scale of 0 has no inverse: the inverse products keep those lanes of what they divide, finite, and divide the
// others as ever (the address flavour traps on any division by zero here).
TEST(Xform, InverseProductsKeepTheLanesOfAZeroScale)
{
    const xform collapsed = MakeXform(kA.t, kA.q, float4(0.0f, 2.0f, 1.0f, 0.0f));
    const xform relative = xformInvMul(collapsed, kB);
    const xform unscaled = xformInvMulNS(collapsed, kB);
    ExpectNear({unscaled.t.x(), unscaled.t.y() / 2.0, unscaled.t.z(), unscaled.t.w()}, relative.t, 1e-6);
    ExpectNear({1.5, 0.375, 3, 1}, relative.s, 0);
    ExpectSameRotation(unscaled.q, relative.q, 0.0);
    const Vec kept = Lanes(xformInvMulVecNS(collapsed, kB.t));
    ExpectNear({kept[0], kept[1] / 2.0, kept[2], kept[3]}, xformInvMulVec(collapsed, kB.t), 1e-6);
    // Non-zero scales divide as before, bit for bit.
    const xform product = xformMul(kA, kB);
    const float4 divided = QuatMulVec(math::QuatConjugate(kA.q), product.t - kA.t) / kA.s;
    ExpectNear(Lanes(divided), xformInvMul(kA, product).t, 0);
}

TEST(Xform, MatrixColumnsAreTheRotatedAxes)
{
    const Matrix3Columns m = quatToMatrix3(kB.q);
    const Vec q = Lanes(kB.q);
    ExpectNear(Rotate(q, {1, 0, 0, 0}), m.col0, 1e-6);
    ExpectNear(Rotate(q, {0, 1, 0, 0}), m.col1, 1e-6);
    ExpectNear(Rotate(q, {0, 0, 1, 0}), m.col2, 1e-6);
    // The vector rotation carries the fourth lane.
    ExpectNear(Rotate(q, {0.5, 1.5, -2, 7}), QuatMulVec(kB.q, float4(0.5f, 1.5f, -2, 7)), 1e-5);
}
