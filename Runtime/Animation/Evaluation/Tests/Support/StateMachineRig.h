#pragma once

#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Controller/OffsetArray.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineEvaluation.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineTransitions.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/StateMachineDoubles.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <cstdint>
#include <vector>

// A state machine written in a few lines, with everything one evaluation needs: parameters, clips of chosen
// lengths, scratch, memory, the graph and dispatcher doubles. Blocks stay with the counting allocator until the rig
// goes.
namespace statemachinerig {

using namespace animation;
using namespace statemachinedoubles;

// Parameter IDs: a float, an integer, a bool and two triggers.
constexpr uint32_t kFloatParam = 10;
constexpr uint32_t kIntParam = 11;
constexpr uint32_t kBoolParam = 12;
constexpr uint32_t kTriggerA = 13;
constexpr uint32_t kTriggerB = 14;
constexpr uint32_t kClipCount = 4;

struct TransitionDescription
{
    uint32_t destination = 0;
    std::vector<ConditionConstant> conditions;
    bool hasExitTime = false;
    float exitTime = 0.0f;
    float duration = 0.0f;
    bool fixed = false;
    float offset = 0.0f;
    int32_t interruptionSource = 0;
    bool ordered = false;
    bool toSelf = false;
};

struct StateWanted
{
    uint32_t nameID = 0;
    std::vector<TransitionConstant*> transitions;
    // One per motion set: a clip index, or kBlendTreeNoID for no tree there.
    std::vector<uint32_t> clips = {0};
    float speed = 1.0f;
    uint32_t speedParamID = 0;
    bool mirror = false;
    bool writeDefaults = true;
    bool ikOnFeet = false;
    float cycleOffset = 0.0f;
};

class StateMachineRig
{
public:
    StateMachineRig()
    {
        values = CreateValueArrayConstant(kFloatValue, 5, allocator);
        const ValueConstant layout[] = {{kFloatParam, 0, kFloatValue, 0},
                                        {kIntParam, 0, kIntValue, 0},
                                        {kBoolParam, 0, kBoolValue, 0},
                                        {kTriggerA, 0, kTriggerValue, 1},
                                        {kTriggerB, 0, kTriggerValue, 2}};
        for (uint32_t i = 0; i < 5; ++i)
            values->m_ValueArray[i] = layout[i];
        parameters = CreateValueArray(*values, allocator);
        for (uint32_t i = 0; i < kClipCount; ++i) {
            muscles[i].m_StartTime = 0.0f;
            muscles[i].m_StopTime = 1.0f;
            clipList[i] = {clips.Clip(i), &muscles[i]};
        }
    }

    // A clip's length, in the list and in the playables alike.
    void SetClipLength(uint32_t clip, float length)
    {
        muscles[clip].m_StopTime = length;
        clips.lengths[clip] = length;
    }

    void Conditions(OffsetPtr<OffsetPtr<ConditionConstant>>& field, uint32_t& count,
                    const std::vector<ConditionConstant>& conditions)
    {
        std::vector<ConditionConstant*> records;
        for (const ConditionConstant& condition : conditions) {
            records.push_back(NewBlobElements<ConditionConstant>(allocator, 1));
            *records.back() = condition;
        }
        NewOffsetArray(field, count, uint32_t(records.size()), records.data(), allocator);
    }

    TransitionConstant* Transition(const TransitionDescription& description)
    {
        TransitionConstant* transition = NewBlobElements<TransitionConstant>(allocator, 1);
        Conditions(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, description.conditions);
        transition->m_DestinationState = description.destination;
        transition->m_HasExitTime = description.hasExitTime;
        transition->m_ExitTime = description.exitTime;
        transition->m_TransitionDuration = description.duration;
        transition->m_HasFixedDuration = description.fixed;
        transition->m_TransitionOffset = description.offset;
        transition->m_InterruptionSource = description.interruptionSource;
        transition->m_OrderedInterruption = description.ordered;
        transition->m_CanTransitionToSelf = description.toSelf;
        return transition;
    }

    SelectorStateConstant* Selector(bool entry, uint32_t fullPathID,
                                    const std::vector<std::pair<uint32_t, std::vector<ConditionConstant>>>& arms)
    {
        SelectorStateConstant* selector = NewBlobElements<SelectorStateConstant>(allocator, 1);
        selector->m_IsEntry = entry;
        selector->m_FullPathID = fullPathID;
        std::vector<SelectorTransitionConstant*> transitions;
        for (const auto& [destination, conditions] : arms) {
            SelectorTransitionConstant* transition = NewBlobElements<SelectorTransitionConstant>(allocator, 1);
            transition->m_Destination = destination;
            Conditions(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, conditions);
            transitions.push_back(transition);
        }
        NewOffsetArray(selector->m_TransitionConstantArray, selector->m_TransitionConstantCount,
                       uint32_t(transitions.size()), transitions.data(), allocator);
        return selector;
    }

    StateConstant* State(const StateWanted& wanted)
    {
        std::vector<BlendTreeConstant*> trees;
        for (uint32_t clip : wanted.clips)
            trees.push_back(clip == kBlendTreeNoID ? nullptr : CreateSingleClipBlendTree(clip, allocator));
        StateDescription description;
        description.transitions = wanted.transitions.data();
        description.transitionCount = uint32_t(wanted.transitions.size());
        description.blendTrees = trees.data();
        description.motionSetCount = uint32_t(trees.size());
        description.m_Speed = wanted.speed;
        description.m_SpeedParamID = wanted.speedParamID;
        description.m_Mirror = wanted.mirror;
        description.m_WriteDefaultValues = wanted.writeDefaults;
        description.m_IKOnFeet = wanted.ikOnFeet;
        description.m_CycleOffset = wanted.cycleOffset;
        description.m_NameID = wanted.nameID;
        description.m_PathID = wanted.nameID + 1000;
        description.m_FullPathID = wanted.nameID + 2000;
        return NewStateConstant(description, allocator);
    }

    // The machine, its memory and scratch, and the frame records around them.
    void Build(std::vector<StateConstant*> states, std::vector<TransitionConstant*> any = {},
               std::vector<SelectorStateConstant*> selectors = {}, uint32_t motionSets = 1, uint32_t defaultState = 0)
    {
        machine = NewStateMachineConstant(states.data(), uint32_t(states.size()), defaultState, any.data(),
                                          uint32_t(any.size()), selectors.data(), uint32_t(selectors.size()),
                                          motionSets, allocator);
        memory = NewStateMachineMemory(*machine, allocator);
        scratch = NewStateMachineScratch(*machine, 4, allocator);
        scratch->m_ValueConstant = values;
        scratch->m_TriggerFlags = triggerFlags;
        scratch->m_TriggerFlagCount = 3;
        input.deltaTime = 0.1f;
        input.clips = {clipList, kClipCount};
        input.values = parameters;
        input.motionSetWeights = motionSetWeights;
        input.gotoRequest = &request;
        input.firstEval = 1;
        input.dispatcher = &dispatcher;
        input.graph = &graph;
        output.root = graph.MakeRoot(motionSets);
    }

    void Step() { StepStateMachine(*machine, input, output, *memory, *scratch); }

    // Motion-set mixer i, the state mixer of a side, and a clip playable of it.
    FakePlayable* MotionSetMixer(uint32_t motionSet) { return Fake(output.root)->inputs[motionSet].source; }
    FakePlayable* StateMixer(uint32_t motionSet, int32_t port)
    {
        FakePlayable* mixer = MotionSetMixer(motionSet);
        return size_t(port) < mixer->inputs.size() ? mixer->inputs[port].source : nullptr;
    }
    float SideWeight(uint32_t motionSet, int32_t port)
    {
        FakePlayable* mixer = MotionSetMixer(motionSet);
        return size_t(port) < mixer->inputs.size() ? mixer->inputs[port].weight : -1.0f;
    }

    CountingBlobAllocator allocator;
    ValueArrayConstant* values = nullptr;
    ValueArray* parameters = nullptr;
    uint8_t triggerFlags[3] = {};
    FakeClips clips;
    ClipMuscleConstant muscles[kClipCount];
    ControllerClip clipList[kClipCount];
    float motionSetWeights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    GotoStateRequest request;
    FakeDispatcher dispatcher;
    FakePlayableGraph graph{&clips};
    StateMachineConstant* machine = nullptr;
    StateMachineMemory* memory = nullptr;
    StateMachineScratch* scratch = nullptr;
    StateMachineFrameInput input;
    StateMachineFrameOutput output;
};

inline ConditionConstant If(uint32_t mode, uint32_t id, float threshold = 0.0f)
{
    ConditionConstant condition;
    condition.m_ConditionMode = mode;
    condition.m_EventID = id;
    condition.m_EventThreshold = threshold;
    return condition;
}

} // namespace statemachinerig
