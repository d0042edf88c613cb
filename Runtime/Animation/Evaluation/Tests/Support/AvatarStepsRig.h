#pragma once

#include "Runtime/Animation/Evaluation/Avatar/AvatarSteps.h"
#include "Runtime/Animation/Evaluation/Human/Retarget.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

// One animator's avatar records made the way the animator makes them, the avatar steps run by kind in frame order,
// the T-pose's human pose, and bit-for-bit comparisons of two animators' records, for the step and job tests.
namespace avatar_steps_rig {

using animation::AvatarConstant;
using animation::SkeletonPose;

struct AvatarRecords
{
    AvatarRecords(const AvatarConstant& avatar, bool hasTransformHierarchy, BlobAllocator& allocator,
                  bool needMotionOutput = false)
        : m_Allocator(allocator)
    {
        input = animation::CreateAvatarInput(allocator);
        memory = animation::CreateAvatarMemory(allocator);
        output = animation::CreateAvatarOutput(avatar, allocator);
        workspace = animation::CreateAvatarWorkspace(avatar, hasTransformHierarchy, needMotionOutput, allocator);
    }
    ~AvatarRecords()
    {
        animation::DeallocateIfNotNull(input, m_Allocator);
        animation::DestroyAvatarWorkspace(workspace, m_Allocator);
        animation::DeallocateIfNotNull(memory, m_Allocator);
        animation::DestroyAvatarOutput(output, m_Allocator);
    }
    AvatarRecords(const AvatarRecords&) = delete;
    AvatarRecords& operator=(const AvatarRecords&) = delete;

    bool Made() const { return input && memory && output && workspace; }

    animation::AvatarInput* input = nullptr;
    animation::AvatarMemory* memory = nullptr;
    animation::AvatarWorkspace* workspace = nullptr;
    animation::AvatarOutput* output = nullptr;

private:
    BlobAllocator& m_Allocator;
};

// The step kinds in the order a frame runs them.
enum class AvatarStep
{
    RootMotionWithPivot,
    IntegrateRootMotion,
    Retarget,
    IKPass,
    WriteSkeleton,
};
inline constexpr AvatarStep kFrameSteps[] = {AvatarStep::RootMotionWithPivot, AvatarStep::IntegrateRootMotion,
                                             AvatarStep::Retarget, AvatarStep::IKPass, AvatarStep::WriteSkeleton};

// flag is updateBasePose for the retarget and updateGoals for the IK pass.
inline void RunAvatarStep(AvatarStep step, const AvatarConstant& avatar, AvatarRecords& records, bool flag)
{
    using namespace animation;
    AvatarInput& input = *records.input;
    AvatarWorkspace& workspace = *records.workspace;
    AvatarMemory& memory = *records.memory;
    AvatarOutput& output = *records.output;
    switch (step) {
    case AvatarStep::RootMotionWithPivot:
        AvatarRootMotionWithPivot(avatar, input, workspace, memory, output);
        break;
    case AvatarStep::IntegrateRootMotion:
        AvatarIntegrateRootMotion(avatar, input, workspace, memory, output);
        break;
    case AvatarStep::Retarget:
        AvatarRetarget(avatar, input, workspace, memory, output, flag);
        break;
    case AvatarStep::IKPass:
        AvatarIKPass(avatar, input, workspace, memory, output, flag);
        break;
    case AvatarStep::WriteSkeleton:
        AvatarWriteSkeleton(avatar, input, workspace, memory, output);
        break;
    }
}

// The human pose of the T-pose avatar's reference pose, weights and hints 0.
inline human::HumanPose TPoseHumanPose(const avatar_fixture::TPoseAvatar& avatar, BlobAllocator& allocator)
{
    human::HumanPose pose;
    const animation::Skeleton& skeleton = *avatar.human.skeleton;
    SkeletonPose* scratch[4] = {};
    for (SkeletonPose*& entry : scratch)
        entry = animation::NewSkeletonPose(skeleton, allocator);
    if (scratch[0] && scratch[1] && scratch[2] && scratch[3])
        human::RetargetFrom(*avatar.human.record, *avatar.human.defaultPose, pose, *scratch[0], *scratch[1],
                            *scratch[2], *scratch[3], nullptr);
    for (SkeletonPose* entry : scratch)
        animation::FreeSkeletonPose(entry, allocator);
    return pose;
}

// Bytes of two values compared over [begin, end), skipping padding the caller leaves out.
template <typename T> bool SameBytes(const T& a, const T& b, size_t begin = 0, size_t end = sizeof(T))
{
    return std::memcmp(reinterpret_cast<const char*>(&a) + begin, reinterpret_cast<const char*>(&b) + begin,
                       end - begin) == 0;
}

template <typename Pose> void ExpectSamePoseBits(const Pose* a, const Pose* b, const char* what)
{
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a)
        return;
    ASSERT_EQ(a->m_Count, b->m_Count) << what;
    EXPECT_EQ(0, std::memcmp(a->m_X.Get(), b->m_X.Get(), a->m_Count * sizeof(a->m_X[0]))) << what;
}

// Field by field: the records carry padding that no step writes.
inline void ExpectSameHumanPoseBits(const human::HumanPose* a, const human::HumanPose* b, const char* what)
{
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a)
        return;
    EXPECT_TRUE(SameBytes(a->m_RootX, b->m_RootX)) << what << " root";
    EXPECT_TRUE(SameBytes(a->m_LookAtPosition, b->m_LookAtPosition)) << what << " look-at";
    EXPECT_TRUE(SameBytes(a->m_LookAtWeight, b->m_LookAtWeight)) << what << " look-at weight";
    for (int32_t goal = 0; goal < human::kGoalCount; ++goal) {
        const human::HumanGoal &x = a->m_GoalArray[goal], &y = b->m_GoalArray[goal];
        EXPECT_TRUE(SameBytes(x.m_X, y.m_X) && SameBytes(x.m_WeightT, y.m_WeightT) &&
                    SameBytes(x.m_WeightR, y.m_WeightR) && SameBytes(x.m_HintT, y.m_HintT) &&
                    SameBytes(x.m_HintWeightT, y.m_HintWeightT))
            << what << " goal " << goal;
    }
    for (const auto hand : {&human::HumanPose::m_LeftHandPose, &human::HumanPose::m_RightHandPose}) {
        const human::HandPose &x = a->*hand, &y = b->*hand;
        EXPECT_TRUE(SameBytes(x.m_GrabX, y.m_GrabX) && SameBytes(x.m_DoFArray, y.m_DoFArray) &&
                    SameBytes(x.m_Override, y.m_Override) && SameBytes(x.m_CloseOpen, y.m_CloseOpen) &&
                    SameBytes(x.m_InOut, y.m_InOut) && SameBytes(x.m_Grab, y.m_Grab))
            << what << " hand";
    }
    EXPECT_TRUE(SameBytes(a->m_DoFArray, b->m_DoFArray)) << what << " muscles";
    EXPECT_TRUE(SameBytes(a->m_TDoFArray, b->m_TDoFArray)) << what << " translation DoF";
}

// Every value the steps can write, bit for bit.
inline void ExpectSameRecordBits(const AvatarRecords& a, const AvatarRecords& b)
{
    using animation::AvatarMemory;
    using animation::MotionOutput;
    EXPECT_TRUE(SameBytes(*a.input, *b.input)) << "input";
    EXPECT_TRUE(SameBytes(*a.memory, *b.memory, 0, offsetof(AvatarMemory, m_SkeletonPoseOutputReady) + 1)) << "memory";
    const animation::AvatarOutput &x = *a.output, &y = *b.output;
    EXPECT_TRUE(SameBytes(x.m_NextAvatarX, y.m_NextAvatarX) && x.m_UpdateGoals == y.m_UpdateGoals &&
                x.m_IKPassRequested == y.m_IKPassRequested && x.m_WritePending == y.m_WritePending)
        << "output";
    ExpectSamePoseBits(x.m_SkeletonPose0.Get(), y.m_SkeletonPose0.Get(), "output pose 0");
    ExpectSamePoseBits(x.m_SkeletonPose1.Get(), y.m_SkeletonPose1.Get(), "output pose 1");
    ExpectSamePoseBits(x.m_SkeletonPose2.Get(), y.m_SkeletonPose2.Get(), "output pose 2");
    const animation::AvatarWorkspace &u = *a.workspace, &v = *b.workspace;
    ASSERT_EQ(u.m_MotionOutput == nullptr, v.m_MotionOutput == nullptr);
    if (u.m_MotionOutput) {
        EXPECT_TRUE(SameBytes(u.m_MotionOutput->DeltaTime, v.m_MotionOutput->DeltaTime) &&
                    SameBytes(*u.m_MotionOutput, *v.m_MotionOutput, offsetof(MotionOutput, Velocity),
                              offsetof(MotionOutput, RightFootSpeedQ) + sizeof(float)))
            << "motion output";
    }
    ExpectSameHumanPoseBits(u.m_HumanPose, v.m_HumanPose, "human pose");
    ExpectSameHumanPoseBits(u.m_HumanPoseBase, v.m_HumanPoseBase, "base human pose");
    ExpectSamePoseBits(u.m_AvatarPose, v.m_AvatarPose, "avatar pose");
    ExpectSamePoseBits(u.m_AvatarMatrices, v.m_AvatarMatrices, "avatar matrices");
}

} // namespace avatar_steps_rig
