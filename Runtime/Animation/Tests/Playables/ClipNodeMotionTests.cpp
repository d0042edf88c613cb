// A clip node's motion and pose: the humanoid path (human flag) and the generic root motion of an avatar's
// root-motion bone, as the clip node evaluates them into an evaluation output.
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/ClipSet/ClipValues.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/MotionClipFixture.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Animation/Tests/Playables/DenseClipFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace animation;

namespace clip_node_motion_tests {
using float4checks::ExpectNear4;
using motionclipfixture::MotionClip;

constexpr int32_t kMotionX = 0;
constexpr int32_t kBodyRootX = 7;
constexpr int32_t kBodyRootW = 13;
constexpr int32_t kFirstMuscle = human::kMuscleCurveFirst;

void ExpectSameXform(const xform& actual, const xform& expected)
{
    ExpectNear4(actual.t, expected.t, 0.0f);
    ExpectNear4(actual.q, expected.q, 0.0f);
    ExpectNear4(actual.s, expected.s, 0.0f);
}

bool IsIdentity(const xform& x)
{
    const xform identity;
    return std::memcmp(&x, &identity, sizeof(xform)) == 0;
}

// A humanoid clip: the motion moves 2 along x over the clip, the body root 1, the first muscle from 0.25 to 1.
class HumanClipNodeTest : public ::testing::Test
{
protected:
    BlobRegionAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatValue, 1, allocator);
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    AnimationClipSetEntry entry; // the clip's generic curves bind nothing
    AnimatorEvaluationContext context;
    AnimationEvaluationInput input;
    AvatarInput avatarInput;
    MotionClip clip{
        {{kMotionX, 0.0f, 2.0f}, {kBodyRootX, 0.0f, 1.0f}, {kBodyRootW, 1.0f, 1.0f}, {kFirstMuscle, 0.25f, 1.0f}}};

    void SetUp() override
    {
        ASSERT_NE(clip.memory, nullptr);
        context.valueConstant = constant;
        context.defaultValues = defaults;
        context.isHuman = 1;
        input.avatarInput = &avatarInput;
    }

    void TearDown() override
    {
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }

    ClipNodeEvaluationState Node(float previous, float time) const
    {
        ClipNodeEvaluationState state;
        state.m_MuscleClip = clip.constant;
        state.m_BindingEntry = &entry;
        state.m_ClipMemory = clip.memory;
        state.m_ClipLength = 1.0f;
        state.m_PreviousTime = previous;
        state.m_Time = time;
        return state;
    }
};

TEST_F(HumanClipNodeTest, WritesTheHumanoidMotionAndPoseAndCopiesThePoseToTheBase)
{
    struct Case
    {
        bool linearVelocityBlending;
        bool loopBlendPositionY;
        float gravityWeight;
    } cases[] = {{false, false, 0.0f}, {true, true, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "linear " << c.linearVelocityBlending);
        avatarInput.m_LinearVelocityBlending = c.linearVelocityBlending;
        clip.constant->m_LoopBlendPositionY = c.loopBlendPositionY;
        EvaluationOutput* output = CreateContextEvaluationOutput(context, allocator);
        ASSERT_TRUE(output && output->m_MotionOutput && output->m_HumanPose && output->m_HumanPoseBase);
        EvaluateClipNode(Node(0.2f, 0.6f), context, input, *output);

        // What the humanoid steps give for the same clip input.
        human::HumanPose pose;
        const MotionOutput expected = clip.EvaluateHumanoid(MotionClip::Input(0.2f, 0.6f), pose);
        ASSERT_GT(expected.Velocity.x(), 0.0f);
        ASSERT_GT(expected.DeltaTime, 0.0f);
        const MotionOutput& motion = *output->m_MotionOutput;
        ExpectSameXform(motion.MotionX, expected.MotionX);
        // Blended as displacements unless velocities are blended as they are.
        const math::float4 velocity =
            c.linearVelocityBlending ? expected.Velocity : expected.Velocity * math::float4(expected.DeltaTime);
        ExpectNear4(motion.Velocity, velocity, 0.0f);
        EXPECT_EQ(motion.GravityWeight, c.gravityWeight);

        const human::HumanPose& written = *output->m_HumanPose;
        EXPECT_FLOAT_EQ(written.m_DoFArray[0], 0.25f + 0.6f * 0.75f);
        EXPECT_EQ(written.m_DoFArray[0], pose.m_DoFArray[0]);
        ExpectSameXform(written.m_RootX, pose.m_RootX);
        EXPECT_EQ(output->m_HumanPoseBase->m_DoFArray[0], written.m_DoFArray[0]);
        ExpectSameXform(output->m_HumanPoseBase->m_RootX, written.m_RootX);
        DestroyEvaluationOutput(output, allocator);
    }
}

TEST_F(HumanClipNodeTest, AdditiveClipIsRelativeToItsStartWithNeutralGoalsAndNoMotion)
{
    input.additive = 1;
    EvaluationOutput* output = CreateContextEvaluationOutput(context, allocator);
    ASSERT_TRUE(output && output->m_MotionOutput && output->m_HumanPose);
    EvaluateClipNode(Node(0.2f, 0.6f), context, input, *output);
    // Without a reference pose the clip's start is the reference: 0.7 - 0.25 of the first muscle.
    EXPECT_FLOAT_EQ(output->m_HumanPose->m_DoFArray[0], 0.6f * 0.75f);
    for (const human::HumanGoal& goal : output->m_HumanPose->m_GoalArray)
        EXPECT_TRUE(IsIdentity(goal.m_X));
    const MotionOutput& motion = *output->m_MotionOutput;
    EXPECT_TRUE(IsIdentity(motion.MotionX));
    ExpectNear4(motion.Velocity, math::float4(0.0f), 0.0f);
    DestroyEvaluationOutput(output, allocator);
}

// A generic avatar over the T-pose skeleton whose root-motion bone is the human's root (avatar node 1, a child of
// the avatar's root), with that node's position and rotation bound to the clip set's only transform slots.
class GenericRootMotionTest : public ::testing::Test
{
protected:
    static constexpr int32_t kBone = 1;

    BlobRegionAllocator allocator;
    avatar_fixture::TPoseAvatar fixture{allocator};
    AvatarConstant* avatar = nullptr;
    denseclipfixture::DenseClip clip{
        allocator,
        {{clipsetfixtures::TransformCurve(7, kPositionChannel), {{1.0f, 3.0f}, {2.0f, 2.0f}, {0.0f, -4.0f}}},
         {clipsetfixtures::TransformCurve(7, kQuaternionChannel),
          {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.6f}, {1.0f, 0.8f}}}}};
    AnimationSetBindings* bindings = nullptr;
    ValueArray* defaults = nullptr;
    std::vector<ValueNodeSlots> nodeSlots;
    ClipMemory* memory = nullptr;
    AnimatorEvaluationContext context;
    AnimationEvaluationInput input;
    AvatarInput avatarInput;

    void SetUp() override
    {
        ASSERT_NE(fixture.avatar, nullptr);
        ASSERT_EQ(fixture.skeleton->m_Node[kBone].m_ParentId, 0);
        avatar = CreateAvatarConstant(fixture.skeleton, fixture.pose, fixture.defaultPose, nullptr, fixture.skeleton,
                                      kBone, xform(), allocator);
        ASSERT_NE(avatar, nullptr);
        const AnimationClipView view = clip.View();
        bindings = CreateAnimationSetBindingsForClips(&view, 1, allocator);
        ASSERT_NE(bindings, nullptr);
        defaults = CreateValueArray(*bindings->m_AnimationSet->m_ValueConstant, allocator);
        ASSERT_EQ(defaults->m_PositionCount, 1u);
        ASSERT_EQ(defaults->m_QuaternionCount, 1u);
        nodeSlots.resize(fixture.skeleton->m_Count);
        nodeSlots[kBone].m_PositionSlot = 0;
        nodeSlots[kBone].m_RotationSlot = 0;
        memory = CreateClipMemory(*clip.clip, ClipCurveCount(*clip.muscle), allocator);
        context.valueConstant = bindings->m_AnimationSet->m_ValueConstant;
        context.defaultValues = defaults;
        context.avatarConstant = avatar;
        context.skeletonBindings = {nodeSlots.data(), uint32_t(nodeSlots.size())};
        context.hasGenericRootMotion = 1;
        input.avatarInput = &avatarInput;
    }

    void TearDown() override
    {
        DestroyClipMemory(memory, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyAnimationSetBindings(bindings, allocator);
        DestroyAvatarConstant(avatar, allocator);
        clip.Release(allocator);
    }

    ClipNodeEvaluationState Node(float time) const
    {
        ClipNodeEvaluationState state;
        state.m_MuscleClip = clip.muscle;
        state.m_BindingEntry = &bindings->m_AnimationSet->m_Entries[0];
        state.m_ClipMemory = memory;
        state.m_ClipLength = 1.0f;
        state.m_Time = time;
        return state;
    }
};

TEST_F(GenericRootMotionTest, MotionIsTheRootMotionBoneFromTheValues)
{
    struct Case
    {
        const char* name;
        bool rootMotionBone;
        bool additive;
        bool loopBlend;
        math::float4 motionT; // identity when the motion stays untouched
        math::float4 motionQ; // the bone's global rotation comes out normalised
        float gravityWeight;
    } cases[] = {
        {"the bone at half time", true, false, false, math::float4(2.0f, 2.0f, -2.0f, 0.0f),
         math::float4(0.0f, 0.0f, 0.3162278f, 0.9486833f), 0.0f},
        {"additive: no motion", true, true, false, math::float4(0.0f), math::float4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f},
        {"no root-motion bone", false, false, false, math::float4(0.0f), math::float4(0.0f, 0.0f, 0.0f, 1.0f), 1.0f},
        {"loop blend: start and stop too", true, false, true, math::float4(2.0f, 2.0f, -2.0f, 0.0f),
         math::float4(0.0f, 0.0f, 0.3162278f, 0.9486833f), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context.avatarConstant = c.rootMotionBone ? avatar : fixture.avatar;
        input.additive = c.additive;
        clip.muscle->m_LoopTime = c.loopBlend;
        clip.muscle->m_LoopBlend = c.loopBlend;
        EvaluationOutput* output = CreateContextEvaluationOutput(context, allocator);
        ASSERT_TRUE(output && output->m_MotionOutput);
        EvaluateClipNode(Node(0.5f), context, input, *output);
        const MotionOutput& motion = *output->m_MotionOutput;
        ExpectNear4(motion.MotionX.t, c.motionT, 1e-6f);
        ExpectNear4(motion.MotionX.q, c.motionQ, 1e-5f);
        EXPECT_EQ(motion.GravityWeight, c.gravityWeight);
        if (c.loopBlend) {
            // The clip's stored start and stop values, carried to the bone as the current ones are.
            ExpectNear4(motion.MotionStartX.t, math::float4(1.0f, 2.0f, 0.0f, 0.0f), 1e-6f);
            ExpectNear4(motion.MotionStopX.t, math::float4(3.0f, 2.0f, -4.0f, 0.0f), 1e-6f);
            ExpectNear4(motion.MotionStopX.q, math::float4(0.0f, 0.0f, 0.6f, 0.8f), 1e-6f);
        } else {
            EXPECT_TRUE(IsIdentity(motion.MotionStartX));
            EXPECT_TRUE(IsIdentity(motion.MotionStopX));
        }
        DestroyEvaluationOutput(output, allocator);
    }
}

} // namespace clip_node_motion_tests
