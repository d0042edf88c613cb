#pragma once

// The built sample's first scene loaded as the player loads it, with the player's time manager on a test clock,
// a job system and the director's manager: the gate's Animator (controller "GateController" over the clips
// "GateDown" and "GateRaise", the bar's position curve; avatar "GateAvatar") found in it, and frames run as the
// player loop runs them.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Loading/Tests/Support/SceneLoadFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <filesystem>
#include <string>

inline double g_GateAnimatorNow = 0.0;
inline double GateAnimatorClock()
{
    return g_GateAnimatorNow;
}

// One frame as the player loop runs the director, on the test clock: the clock moves, the frame-time update, the
// fixed steps with phases 0 and 1, then phases 2 to 6.
inline void RunDirectorFrame(TimeManager& time, double seconds)
{
    g_GateAnimatorNow += seconds;
    time.Update();
    DirectorManager* director = DirectorManager::Get();
    director->UpdateFrameTime();
    while (time.StepFixed()) {
        director->UpdateFixedTime();
        director->UpdatePhase(0);
        director->UpdatePhase(1);
    }
    for (int phase = 2; phase < kDirectorPhaseCount; ++phase)
        director->UpdatePhase(phase);
}

class GateAnimatorTest : public SceneLoadTest
{
protected:
    void SetUp() override
    {
        g_GateAnimatorNow = 0.0;
        TimeManager::SetClock(&GateAnimatorClock);
        SceneLoadTest::SetUp();
        m_Time = Make<TimeManager>();
        ASSERT_NE(m_Time, nullptr);
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        CreateJobSystem(3);
        CreateDirectorManager();
        for (const char* file : {"level0", "sharedassets0.assets", "sharedassets0.resource"})
            std::filesystem::copy_file(std::filesystem::path(ORBEL_SAMPLE_DATA) / file,
                                       std::filesystem::path(m_Folder.Path()) / file);
    }

    void TearDown() override
    {
        DestroyDirectorManager();
        DestroyJobSystem();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        SceneLoadTest::TearDown();
        TimeManager::SetClock(nullptr);
    }

    void RecordMoreClassCallbacks() override
    {
        SceneLoadTest::RecordMoreClassCallbacks();
        RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
        RegisterMeshRendererClassCallbacks();
        RegisterSkinnedMeshRendererClassCallbacks();
        RegisterAnimationClasses();
    }

    // The gate's Animator, awake.
    Animator* LoadGateAnimator()
    {
        Scene* scene = LoadNow("level0", "sharedassets0.assets", 0, kLoadScenePlayerStart);
        if (!scene)
            return nullptr;
        GameObject* gate = nullptr;
        scene->ForEachRoot([&gate](Transform& root) {
            if (root.GetGameObject().GetName() == std::string("Gate"))
                gate = &root.GetGameObject();
        });
        if (!gate)
            return nullptr;
        return static_cast<Animator*>(gate->FindComponentExactClass(Animator::kClassID));
    }

    void Frame(double seconds) { RunDirectorFrame(*m_Time, seconds); }

    static float BarHeight(Animator& animator)
    {
        Transform* bar = animator.GetGameObject().QueryTransform()->FindByPath("Bar");
        return bar ? bar->GetLocalPosition().y : -1.0f;
    }

    TimeManager* m_Time = nullptr;
};
