#include "Runtime/Animation/Evaluation/Motion/MotionOutput.h"
#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"

#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace animation;
using namespace float4checks;

namespace {

xform Sample(float seed)
{
    xform x;
    x.t = math::float4(seed, 0.5f - seed, 2.0f * seed, 0.0f);
    x.q = AxisAngle(1.0f, seed, 0.3f, 0.7f + seed);
    // Uniform: a product of transforms with non-uniform scales and different rotations is no transform.
    x.s = math::float4(1.0f + seed, 1.0f + seed, 1.0f + seed, 1.0f);
    return x;
}

} // namespace

TEST(MotionXform, VelocitiesGiveBackTheDelta)
{
    struct Case
    {
        float x, y, z, degrees;
    };
    const Case cases[] = {{0, 1, 0, 0},   {0, 1, 0, 10},        {1, 0, 0, 45},  {0, 0, 1, 90},
                          {1, 1, 0, 135}, {0.3f, 1, 0.5f, 170}, {0, -1, 0, 170}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        xform delta;
        delta.t = math::float4(0.3f, -1.2f, 2.5f, 0.0f);
        delta.q = AxisAngle(c.x, c.y, c.z, c.degrees * kTestPi / 180.0f);
        MotionOutput motion;
        motion.DeltaTime = 0.25f;
        SetVelocitiesFromDelta(motion, delta);
        const xform back = MotionDeltaX(motion);
        ExpectNear4(back.t, delta.t, 1e-5f);
        ExpectNear4(back.q, delta.q, 2e-3f);
        ExpectNear4(back.s, math::float4(1.0f), 0.0f);
    }

    // No time: no velocity, whatever the delta.
    MotionOutput still;
    xform delta;
    delta.t = math::float4(1, 2, 3, 0);
    delta.q = AxisAngle(0, 1, 0, 1.0f);
    SetVelocitiesFromDelta(still, delta);
    ExpectNear4(still.Velocity, math::float4(), 0.0f);
    ExpectNear4(still.AngularVelocity, math::float4(), 0.0f);
    SetVelocityFromTranslation(still, delta.t);
    ExpectNear4(still.Velocity, math::float4(), 0.0f);
}

// A scale lane of 0 has no inverse: it is taken as 1, as the skeleton's inverse products take it, so the relative
// transform stays finite (the address flavour traps on any division by zero here).
TEST(MotionXform, InverseTakesAZeroScaleLaneAsOne)
{
    xform collapsed = Sample(0.2f);
    const xform b = Sample(0.7f);
    xform unit = collapsed;
    collapsed.s = math::float4(0.0f, 2.0f, 1.0f, 0.0f);
    unit.s = math::float4(1.0f, 2.0f, 1.0f, 1.0f);
    const xform relative = XformMulInverse(collapsed, b);
    const xform expected = XformMulInverse(unit, b);
    ExpectNear4(relative.t, expected.t, 0.0f);
    ExpectNear4(relative.q, expected.q, 0.0f);
    ExpectNear4(relative.s, expected.s, 0.0f);
}

TEST(MotionXform, ProductsInverseAndPowersAgree)
{
    const xform a = Sample(0.2f);
    const xform b = Sample(0.7f);
    // (B ∘ A⁻¹) ∘ A gives B back, scale included.
    const xform back = xformMul(XformMulInverse(a, b), a);
    ExpectNear4(back.t, b.t, 1e-5f);
    ExpectNear4(back.q, b.q, 1e-5f);
    ExpectNear4(back.s, b.s, 1e-5f);
    // The unit-scale product undoes the unit-scale relative transform.
    const xform relative = XformRelative(b, a);
    const xform again = xformMulNS(a, relative);
    ExpectNear4(again.t, b.t, 1e-5f);
    ExpectNear4(again.q, b.q, 1e-5f);

    xform repeated;
    for (uint32_t count = 0; count <= 9; ++count) {
        SCOPED_TRACE(count);
        const xform power = XformPower(relative, count);
        ExpectNear4(power.t, repeated.t, 1e-4f);
        ExpectNear4(power.q, repeated.q, 1e-5f);
        repeated = xformMulNS(repeated, relative);
    }
}

TEST(MotionXform, RotationsAboutTheVertical)
{
    // Angles wrap by whole turns and keep their sign.
    const struct
    {
        float radians;
        float expected;
    } angles[] = {{kTestPi / 2, kTestPi / 2},
                  {-kTestPi / 2, -kTestPi / 2},
                  {kTestPi / 2 + 4 * kTestPi, kTestPi / 2},
                  {-3 * kTestPi / 2, kTestPi / 2}};
    for (const auto& angle : angles) {
        SCOPED_TRACE(angle.radians);
        ExpectNear4(RotationAboutY(angle.radians), AxisAngle(0, 1, 0, angle.expected), 1e-4f);
    }

    // Yaw takes the tilt of the up axis out and keeps the turn about it.
    const math::float4 yaw = AxisAngle(0, 1, 0, 0.5f);
    const math::float4 tilted = math::QuatProduct(yaw, AxisAngle(0, 0, 1, 0.6f));
    ExpectNear4(QuatYaw(tilted), yaw, 1e-5f);
    ExpectNear4(QuatYaw(yaw), yaw, 1e-6f);
}

TEST(MotionXform, LerpScaleAndMirror)
{
    const xform a = Sample(0.1f);
    const xform b = Sample(0.4f);
    const xform atOne = XformLerp(a, b, 1.0f);
    ExpectNear4(atOne.t, b.t, 0.0f);
    ExpectNear4(atOne.s, b.s, 0.0f);
    ExpectNear4(atOne.q, b.q, 1e-6f);
    // The rotation goes the short way even when b is given in the other hemisphere.
    xform flipped = b;
    flipped.q = -b.q;
    ExpectNear4(XformLerp(a, flipped, 0.5f).q, XformLerp(a, b, 0.5f).q, 1e-6f);

    const xform none = XformScaleBy(a, 0.0f);
    ExpectNear4(none.t, math::float4(), 0.0f);
    ExpectNear4(none.q, math::float4(0, 0, 0, 1), 1e-6f);
    const xform whole = XformScaleBy(a, 1.0f);
    ExpectNear4(whole.q, a.q, 1e-6f);
    ExpectNear4(whole.s, math::float4(1.0f), 0.0f);

    const xform mirrored = XformMirror(a);
    ExpectNear4(mirrored.t, math::float4(-a.t.x(), a.t.y(), a.t.z(), a.t.w()), 0.0f);
    ExpectNear4(mirrored.q, math::float4(a.q.x(), -a.q.y(), -a.q.z(), a.q.w()), 0.0f);
    ExpectNear4(XformMirror(mirrored).q, a.q, 0.0f);
}
