#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/MotionClipFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace animation;
using namespace float4checks;
using motionclipfixture::MotionClip;

namespace {
// Muscle curves of the foot goals: translation x, y, z, then the rotation.
constexpr int32_t kLeftFootX = 14;
constexpr int32_t kRightFootX = 21;
} // namespace

TEST(HumanoidClip, RootThatRollsTurnsTheMotionOnlyAboutTheVertical)
{
    const float roll = 0.7f, yaw = 0.4f;
    const math::float4 end = math::QuatProduct(AxisAngle(0, 1, 0, yaw), AxisAngle(0, 0, 1, roll));
    MotionClip clip(
        {{7, 0.0f, 1.0f}, {10, 0.0f, end.x()}, {11, 0.0f, end.y()}, {12, 0.0f, end.z()}, {13, 1.0f, end.w()}});
    ASSERT_NE(nullptr, clip.memory);
    human::HumanPose pose;
    const MotionOutput output = clip.EvaluateHumanoid(MotionClip::Input(0.0f, 1.0f), pose);
    EXPECT_EQ(0.0f, output.AngularVelocity.x());
    EXPECT_EQ(0.0f, output.AngularVelocity.z());
    EXPECT_NEAR(yaw, output.AngularVelocity.y(), 2e-3f);
    EXPECT_EQ(1.0f, output.RootMotionXZWeight);
    // The pose's root is what the motion leaves: the roll stays in it.
    EXPECT_GT(std::fabs(pose.m_RootX.q.z()), 0.1f);
}

TEST(HumanoidClip, MirroredFootTargetReadsTheOtherFoot)
{
    struct Case
    {
        bool clipMirror;
        bool inputMirror;
        float x;
    };
    // The left foot stands at x 0.1, the right at 0.3; a mirrored read is reflected across x = 0.
    const Case cases[] = {{false, false, 0.1f}, {true, false, -0.3f}, {false, true, -0.3f}, {true, true, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clipMirror << c.inputMirror);
        MotionClip clip({{kLeftFootX, 0.1f, 0.1f}, {kRightFootX, 0.3f, 0.3f}});
        ASSERT_NE(nullptr, clip.memory);
        clip.constant->m_Mirror = c.clipMirror;
        ClipInput input = MotionClip::Input(0.2f, 0.4f);
        input.m_Mirror = c.inputMirror;
        input.m_TargetIndex = 2; // the left foot
        input.m_TargetNormalizedTime = 0.5f;
        human::HumanPose pose;
        const MotionOutput output = clip.EvaluateHumanoid(input, pose);
        EXPECT_NEAR(c.x, output.TargetX.t.x(), 1e-6f);
    }
}

TEST(HumanoidClip, HeightFromFeetLowersTheStopToTheLowerFootAndTheTargetToTheHigher)
{
    MotionClip clip({{20, 0.0f, 1.0f}});
    ASSERT_NE(nullptr, clip.memory);
    ClipMuscleConstant& constant = *clip.constant;
    constant.m_HeightFromFeet = true;
    constant.m_KeepOriginalPositionY = false;
    constant.m_LoopTime = true;
    // The root stands at 1; at the start the feet are at 0.05 and 0.2, at the stop at 0.15 and 0.2.
    constant.m_StartX.t = math::float4(0.0f, 1.0f, 0.0f, 0.0f);
    constant.m_LeftFootStartX.t = math::float4(-0.1f, -0.95f, 0.0f, 0.0f);
    constant.m_RightFootStartX.t = math::float4(0.1f, -0.8f, 0.0f, 0.0f);
    constant.m_DeltaPose.m_GoalArray[0].m_X.t = math::float4(0.0f, -0.1f, 0.0f, 0.0f);

    human::HumanPose pose;
    // Across a wrap the motion runs from the start (lowered to 0.05) to the stop (lowered to 0.15).
    const MotionOutput output = clip.EvaluateHumanoid(MotionClip::Input(0.9f, 1.1f), pose);
    EXPECT_NEAR(0.1f, output.Velocity.y() * output.DeltaTime, 1e-5f);
    // The target (the stop, no target time) stays on the higher foot: 0.2 above the current motion at 0.
    EXPECT_NEAR(0.2f, output.TargetX.t.y(), 1e-5f);
}

TEST(HumanoidClip, TargetWithoutATimeIsTheStop)
{
    MotionClip clip({{0, 0.0f, 2.0f}, {2, 0.0f, 1.0f}, {4, 0.0f, 0.5f}, {6, 1.0f, 1.0f}});
    ASSERT_NE(nullptr, clip.memory);
    human::HumanPose pose;
    const MotionOutput output = clip.EvaluateHumanoid(MotionClip::Input(0.1f, 0.3f), pose);
    const xform expected =
        XformRelative(ReadMotionStopX(*clip.constant), ReadMotionX(*clip.constant, *clip.memory, 0.3f));
    ExpectNear4(output.TargetX.t, expected.t, 1e-5f);
    ExpectSameRotation(output.TargetX.q, expected.q, 1e-5f);
    ExpectNear4(output.MotionX.t, math::float4(0.6f, 0.0f, 0.3f, 0.0f), 1e-5f);
}

TEST(HumanoidClip, FootSpeedsFollowTheGoalsAndStopAtSpeedZero)
{
    MotionClip clip({{kLeftFootX, 0.0f, 1.0f}, {kRightFootX + 1, 0.0f, 0.5f}});
    ASSERT_NE(nullptr, clip.memory);
    human::HumanPose pose;
    MotionOutput output = clip.EvaluateHumanoid(MotionClip::Input(0.2f, 0.6f), pose);
    EXPECT_NEAR(0.4f, output.DeltaTime, 1e-6f);
    EXPECT_NEAR(1.0f, output.LeftFootSpeedT, 1e-4f); // 0.4 along x in 0.4 s
    EXPECT_NEAR(0.5f, output.RightFootSpeedT, 1e-4f);
    EXPECT_NEAR(0.0f, output.LeftFootSpeedQ, 1e-6f);

    MotionOutput moving;
    moving.LeftFootSpeedT = moving.LeftFootSpeedQ = moving.RightFootSpeedT = moving.RightFootSpeedQ = 3.0f;
    moving.Velocity = moving.AngularVelocity = math::float4(1, 1, 1, 0);
    output = clip.EvaluateHumanoid(MotionClip::Input(0.2f, 0.6f, 0.0f), pose, moving);
    EXPECT_EQ(0.0f, output.DeltaTime);
    ExpectNear4(output.Velocity, math::float4(), 0.0f);
    ExpectNear4(output.AngularVelocity, math::float4(), 0.0f);
    EXPECT_EQ(0.0f, output.LeftFootSpeedT + output.LeftFootSpeedQ + output.RightFootSpeedT + output.RightFootSpeedQ);
}

TEST(HumanoidClip, LoopBlendCorrectsThePoseByHowFarTheCycleRan)
{
    MotionClip clip({{20, 0.0f, 1.0f}});
    ASSERT_NE(nullptr, clip.memory);
    clip.constant->m_LoopTime = true;
    clip.constant->m_LoopBlend = true;
    clip.constant->m_DeltaPose.m_DoFArray[3] = 0.4f;
    const struct
    {
        float time;
        float muscle;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.2f}, {0.9999f, 0.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        human::HumanPose pose;
        clip.EvaluateHumanoid(MotionClip::Input(0.0f, c.time), pose);
        EXPECT_NEAR(c.muscle, pose.m_DoFArray[3], 1e-4f);
    }
    // Without loop blending the pose keeps its own muscles.
    clip.constant->m_LoopBlend = false;
    human::HumanPose pose;
    clip.EvaluateHumanoid(MotionClip::Input(0.0f, 0.5f), pose);
    EXPECT_EQ(0.0f, pose.m_DoFArray[3]);
}
