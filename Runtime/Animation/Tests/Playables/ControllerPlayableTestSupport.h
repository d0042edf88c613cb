#pragma once

#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/Playables/PlayableTestSupport.h"
#include "Runtime/Foundation/Hash/CRC32.h"

#include <string>

// The courtyard controller: parameters of every kind, two state machines and three layers.
//   Parameters: "Speed" float (default 1.5), "Count" int (default 4), "Open" bool, "Jump" trigger, "Lift" float
//   driven by an Animator curve of clip 0.
//   Layer 0 "Base" runs machine 0: "Idle" (clip 0) goes to "Walk" (clip 1) on "Jump" after exit time 0.5, "Walk"
//   goes back to "Idle" when "Open" is set. Layer 1 (a name of 130 bytes) runs machine 1: one state "Rest".
//   Layer 2 "Synced" plays machine 0 with its second motion set; it affects the machine's timing when the builder's
//   argument points at true.
namespace controllerplayabletests {

inline uint32_t Hash(const char* text)
{
    return ComputeStringCRC32(text);
}

inline const std::string& LongLayerName()
{
    static const std::string name = std::string(127, 'u') + "per";
    return name;
}

inline animation::StateDescription StateNamed(const char* name, const char* path)
{
    animation::StateDescription description;
    description.m_NameID = Hash(name);
    description.m_PathID = Hash(path);
    description.m_FullPathID = Hash((std::string("Courtyard.") + path).c_str());
    description.m_Loop = true;
    return description;
}

inline animation::ControllerConstant* BuildCourtyardController(BlobAllocator& allocator, void* syncedTiming)
{
    using namespace controllerfixtures;
    const ParameterLayout parameters = NewParameterLayout({{Hash("Speed"), kFloatValue},
                                                           {Hash("Count"), kIntValue},
                                                           {Hash("Open"), kBoolValue},
                                                           {Hash("Jump"), kTriggerValue},
                                                           {Hash("Lift"), kFloatValue}},
                                                          allocator);
    parameters.defaults->m_FloatValues[0] = 1.5f;
    parameters.defaults->m_IntValues[0] = 4;

    ConditionConstant jump;
    jump.m_ConditionMode = 1;
    jump.m_EventID = Hash("Jump");
    TransitionConstant* toWalk = NewTransition(1, {jump}, allocator);
    toWalk->m_HasExitTime = true;
    toWalk->m_ExitTime = 0.5f;
    toWalk->m_TransitionDuration = 0.25f;
    toWalk->m_ID = Hash("IdleToWalk");
    toWalk->m_FullPathID = Hash("Base.Idle -> Base.Walk");
    ConditionConstant open;
    open.m_ConditionMode = 1;
    open.m_EventID = Hash("Open");
    TransitionConstant* toIdle = NewTransition(0, {open}, allocator);

    StateConstant* machine0States[] = {
        NewState({toWalk}, {CreateSingleClipBlendTree(0, allocator), CreateSingleClipBlendTree(1, allocator)},
                 allocator, StateNamed("Idle", "Base.Idle")),
        NewState({toIdle}, {CreateSingleClipBlendTree(1, allocator), CreateSingleClipBlendTree(0, allocator)},
                 allocator, StateNamed("Walk", "Base.Walk"))};
    StateConstant* machine1States[] = {
        NewState({}, {CreateSingleClipBlendTree(0, allocator)}, allocator, StateNamed("Rest", "Upper.Rest"))};
    StateMachineConstant* machines[] = {
        NewStateMachineConstant(machine0States, 2, 0, nullptr, 0, nullptr, 0, 2, allocator),
        NewStateMachineConstant(machine1States, 1, 0, nullptr, 0, nullptr, 0, 1, allocator)};

    LayerConstant* layers[] = {CreateLayerConstant(0, 0, allocator), CreateLayerConstant(1, 0, allocator),
                               CreateLayerConstant(0, 1, allocator)};
    layers[0]->m_Binding = Hash("Base");
    layers[1]->m_Binding = CRC32End(CRC32Update(CRC32Begin(), LongLayerName().data(), 127));
    layers[1]->m_LayerBlendingMode = 1;
    layers[2]->m_Binding = Hash("Synced");
    layers[2]->m_SyncedLayerAffectsTiming = syncedTiming && *static_cast<bool*>(syncedTiming);
    return CreateControllerConstant(3, layers, 2, machines, parameters.constant, parameters.defaults, allocator);
}

class ControllerPlayableTest : public AnimationPlayableTest
{
protected:
    void TearDown() override
    {
        if (playable)
            DropTree(playable);
        playable = nullptr;
        AnimationPlayableTest::TearDown();
    }

    // Clip 0 also drives "Lift" through an Animator curve.
    AnimationClip* NewCourtyardClip(bool drivesLift, float length = 1.0f)
    {
        AnimationClip* clip = NewClip({0.0f, length, true}, false);
        clip->GetBindingConstant().genericBindings.push_back(
            drivesLift ? clipsetfixtures::FloatCurve(0, Hash("Lift"), 95) : clipsetfixtures::FloatCurve(7, 9));
        return clip;
    }

    // Clip 1 lasts clip1Length seconds; syncedTiming lets layer 2 weigh machine 0's timing.
    AnimatorController* NewCourtyardController(bool syncedTiming = false, float clip1Length = 1.0f)
    {
        AnimatorController* controller = Produce<AnimatorController>();
        controller->SetName("Courtyard");
        for (const char* name : {"Speed", "Count", "Open", "Jump", "Lift", "Base", "Synced"})
            controller->SetString(Hash(name), name);
        clips[0] = NewCourtyardClip(true);
        clips[1] = NewCourtyardClip(false, clip1Length);
        AnimationClipReferences references(kMemDynamicArray);
        references.push_back(PPtr<AnimationClip>(clips[0]));
        references.push_back(PPtr<AnimationClip>(clips[1]));
        controller->SetAnimationClips(references);
        EXPECT_TRUE(controller->BuildController(&BuildCourtyardController, &syncedTiming));
        controller->AwakeAfterLoad(0);
        return controller;
    }

    AnimatorControllerPlayable* NewPlayable(RuntimeAnimatorController* controller)
    {
        playable = NewAnimationPlayable<AnimatorControllerPlayable>(nodes);
        if (controller)
            playable->SetController(controller);
        return playable;
    }

    // The Animator's own drive of a frame.
    void Update(float dt)
    {
        const FrameData frame = Frame(++updateId, time, time + dt);
        time += dt;
        playable->PrepareFrame(frame, nullptr);
    }

    AnimatorStateInfo Current(int32_t layer = 0)
    {
        AnimatorStateInfo info;
        EXPECT_TRUE(playable->GetAnimatorStateInfo(layer, 0, info));
        return info;
    }

    AnimatorControllerPlayable* playable = nullptr;
    AnimationClip* clips[2] = {};
    int32_t updateId = 0;
    double time = 0.0;
};

} // namespace controllerplayabletests
