#pragma once

// What the Animator benchmarks share: the world they run in (object model, time manager on a bench clock, workers,
// director) and a clip with a controller over it, baked by the data writer from their descriptions.
#include "ObjectModelBenchScope.h"
#include "PlayerJobSystemScope.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/TimeManager.h"
#include "Tools/DataWriter/AnimationDescription.h"
#include "Tools/DataWriter/ControllerDescription.h"
#include "Tools/DataWriter/JsonDocument.h"

#include <cstdio>
#include <string>

inline double g_AnimatorBenchNow = 0.0;
inline double AnimatorBenchClock()
{
    return g_AnimatorBenchNow;
}

inline void RegisterAnimatorBenchClasses()
{
    RegisterAnimationClasses();
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
}

// The object model with the animation classes, the time manager on the bench clock, the workers (-1: the player's)
// and the director's manager; everything made meanwhile is deleted with it.
class AnimatorBenchWorld
{
public:
    explicit AnimatorBenchWorld(int workers) : m_Objects(&RegisterAnimatorBenchClasses), m_Jobs(true, workers)
    {
        g_AnimatorBenchNow = 0.0;
        TimeManager::SetClock(&AnimatorBenchClock);
        m_Time = static_cast<TimeManager*>(
            ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        m_Time->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        CreateDirectorManager();
    }

    ~AnimatorBenchWorld()
    {
        ObjectModelBenchScope::DeleteAll();
        DirectorManager::Get()->UpdatePhase(2);
        DestroyDirectorManager();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        TimeManager::SetClock(nullptr);
    }

    AnimatorBenchWorld(const AnimatorBenchWorld&) = delete;
    AnimatorBenchWorld& operator=(const AnimatorBenchWorld&) = delete;

    // A frame as the player loop runs the Animators: the clock moves, the time updates, phases 3 and 4.
    void AnimatorFrame(double seconds)
    {
        g_AnimatorBenchNow += seconds;
        m_Time->Update();
        DirectorManager* director = DirectorManager::Get();
        director->UpdateFrameTime();
        director->UpdatePhase(3);
        director->UpdatePhase(4);
    }

private:
    ObjectModelBenchScope m_Objects;
    PlayerJobSystemScope m_Jobs;
    TimeManager* m_Time = nullptr;
};

// The controller description's clip reference with m_PathID 1 is the clip. Null, the error printed, when either does
// not bake; the clip goes to clipOut when given.
inline AnimatorController* BakeClipAndController(const std::string& clipText, const char* controllerText,
                                                 const char* clipName, const char* controllerName,
                                                 AnimationClip** clipOut = nullptr)
{
    rapidjson::Document clipDescription;
    rapidjson::Document controllerDescription;
    std::string error;
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    clip->SetName(clipName);
    if (!ParseDescriptionJson(clipText, clipDescription, error) ||
        !DescribeClipAnimation(clipDescription, *clip, "animation.", error)) {
        std::fprintf(stderr, "clip: %s\n", error.c_str());
        return nullptr;
    }
    clip->AwakeAfterLoad(0);
    auto* controller = static_cast<AnimatorController*>(
        ProduceObject(AnimatorController::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    controller->SetName(controllerName);
    const int clipID = clip->GetInstanceID();
    const auto clips = [clipID](int64_t pathID) { return pathID == 1 ? clipID : 0; };
    if (!ParseDescriptionJson(controllerText, controllerDescription, error) ||
        !DescribeController(controllerDescription, *controller, clips, "controller.", error)) {
        std::fprintf(stderr, "controller: %s\n", error.c_str());
        return nullptr;
    }
    controller->AwakeAfterLoad(0);
    if (clipOut)
        *clipOut = clip;
    return controller;
}
