#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"
#include "Runtime/Animation/Evaluation/Motion/RootMotion.h"
#include "Runtime/Animation/Evaluation/Tests/Support/MotionClipFixture.h"

#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace animation;
using namespace float4checks;
using motionclipfixture::LinearCurve;
using motionclipfixture::MotionClip;

namespace {

math::float4 AboutY(float radians)
{
    return math::float4(0.0f, std::sin(radians / 2), 0.0f, std::cos(radians / 2));
}
math::float4 AboutZ(float radians)
{
    return math::float4(0.0f, 0.0f, std::sin(radians / 2), std::cos(radians / 2));
}

xform Xform(math::float4 t, math::float4 q)
{
    xform x;
    x.t = t;
    x.q = math::normalize(q);
    return x;
}

// The motion moves along x and z while turning about y: enough to tell every ordering of the products apart.
std::vector<LinearCurve> TurningMotion(int32_t first)
{
    return {{first + 0, 0.0f, 2.0f}, {first + 2, 0.5f, 1.0f}, {first + 4, 0.0f, 0.6f}, {first + 6, 1.0f, 1.0f}};
}

// The motion since the previous evaluation, rebuilt from the output's velocities.
void ExpectDelta(const MotionOutput& output, const xform& expected)
{
    ExpectNear4(output.Velocity * math::float4(output.DeltaTime), expected.t, 1e-4f);
    ExpectNear4(output.AngularVelocity * math::float4(output.DeltaTime), QuatToRotationVector(expected.q), 1e-4f);
}

} // namespace

TEST(RootMotion, ClipWithoutMotionOrRootCurvesOnlyClearsItsVelocities)
{
    MotionClip clip({{20, 0.0f, 1.0f}});
    ASSERT_NE(nullptr, clip.memory);
    ClipInput input;
    input.m_PreviousNormalizedTime = 0.1f;
    input.m_NormalizedTime = 0.3f;
    MotionOutput output;
    output.DeltaTime = 5.0f;
    output.Velocity = math::float4(1, 2, 3, 0);
    output.AngularVelocity = math::float4(1, 2, 3, 0);
    output.MotionX.t = math::float4(4, 4, 4, 0);
    output.MotionStartX.t = math::float4(7, 7, 7, 0);
    ComputeClipRootMotion(*clip.constant, input, output, *clip.memory);
    EXPECT_EQ(5.0f, output.DeltaTime);
    ExpectNear4(output.Velocity, math::float4(), 0.0f);
    ExpectNear4(output.AngularVelocity, math::float4(), 0.0f);
    ExpectNear4(output.MotionX.t, math::float4(), 0.0f);
    ExpectNear4(output.MotionStartX.t, math::float4(7, 7, 7, 0), 0.0f);
}

TEST(RootMotion, DeltaFollowsTimeAcrossLoopsAndDirections)
{
    MotionClip clip(TurningMotion(0));
    ASSERT_NE(nullptr, clip.memory);
    const xform start = ReadMotionStartX(*clip.constant);
    const xform stop = ReadMotionStopX(*clip.constant);
    auto at = [&](float time) { return ReadMotionX(*clip.constant, *clip.memory, time); };

    // Without loop: the plain relative motion, none for the same time twice, and none at speed 0.
    MotionOutput output = clip.Evaluate(0.2f, 0.6f);
    EXPECT_NEAR(0.4f, output.DeltaTime, 1e-6f);
    ExpectDelta(output, XformRelative(at(0.6f), at(0.2f)));
    ExpectNear4(output.MotionX.t, at(0.6f).t, 1e-6f);
    ExpectNear4(output.MotionStopX.t, stop.t, 1e-6f);
    output = clip.Evaluate(0.4f, 0.4f);
    ExpectNear4(output.Velocity, math::float4(), 0.0f);
    ExpectNear4(output.AngularVelocity, math::float4(), 0.0f);
    output = clip.Evaluate(0.2f, 0.6f, 0.0f);
    EXPECT_EQ(0.0f, output.DeltaTime);
    ExpectNear4(output.Velocity, math::float4(), 0.0f);
    ExpectNear4(output.AngularVelocity, math::float4(), 0.0f);

    // Looping from 0.9 to 1.1: to the stop, then from the start.
    clip.constant->m_LoopTime = true;
    output = clip.Evaluate(0.9f, 1.1f);
    EXPECT_NEAR(0.2f, output.DeltaTime, 1e-6f);
    ExpectDelta(output, xformMulNS(XformRelative(stop, at(0.9f)), XformRelative(at(0.1f), start)));

    // Backwards across a wrap the clip runs from its start back into its stop.
    ClipInput input;
    input.m_PreviousNormalizedTime = 0.9f;
    input.m_NormalizedTime = 1.1f;
    input.m_Speed = -1.0f;
    float normalized = 0.0f, cycles = 0.0f;
    const float previousTime = ComputeClipTime(0.9f, 0.0f, 1.0f, 0.0f, true, -1.0f, normalized, cycles, false);
    const float currentTime = ComputeClipTime(1.1f, 0.0f, 1.0f, 0.0f, true, -1.0f, normalized, cycles, false);
    output = clip.Evaluate(0.9f, 1.1f, -1.0f);
    ExpectDelta(output, xformMulNS(XformRelative(start, at(previousTime)), XformRelative(at(currentTime), stop)));
}

TEST(RootMotion, LoopDeltaOverSeveralWrapsComposesSingleWraps)
{
    const xform start = Xform(math::float4(0.1f, 0, 0.2f, 0), AboutY(0.3f));
    const xform stop = Xform(math::float4(1.5f, 0.1f, 0.7f, 0), AboutY(1.1f));
    const xform previous = Xform(math::float4(1.2f, 0, 0.5f, 0), AboutY(0.9f));
    const xform middle = Xform(math::float4(0.6f, 0, 0.4f, 0), AboutY(0.6f));
    const xform later = Xform(math::float4(0.9f, 0.05f, 0.3f, 0), AboutY(0.8f));
    const xform current = Xform(math::float4(0.4f, 0, 0.3f, 0), AboutY(0.5f));

    const xform twice = xformMulNS(ComputeLoopDelta(middle, previous, start, stop, 1),
                                   ComputeLoopDelta(current, middle, start, stop, 1));
    const xform two = ComputeLoopDelta(current, previous, start, stop, 2);
    ExpectNear4(two.t, twice.t, 1e-5f);
    ExpectSameRotation(two.q, twice.q, 1e-5f);

    const xform thrice = xformMulNS(
        xformMulNS(ComputeLoopDelta(middle, previous, start, stop, 1), ComputeLoopDelta(later, middle, start, stop, 1)),
        ComputeLoopDelta(current, later, start, stop, 1));
    const xform three = ComputeLoopDelta(current, previous, start, stop, 3);
    ExpectNear4(three.t, thrice.t, 1e-5f);
    ExpectSameRotation(three.q, thrice.q, 1e-5f);

    EXPECT_EQ(0.0f, math::length(ComputeLoopDelta(current, current, start, stop, 0).t).x());
}

TEST(RootMotion, RootSettingsTurnLiftAndPinTheRootMotion)
{
    // The body root turns 60° about y over the clip and stands at height 0.8.
    const float turn = kTestPi / 3;
    std::vector<LinearCurve> root = {{7, 0.5f, 1.5f},
                                     {8, 0.8f, 0.8f},
                                     {9, 0.2f, 0.2f},
                                     {11, 0.0f, std::sin(turn / 2)},
                                     {13, 1.0f, std::cos(turn / 2)}};
    MotionClip clip(root);
    ASSERT_NE(nullptr, clip.memory);
    clip.constant->m_KeepOriginalPositionY = false;
    clip.constant->m_Level = 0.25f;
    clip.constant->m_OrientationOffsetY = 90.0f;
    MotionOutput output = clip.Evaluate(0.0f, 0.5f);
    // Rotations turned by 90° about y; translations lifted by the level, not turned.
    ExpectSameRotation(output.MotionStartX.q, AboutY(kTestPi / 2), 2e-3f);
    ExpectSameRotation(output.MotionStopX.q, AboutY(kTestPi / 2 + turn), 2e-3f);
    ExpectNear4(output.MotionStartX.t, math::float4(0.5f, 1.05f, 0.2f, 0.0f), 1e-5f);
    ExpectNear4(output.MotionStopX.t, math::float4(1.5f, 1.05f, 0.2f, 0.0f), 1e-5f);

    // Keeping the original height with level 0 puts the start on the ground.
    clip.constant->m_OrientationOffsetY = 0.0f;
    clip.constant->m_KeepOriginalPositionY = true;
    clip.constant->m_Level = 0.0f;
    output = clip.Evaluate(0.0f, 0.5f);
    EXPECT_NEAR(0.0f, output.MotionStartX.t.y(), 1e-6f);
    EXPECT_NEAR(0.0f, output.MotionX.t.y(), 1e-6f);
    // Keeping the ground position and orientation moves the start to the origin, facing forward.
    clip.constant->m_KeepOriginalPositionXZ = true;
    clip.constant->m_KeepOriginalOrientation = true;
    output = clip.Evaluate(0.0f, 0.5f);
    ExpectNear4(output.MotionStartX.t, math::float4(), 1e-6f);
    ExpectSameRotation(output.MotionStartX.q, math::float4(0, 0, 0, 1), 1e-5f);
    ExpectSameRotation(output.MotionStopX.q, AboutY(turn), 2e-3f);
}

TEST(RootMotion, RootCurvesTurnOnlyAboutTheVertical)
{
    // The root, or the motion of a clip that also has root curves, rolls 40° about the forward axis and turns 30°
    // about y.
    const float roll = 40.0f * kTestPi / 180.0f, yaw = kTestPi / 6;
    for (const int32_t rotated : {7, 0}) {
        for (const bool withYaw : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (rotated ? "root" : "motion") << (withYaw ? " rolls and turns" : " rolls"));
            const math::float4 end = withYaw ? math::QuatProduct(AboutY(yaw), AboutZ(roll)) : AboutZ(roll);
            MotionClip clip({{7, 0.0f, 1.0f},
                             {rotated + 3, 0.0f, end.x()},
                             {rotated + 4, 0.0f, end.y()},
                             {rotated + 5, 0.0f, end.z()},
                             {rotated + 6, 1.0f, end.w()}});
            ASSERT_NE(nullptr, clip.memory);
            const MotionOutput output = clip.Evaluate(0.0f, 1.0f);
            EXPECT_NEAR(0.0f, output.AngularVelocity.x(), 1e-6f);
            EXPECT_NEAR(0.0f, output.AngularVelocity.z(), 1e-6f);
            if (rotated == 7)
                EXPECT_NEAR(withYaw ? yaw : 0.0f, output.AngularVelocity.y(), 2e-3f);
            else
                EXPECT_EQ(withYaw, std::fabs(output.AngularVelocity.y()) > 0.1f);
        }
    }
}

TEST(RootMotion, EachLoopBlendFlagZeroesItsPartOfTheDelta)
{
    struct Case
    {
        const char* name;
        bool ClipMuscleConstant::*flag;
        math::float4 velocityKept;
        bool turnKept;
    };
    const Case cases[] = {
        {"none", nullptr, math::float4(1, 1, 1, 0), true},
        {"y", &ClipMuscleConstant::m_LoopBlendPositionY, math::float4(1, 0, 1, 0), true},
        {"xz", &ClipMuscleConstant::m_LoopBlendPositionXZ, math::float4(0, 1, 0, 0), true},
        {"orientation", &ClipMuscleConstant::m_LoopBlendOrientation, math::float4(1, 1, 1, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionClip clip({{0, 0.0f, 1.0f}, {1, 0.0f, 0.5f}, {2, 0.0f, 2.0f}, {4, 0.0f, 0.3f}, {6, 1.0f, 1.0f}});
        ASSERT_NE(nullptr, clip.memory);
        clip.constant->m_KeepOriginalPositionY = false;
        if (c.flag)
            clip.constant->*c.flag = true;
        const MotionOutput output = clip.Evaluate(0.0f, 0.5f);
        ExpectNear4(output.Velocity, math::float4(1.0f, 0.5f, 2.0f, 0.0f) * c.velocityKept, 1e-5f);
        EXPECT_EQ(c.turnKept, std::fabs(output.AngularVelocity.y()) > 0.1f);
    }
}
