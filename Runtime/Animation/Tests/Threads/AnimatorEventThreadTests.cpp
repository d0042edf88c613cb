// Animators whose clips have events collect the ranges to fire in their evaluation jobs, which workers share with
// the calling thread once a batch is large enough; the main thread fires and frees them. Run under the thread
// sanitizer by ./test.sh thread.
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Tests/Playables/PlayableTestSupport.h"
#include "Runtime/Animation/Tests/Support/ChimeController.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Player/TimeManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

double g_Now = 0.0;
double TestClock()
{
    return g_Now;
}

class AnimatorEventThreadTest : public AnimationPlayableTest
{
protected:
    // The player's time manager, none of the object model's stand-ins.
    void RecordStandInClasses() override
    {
        RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
    }

    void SetUp() override
    {
        AnimationPlayableTest::SetUp();
        g_Now = 0.0;
        TimeManager::SetClock(&TestClock);
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        CreateJobSystem(3);
        CreateDirectorManager();
    }

    void TearDown() override
    {
        // The Animators first: their playback states go to the manager's removal queue, which it then frees.
        AnimationPlayableTest::TearDown();
        DestroyDirectorManager();
        DestroyJobSystem();
        TimeManager::SetClock(nullptr);
    }

    // One frame of the director's phases on the test clock.
    void Frame(double seconds)
    {
        g_Now += seconds;
        m_Time->Update();
        DirectorManager* director = DirectorManager::Get();
        director->UpdateFrameTime();
        while (m_Time->StepFixed()) {
            director->UpdateFixedTime();
            director->UpdatePhase(0);
            director->UpdatePhase(1);
        }
        for (int phase = 2; phase < kDirectorPhaseCount; ++phase)
            director->UpdatePhase(phase);
    }

    TimeManager* m_Time = nullptr;
};

TEST_F(AnimatorEventThreadTest, ManyAnimatorsCollectTheirEventRangesOnTheWorkersAndFreeThemEachFrame)
{
    ASSERT_GT(GetJobWorkerCount(), 0u);
    AnimationClip* clip = NewClip({0.0f, 1.0f, true}, true);
    AnimationEvent halfway;
    halfway.time = 0.5f;
    halfway.functionName = "Chime";
    clip->AddEvent(halfway);
    AnimationClipReferences clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(clip));
    AnimatorController* controller = Produce<AnimatorController>();
    controller->SetAnimationClips(clips);
    ASSERT_TRUE(controller->BuildController(&BuildChimeController, nullptr));
    controller->AwakeAfterLoad(0);

    // More work than one thread keeps: every batch asks workers to help.
    constexpr int kAnimators = 2500;
    std::vector<Animator*> animators;
    for (int index = 0; index < kAnimators; ++index) {
        GameObject* gameObject = CreateGameObjectWithComponents("Chimes", "Transform", "Animator", nullptr);
        auto* animator = static_cast<Animator*>(gameObject->FindComponentExactClass(Animator::kClassID));
        animator->SetRuntimeAnimatorController(controller);
        ASSERT_TRUE(animator->EnsureInitialized());
        ASSERT_TRUE(animator->ClipsHaveEvents());
        animators.push_back(animator);
    }
    // 1.2 seconds: each Animator's clip passes both its events, and loops.
    for (int frame = 0; frame < 36; ++frame) {
        Frame(1.0 / 30.0);
        for (Animator* animator : animators)
            ASSERT_TRUE(animator->GetCollectedAnimationEvents().empty());
    }
    for (Animator* animator : {animators.front(), animators.back()}) {
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetAnimatorStateInfo(0, 0, info));
        EXPECT_GT(info.normalizedTime, 1.0f);
    }
}

// Recording copies each Animator's blocks on the main thread between the batches; walking back restores them there
// before the evaluation jobs read them on the workers.
TEST_F(AnimatorEventThreadTest, ManyAnimatorsRecordAndWalkBackWhileTheirJobsRunOnTheWorkers)
{
    ASSERT_GT(GetJobWorkerCount(), 0u);
    AnimationClipReferences clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(NewClip({0.0f, 1.0f, true}, true)));
    AnimatorController* controller = Produce<AnimatorController>();
    controller->SetAnimationClips(clips);
    ASSERT_TRUE(controller->BuildController(&BuildChimeController, nullptr));
    controller->AwakeAfterLoad(0);

    constexpr int kAnimators = 2500;
    std::vector<Animator*> animators;
    for (int index = 0; index < kAnimators; ++index) {
        GameObject* gameObject = CreateGameObjectWithComponents("Recorder", "Transform", "Animator", nullptr);
        auto* animator = static_cast<Animator*>(gameObject->FindComponentExactClass(Animator::kClassID));
        animator->SetRuntimeAnimatorController(controller);
        ASSERT_TRUE(animator->EnsureInitialized());
        animator->StartRecording(0);
        animators.push_back(animator);
    }
    std::vector<float> recorded;
    for (int frame = 0; frame < 10; ++frame) {
        Frame(1.0 / 30.0);
        AnimatorStateInfo info;
        ASSERT_TRUE(animators.back()->GetAnimatorStateInfo(0, 0, info));
        recorded.push_back(info.normalizedTime);
    }
    for (Animator* animator : animators)
        animator->SetSpeed(-1.0f);
    for (int frame = 0; frame < 5; ++frame)
        Frame(1.0 / 30.0);
    for (Animator* animator : {animators.front(), animators.back()}) {
        EXPECT_EQ(animator->GetRecorder().GetFrameCount(), 10u);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetAnimatorStateInfo(0, 0, info));
        EXPECT_LT(info.normalizedTime, recorded[6]);
        EXPECT_GE(info.normalizedTime, recorded[3]);
    }
}

} // namespace
