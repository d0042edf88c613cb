#include "Runtime/Animation/Evaluation/Avatar/AvatarSteps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarStepsRig.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace animation;
using avatar_steps_rig::AvatarRecords;
using avatar_steps_rig::AvatarStep;
using math::float4;

namespace {

constexpr uint32_t kAnimatorCount = 64;

// One animator's share of a frame: the shared avatar, its own records and its flags for the retarget and IK steps.
struct AvatarJobAnimator
{
    AvatarJobAnimator(const AvatarConstant& shared, bool hasTransformHierarchy, BlobAllocator& allocator)
        : avatar(shared), records(shared, hasTransformHierarchy, allocator)
    {
    }
    void Run(AvatarStep step)
    {
        const bool flag = step == AvatarStep::Retarget ? updateBasePose : updateGoals;
        avatar_steps_rig::RunAvatarStep(step, avatar, records, flag);
    }

    const AvatarConstant& avatar;
    AvatarRecords records;
    bool updateBasePose = true;
    bool updateGoals = false;
};

template <AvatarStep kStep> void AvatarStepJob(void* animator)
{
    static_cast<AvatarJobAnimator*>(animator)->Run(kStep);
}

JobFunction AvatarStepJobOf(AvatarStep step)
{
    switch (step) {
    case AvatarStep::RootMotionWithPivot:
        return &AvatarStepJob<AvatarStep::RootMotionWithPivot>;
    case AvatarStep::IntegrateRootMotion:
        return &AvatarStepJob<AvatarStep::IntegrateRootMotion>;
    case AvatarStep::Retarget:
        return &AvatarStepJob<AvatarStep::Retarget>;
    case AvatarStep::IKPass:
        return &AvatarStepJob<AvatarStep::IKPass>;
    case AvatarStep::WriteSkeleton:
        break;
    }
    return &AvatarStepJob<AvatarStep::WriteSkeleton>;
}

xform TurnedAbout(const float4& t, float angleY)
{
    xform x;
    x.t = t;
    x.q = math::normalize(float4(0.0f, std::sin(angleY / 2.0f), 0.0f, std::cos(angleY / 2.0f)));
    return x;
}

// Animator n's frame, the same for the same n: its own motion, feet, goals, muscles, time step and settings.
void FillAvatarJobFrame(AvatarJobAnimator& animator, uint32_t n, const human::HumanPose& tPose)
{
    const float f = static_cast<float>(n);
    AvatarInput& input = *animator.records.input;
    input.m_DeltaTime = n % 16 == 7 ? 0.0f : 0.02f + 0.005f * static_cast<float>(n % 7);
    input.m_FeetPivotActive = 0.25f * static_cast<float>(n % 5);
    input.m_StabilizeFeet = n % 3 != 0;
    input.m_FootGoalPass = n % 4 != 1;
    animator.updateBasePose = n % 3 != 2;
    animator.updateGoals = n % 2 == 0;

    AvatarMemory& memory = *animator.records.memory;
    memory.m_FirstEval = n % 5 == 0;
    memory.m_AvatarX = TurnedAbout(float4(0.1f * f, 0.0f, -0.05f * f, 0.0f), 0.1f * f);
    memory.m_LeftFootX = TurnedAbout(float4(-0.1f, 0.08f, 0.01f * static_cast<float>(n % 4), 0.0f), 0.02f * f);
    memory.m_RightFootX = TurnedAbout(float4(0.1f, 0.08f, -0.01f * static_cast<float>(n % 3), 0.0f), -0.01f * f);
    memory.m_Pivot = float4(0.01f * f, 0.0f, 0.02f, 0.0f);
    memory.m_PivotWeight = 0.1f * static_cast<float>(n % 10);

    MotionOutput& motion = *animator.records.workspace->m_MotionOutput;
    motion.DeltaTime = input.m_DeltaTime;
    motion.Velocity = float4(0.1f * static_cast<float>(n % 3), 0.0f, 1.0f + 0.05f * f, 0.0f);
    motion.AngularVelocity = float4(0.0f, 0.2f * (static_cast<float>(n % 5) - 2.0f), 0.0f, 0.0f);
    motion.LeftFootX = TurnedAbout(float4(-0.1f, 0.0f, 0.02f * static_cast<float>(n % 6), 0.0f), 0.03f * f);
    motion.RightFootX = TurnedAbout(float4(0.1f, 0.0f, -0.02f * static_cast<float>(n % 5), 0.0f), 0.0f);
    motion.RootMotionXZWeight = static_cast<float>(n % 4) / 3.0f;
    motion.LeftFootSpeedT = 0.05f * static_cast<float>(n % 6);
    motion.LeftFootSpeedQ = 0.1f * static_cast<float>(n % 7);
    motion.RightFootSpeedT = 0.3f * static_cast<float>(n % 4);
    motion.RightFootSpeedQ = 0.5f * static_cast<float>(n % 3);

    human::HumanPose& pose = *animator.records.workspace->m_HumanPose;
    pose = tPose;
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
        pose.m_DoFArray[muscle] += 0.02f * static_cast<float>((n + static_cast<uint32_t>(muscle)) % 7) - 0.06f;
    for (int32_t goal = 0; goal < human::kGoalCount; ++goal) {
        human::HumanGoal& record = pose.m_GoalArray[goal];
        record.m_X.t = record.m_X.t + float4(0.01f * static_cast<float>(n % 3), 0.005f * static_cast<float>(goal),
                                             -0.01f * static_cast<float>(n % 2), 0.0f);
        if (n % 3 == 0 && goal >= human::kLeftHandGoal)
            record.m_WeightT = 0.5f;
    }
    if (n % 8 == 0) {
        pose.m_LookAtPosition = float4(1.0f, 1.6f, 2.0f, 0.0f);
        pose.m_LookAtWeight = float4(0.5f, 0.3f, 0.8f, 1.0f);
    }
}

class AvatarStepJobs : public testing::Test
{
protected:
    void SetUp() override { CreateJobSystem(4); }
    void TearDown() override { DestroyJobSystem(); }
};

// Every step kind runs as one job list over all animators, waited for before the next kind; a serial run of the
// same frames on copies of the records must come out bit for bit the same.
TEST_F(AvatarStepJobs, EveryStepKindAsJobsMatchesASerialRunBitForBit)
{
    CountingBlobAllocator allocator;
    avatar_fixture::TPoseAvatar fixture(allocator);
    ASSERT_TRUE(fixture.avatar);
    const human::HumanPose tPose = avatar_steps_rig::TPoseHumanPose(fixture, allocator);
    std::vector<std::unique_ptr<AvatarJobAnimator>> jobs, serial;
    for (uint32_t n = 0; n < kAnimatorCount; ++n) {
        for (auto* set : {&jobs, &serial}) {
            set->push_back(std::make_unique<AvatarJobAnimator>(*fixture.avatar, n % 2 == 0, allocator));
            ASSERT_TRUE(set->back()->records.Made());
            FillAvatarJobFrame(*set->back(), n, tPose);
        }
    }

    for (int frame = 0; frame < 2; ++frame) {
        for (const AvatarStep step : avatar_steps_rig::kFrameSteps) {
            std::vector<JobListEntry> entries;
            for (const std::unique_ptr<AvatarJobAnimator>& animator : jobs)
                entries.push_back({AvatarStepJobOf(step), animator.get()});
            JobTicket ticket;
            SubmitJobList(ticket, entries.data(), kAnimatorCount);
            WaitForJobTicket(ticket);
            for (const std::unique_ptr<AvatarJobAnimator>& animator : serial)
                animator->Run(step);
        }
        // What the animator does after a frame in which time passed.
        for (auto* set : {&jobs, &serial})
            for (const std::unique_ptr<AvatarJobAnimator>& animator : *set)
                if (animator->records.input->m_DeltaTime != 0.0f)
                    animator->records.memory->m_FirstEval = false;
    }

    for (uint32_t n = 0; n < kAnimatorCount; ++n) {
        SCOPED_TRACE(n);
        const AvatarRecords& records = jobs[n]->records;
        avatar_steps_rig::ExpectSameRecordBits(records, serial[n]->records);
        // The write ran: node 0 holds the avatar's transform.
        const xform& avatarX = records.memory->m_AvatarX;
        if (records.workspace->m_AvatarPose) {
            EXPECT_TRUE(avatar_steps_rig::SameBytes(records.workspace->m_AvatarPose->m_X[0], avatarX));
        } else {
            EXPECT_TRUE(
                avatar_steps_rig::SameBytes(records.workspace->m_AvatarMatrices->m_X[0], XformToAffine(avatarX)));
        }
    }
}

} // namespace
