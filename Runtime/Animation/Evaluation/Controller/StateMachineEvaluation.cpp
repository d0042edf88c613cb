#include "Runtime/Animation/Evaluation/Controller/StateMachineEvaluation.h"

#include "Runtime/Animation/Evaluation/Controller/StateMachineTransitions.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace animation {

namespace {

int32_t SidePort(StateSide side)
{
    return side == StateSide::Current ? 0 : 1;
}

// Input port of a playable, or null when the graph, the playable or the port is missing.
Playable* InputAt(const StateMachinePlayableGraph* graph, const Playable* playable, int32_t port)
{
    if (!graph || !playable || port >= graph->InputCount(playable))
        return nullptr;
    return graph->Input(playable, port);
}

Playable* MotionSetMixer(const StateMachineFrameInput& input, const StateMachineFrameOutput& output, uint32_t motionSet)
{
    return InputAt(input.graph, output.root, static_cast<int32_t>(motionSet));
}

Playable* StateMixer(const StateMachineFrameInput& input, const StateMachineFrameOutput& output, uint32_t motionSet,
                     StateSide side)
{
    return InputAt(input.graph, MotionSetMixer(input, output, motionSet), SidePort(side));
}

// The memory's previous time, duration and speed modifier of one side.
struct SideTimes
{
    float& previousTime;
    float& duration;
    float& speedModifier;
};

SideTimes TimesOf(StateMachineMemory& memory, StateSide side)
{
    if (side == StateSide::Current)
        return {memory.m_CurrentStatePreviousTime, memory.m_CurrentStateDuration, memory.m_CurrentStateSpeedModifier};
    return {memory.m_NextStatePreviousTime, memory.m_NextStateDuration, memory.m_NextStateSpeedModifier};
}

// A time offset in seconds as a part of the state's duration. A state that passes in no time (its stored speed
// overflows the duration to 0) takes no offset rather than an infinite or undefined one.
float OffsetInDurations(float offset, float duration)
{
    return duration == 0.0f ? 0.0f : offset / duration;
}

int32_t& SideCode(StateMachineFrameOutput& output, StateSide side)
{
    return side == StateSide::Current ? output.currentStateCode : output.nextStateCode;
}

int32_t EvaluatedCode(uint32_t firstEval)
{
    return firstEval == 1 ? kStateEntered : kStateContinued;
}

// A side has content when its state mixer has an input of non-zero weight.
bool HasWeightedInput(const StateMachinePlayableGraph& graph, const Playable* stateMixer)
{
    if (!stateMixer)
        return false;
    for (int32_t port = 0; port < graph.InputCount(stateMixer); ++port)
        if (graph.InputWeight(stateMixer, port) != 0.0f)
            return true;
    return false;
}

void AppendPlaceholder(StateMachinePlayableGraph& graph, Playable* target, int32_t port)
{
    Playable* placeholder = graph.CreatePlaceholderPlayable();
    if (!placeholder)
        return;
    graph.Connect(placeholder, target, 0, port);
    graph.SetPlaceholder(placeholder);
}

// Puts source at the port, appending it when the target has no such port yet.
void ConnectAt(StateMachinePlayableGraph& graph, Playable* source, Playable* target, int32_t port)
{
    graph.Connect(source, target, 0, port < graph.InputCount(target) ? port : StateMachinePlayableGraph::kAppendInput);
}

// Disconnects whatever holds the port and releases its tree.
void ReleaseInput(StateMachinePlayableGraph& graph, Playable* target, int32_t port)
{
    Playable* old = InputAt(&graph, target, port);
    if (!old)
        return;
    graph.Disconnect(target, port);
    TearDownPlayableTree(graph, old);
}

void TeardownChildrenFirst(StateMachinePlayableGraph& graph, Playable* node)
{
    for (int32_t port = 0; port < graph.InputCount(node); ++port)
        if (Playable* child = graph.Input(node, port))
            TeardownChildrenFirst(graph, child);
    graph.Teardown(node);
}

void ReleaseChildrenFirst(StateMachinePlayableGraph& graph, Playable* node)
{
    for (int32_t port = 0; port < graph.InputCount(node); ++port)
        if (Playable* child = graph.Input(node, port))
            ReleaseChildrenFirst(graph, child);
    graph.Release(node);
}

// The clip a leaf plays: the list's entry, replaced by an override controller's clip when that resolves.
const AnimationClip* LeafClip(const StateMachineFrameInput& input, uint32_t clipID)
{
    const AnimationClip* clip =
        clipID < input.clips.m_Count && input.clips.m_Clips ? input.clips.m_Clips[clipID].m_Clip : nullptr;
    if (!clip || !input.clipOverrides)
        return clip;
    const int32_t instanceID = input.graph->ClipInstanceID(*clip);
    for (uint32_t i = 0; i < input.clipOverrideCount; ++i) {
        if (input.clipOverrides[i].overriddenClipInstanceID != instanceID)
            continue;
        if (const AnimationClip* replacement =
                input.graph->ResolveClip(input.clipOverrides[i].replacementClipInstanceID))
            return replacement;
        return clip;
    }
    return clip;
}

} // namespace

void TearDownPlayableTree(StateMachinePlayableGraph& graph, Playable* root)
{
    if (!root)
        return;
    TeardownChildrenFirst(graph, root);
    ReleaseChildrenFirst(graph, root);
}

Playable* BuildStatePlayables(const StateConstant& state, const StateMachineFrameInput& input, uint32_t motionSet)
{
    if (!input.graph)
        return nullptr;
    StateMachinePlayableGraph& graph = *input.graph;
    Playable* mixer = graph.CreateMixerPlayable();
    const BlendTreeConstant* tree = StateBlendTree(state, motionSet);
    if (!mixer || !tree || tree->m_NodeArray.IsNull())
        return mixer;
    for (uint32_t index = 0; index < tree->m_NodeCount; ++index) {
        const BlendTreeNodeConstant* node = tree->m_NodeArray[index].Get();
        if (!node || node->m_ClipID == kBlendTreeNoID)
            continue;
        Playable* clipPlayable = graph.CreateClipPlayable();
        if (!clipPlayable)
            continue;
        graph.SetClip(clipPlayable, LeafClip(input, node->m_ClipID));
        graph.SetPlayState(clipPlayable, 0);
        graph.Connect(clipPlayable, mixer, 0, StateMachinePlayableGraph::kAppendInput);
    }
    return mixer;
}

void ConnectStatePlayables(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                           const StateMachineFrameOutput& output, const StateMachineMemory& memory, StateSide side)
{
    const StateConstant* state =
        StateAtIndex(stateMachine, side == StateSide::Current ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    if (!state || !input.graph)
        return;
    const int32_t port = SidePort(side);
    for (uint32_t motionSet = 0; motionSet < memory.m_MotionSetCount; ++motionSet) {
        Playable* mixer = MotionSetMixer(input, output, motionSet);
        if (!mixer)
            return;
        ReleaseInput(*input.graph, mixer, port);
        if (Playable* statePlayables = BuildStatePlayables(*state, input, motionSet))
            ConnectAt(*input.graph, statePlayables, mixer, port);
    }
}

void DropPreviousStatePlayables(const StateMachineFrameInput& input, const StateMachineFrameOutput& output,
                                StateMachineMemory& memory)
{
    if (input.graph && output.root) {
        StateMachinePlayableGraph& graph = *input.graph;
        for (int32_t motionSet = 0; motionSet < graph.InputCount(output.root); ++motionSet) {
            Playable* mixer = graph.Input(output.root, motionSet);
            if (!mixer || graph.InputCount(mixer) <= 1)
                continue;
            ReleaseInput(graph, mixer, 0);
            Playable* next = graph.Input(mixer, 1);
            if (next) {
                graph.Disconnect(mixer, 1);
                graph.Connect(next, mixer, 0, 0);
            }
        }
    }
    memory.m_ReleasePending = false;
}

void SetStateClipCodes(int32_t code, const StateMachineMemory& memory, const StateMachineFrameInput& input,
                       const StateMachineFrameOutput& output, StateSide side)
{
    for (uint32_t motionSet = 0; motionSet < memory.m_MotionSetCount; ++motionSet) {
        Playable* stateMixer = StateMixer(input, output, motionSet, side);
        if (!stateMixer)
            return;
        StateMachinePlayableGraph& graph = *input.graph;
        for (int32_t port = 0; port < graph.InputCount(stateMixer); ++port)
            if (Playable* clipPlayable = graph.Input(stateMixer, port))
                graph.SetStateCode(clipPlayable,
                                   graph.InputWeight(stateMixer, port) > 0.0f ? code : kStateNotEvaluated);
    }
}

float ComputeStateDuration(const StateConstant& state, StateSide side, StateMachineScratch& scratch,
                           const ValueArrayConstant* valueConstant, const StateMachineFrameInput& input,
                           const StateMachineFrameOutput& output, uint32_t motionSetCount)
{
    bool mirror = state.m_Mirror;
    ReadBoolValue(valueConstant, input.values, state.m_MirrorParamID, mirror);
    float cycleOffset = state.m_CycleOffset;
    if (ReadFloatValue(valueConstant, input.values, state.m_CycleOffsetParamID, cycleOffset))
        cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);

    // Later motion sets override earlier ones by their timing weight, so walk them last to first.
    float duration = 0.0f;
    float laterShare = 1.0f;
    for (uint32_t motionSet = motionSetCount; motionSet-- > 0;) {
        const BlendTreeConstant* tree = StateBlendTree(state, motionSet);
        BlendTreeValues* values = scratch.m_BlendTrees->m_Values[motionSet];
        BlendTreeOutput* blended = scratch.m_BlendTrees->m_Outputs[motionSet];
        BlendTreeWorkspace* workspace = scratch.m_BlendTrees->m_Workspaces[motionSet];
        if (!tree || !values || !blended || !workspace)
            continue;
        Playable* stateMixer = StateMixer(input, output, motionSet, side);
        StateMachinePlayableGraph* graph = stateMixer ? input.graph : nullptr;
        const int32_t inputCount = graph ? graph->InputCount(stateMixer) : 0;
        for (int32_t port = 0; port < inputCount; ++port)
            graph->SetInputWeight(stateMixer, port, 0.0f);

        values->m_Constant = valueConstant;
        values->m_Values = input.values;
        EvaluateBlendTree(*tree, *values, *blended, *workspace, input.clips);
        for (uint32_t slot = 0; slot < blended->m_MaxBlendedClip; ++slot) {
            const BlendingClip& clip = blended->m_BlendingClipArray[slot];
            if (clip.m_ClipID == -1)
                break;
            if (clip.m_LeafIndex < 0 || clip.m_LeafIndex >= inputCount)
                continue;
            graph->SetInputWeight(stateMixer, clip.m_LeafIndex, clip.m_Weight);
            Playable* clipPlayable = graph->Input(stateMixer, clip.m_LeafIndex);
            if (!clipPlayable)
                continue;
            ClipPlayableStateValues stateValues;
            stateValues.timeScale = clip.m_ReciprocalDuration * state.m_Speed;
            stateValues.mirror = clip.m_Mirror != mirror;
            stateValues.cycleOffset = (mirror ? 0.5f : 0.0f) + clip.m_CycleOffset + cycleOffset;
            stateValues.nameID = state.m_NameID;
            stateValues.pathID = state.m_PathID;
            stateValues.fullPathID = state.m_FullPathID;
            stateValues.tagID = state.m_TagID;
            stateValues.loop = state.m_Loop;
            graph->SetClipStateValues(clipPlayable, stateValues);
        }
        const float weight =
            input.motionSetWeights ? input.motionSetWeights[motionSet] : (motionSet == 0 ? 1.0f : 0.0f);
        duration += weight * blended->m_Duration * laterShare;
        laterShare *= 1.0f - weight;
    }
    return duration;
}

namespace {
// A side's times over one frame, from its state's duration in clip time: the memory's speed modifier and duration
// are stored here, the previous time only once the clip playables have read it.
struct SideStep
{
    float time;
    float previousTime;
    float duration;
    float speedModifier;
};

SideStep AdvanceSideTimes(const ValueArrayConstant* valueConstant, const StateConstant& state,
                          const StateMachineFrameInput& input, StateMachineMemory& memory, StateSide side,
                          float duration, bool useCarriedTime)
{
    const float base = duration == 0.0f ? 1.0f : duration;
    SideTimes times = TimesOf(memory, side);
    times.speedModifier = 1.0f;
    ReadFloatValue(valueConstant, input.values, state.m_SpeedParamID, times.speedModifier);
    const float speed = std::fabs(state.m_Speed) * times.speedModifier * input.speed;
    times.duration = speed == 0.0f ? std::numeric_limits<float>::infinity() : base / std::fabs(speed);
    const float increment = input.deltaTime * speed / base;

    float time;
    GotoStateRequest* request = input.gotoRequest;
    if (request && memory.m_ActiveGotoState && request->stateID == 0) {
        time = OffsetInDurations(request->fixedTimeOffset, times.duration) + request->normalizedTime;
        times.previousTime = time - increment;
        memory.m_ActiveGotoState = false;
        request->fixedTimeOffset = 0.0f;
    } else if (request && useCarriedTime) {
        time = OffsetInDurations(request->fixedTimeOffset, times.duration) + memory.m_NextStatePreviousTime;
        times.previousTime = time - increment;
        request->fixedTimeOffset = 0.0f;
    } else {
        time = times.previousTime + increment;
    }
    return SideStep{time, times.previousTime, times.duration, times.speedModifier};
}

// One clip playable of the side's state mixer, at its port's weight: the state code of its first evaluation and
// its times.
void AdvanceClipPlayable(StateMachinePlayableGraph& graph, Playable* clipPlayable, float weight,
                         const StateConstant& state, const StateMachineFrameInput& input,
                         const StateMachineMemory& memory, const SideStep& step)
{
    if (!clipPlayable || !graph.HoldsAnimationClip(clipPlayable))
        return;
    if ((graph.StateCode(clipPlayable) & kStateNotEvaluated) && weight > 0.0f)
        graph.SetStateCode(clipPlayable, EvaluatedCode(input.firstEval));
    const float length = graph.ClipLength(clipPlayable);
    ClipPlayableTimes clipTimes;
    clipTimes.time = step.time * length;
    clipTimes.previousTime = step.previousTime * length;
    clipTimes.memory = &memory;
    clipTimes.firstEval = input.firstEval;
    clipTimes.writeDefaultValues = state.m_WriteDefaultValues;
    clipTimes.normalizedTime = step.time;
    clipTimes.stateDuration = step.duration;
    clipTimes.stateSpeed = state.m_Speed;
    clipTimes.speedModifier = step.speedModifier;
    graph.SetClipTimes(clipPlayable, clipTimes);
}

// The end of a side's step: its code, and its time kept for the next frame.
void FinishSideStep(const StateMachineFrameInput& input, StateMachineFrameOutput& output, StateMachineMemory& memory,
                    StateSide side, const SideStep& step)
{
    int32_t& code = SideCode(output, side);
    if (code & kStateNotEvaluated)
        code = EvaluatedCode(input.firstEval);
    TimesOf(memory, side).previousTime = step.time;
}

float TimingWeightOfFirstSet(const StateMachineFrameInput& input)
{
    return input.motionSetWeights ? input.motionSetWeights[0] : 1.0f;
}

// The leaf of a machine whose step can only move time on: one state without transitions (nor any from any state)
// playing a tree of a single clip on a single motion set. Null for every other machine.
const BlendTreeNodeConstant* QuietLeaf(const StateMachineConstant& stateMachine, const StateConstant& state,
                                       const StateMachineMemory& memory, const StateMachineScratch& scratch)
{
    if (stateMachine.m_StateConstantCount != 1 || stateMachine.m_AnyStateTransitionConstantCount != 0 ||
        state.m_TransitionConstantCount != 0 || memory.m_MotionSetCount != 1 || !scratch.m_BlendTrees ||
        scratch.m_BlendTrees->m_Count < 1)
        return nullptr;
    const BlendTreeConstant* tree = StateBlendTree(state, 0);
    if (!tree || tree->m_NodeCount != 1 || tree->m_NodeArray.IsNull())
        return nullptr;
    const BlendTreeNodeConstant* leaf = tree->m_NodeArray[0].Get();
    return leaf && leaf->m_ClipID != kBlendTreeNoID ? leaf : nullptr;
}

// Nothing under way that a full step would act on: no transition, goto request or release pending.
bool IsSettled(const StateMachineMemory& memory)
{
    return memory.m_CurrentStateIndex == 0 && !memory.m_InTransition && !memory.m_InInterruptedTransition &&
           !memory.m_ReleasePending && !memory.m_ActiveGotoState && !memory.m_InDynamicTransition;
}

// Whether the state reads a parameter for its mirror, cycle offset or speed.
bool ReadsParameters(const StateConstant& state, const ValueArrayConstant* valueConstant, const ValueArray* values)
{
    bool mirror = false;
    float value = 0.0f;
    return ReadBoolValue(valueConstant, values, state.m_MirrorParamID, mirror) ||
           ReadFloatValue(valueConstant, values, state.m_CycleOffsetParamID, value) ||
           ReadFloatValue(valueConstant, values, state.m_SpeedParamID, value);
}

// After a full step: keeps what the next steps of a quiet, settled machine need, or forgets it.
void RememberQuietStep(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                       const StateMachineFrameOutput& output, const StateMachineMemory& memory,
                       StateMachineScratch& scratch)
{
    QuietStepRecord& record = scratch.m_Quiet;
    record.valid = false;
    const StateConstant* state = StateAtIndex(stateMachine, memory.m_CurrentStateIndex);
    const BlendTreeNodeConstant* leaf = state ? QuietLeaf(stateMachine, *state, memory, scratch) : nullptr;
    StateMachinePlayableGraph* graph = input.graph;
    uint64_t stamp = 0;
    if (!leaf || !graph || !IsSettled(memory) || EvaluationAborted(input) || !graph->StructureStamp(stamp) ||
        ReadsParameters(*state, scratch.m_ValueConstant, input.values))
        return;
    // The tree's evaluation runs only with all three of its records; its output is then this step's.
    const BlendTreeScratchSet& trees = *scratch.m_BlendTrees;
    const BlendTreeOutput* blended =
        trees.m_Outputs && trees.m_Values && trees.m_Workspaces && trees.m_Values[0] && trees.m_Workspaces[0]
            ? trees.m_Outputs[0]
            : nullptr;
    Playable* mixer = MotionSetMixer(input, output, 0);
    Playable* stateMixer = InputAt(graph, mixer, 0);
    // The full step leaves the set mixer's current input at weight 1 and no next state mixer.
    if (!blended || !stateMixer || InputAt(graph, mixer, 1) || graph->InputWeight(mixer, 0) != 1.0f ||
        graph->InputCount(stateMixer) != 1 || !graph->Input(stateMixer, 0))
        return;
    record.machine = &stateMachine;
    record.state = state;
    record.root = output.root;
    record.clipPlayable = graph->Input(stateMixer, 0);
    record.clips = input.clips.m_Clips;
    record.valueConstant = scratch.m_ValueConstant;
    record.values = input.values;
    record.stamp = stamp;
    record.clipID = leaf->m_ClipID;
    record.clipLength = ClipLengthOf(input.clips, leaf->m_ClipID);
    record.timingWeight = TimingWeightOfFirstSet(input);
    record.blendDuration = blended->m_Duration;
    record.clipWeight = graph->InputWeight(stateMixer, 0);
    record.valid = true;
}

// The step of a quiet machine whose last full step left its record, when nothing the record was worked out from has
// changed: the same writes as the full step, without looking the playables up or evaluating the tree again (its
// weights, state values and duration come out as before). False when the full step must run.
bool StepQuietly(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                 StateMachineFrameOutput& output, StateMachineMemory& memory, StateMachineScratch& scratch)
{
    const QuietStepRecord& record = scratch.m_Quiet;
    uint64_t stamp = 0;
    if (!record.valid || record.machine != &stateMachine || !input.graph || !IsSettled(memory) ||
        output.root != record.root || input.clips.m_Clips != record.clips ||
        scratch.m_ValueConstant != record.valueConstant || input.values != record.values ||
        !input.graph->StructureStamp(stamp) || stamp != record.stamp ||
        StateAtIndex(stateMachine, memory.m_CurrentStateIndex) != record.state ||
        TimingWeightOfFirstSet(input) != record.timingWeight ||
        ClipLengthOf(input.clips, record.clipID) != record.clipLength)
        return false;
    const StateConstant& state = *record.state;
    StateMachinePlayableGraph& graph = *input.graph;
    output.interrupted = false;
    output.currentStateCode = kStateNotEvaluated;
    output.nextStateCode = kStateNotEvaluated;
    graph.SetStateCode(record.clipPlayable, kStateNotEvaluated);

    // As the tree's evaluation sums it for the one motion set.
    float duration = 0.0f;
    const float laterShare = 1.0f;
    duration += record.timingWeight * record.blendDuration * laterShare;
    const SideStep step =
        AdvanceSideTimes(scratch.m_ValueConstant, state, input, memory, StateSide::Current, duration, false);
    AdvanceClipPlayable(graph, record.clipPlayable, record.clipWeight, state, input, memory, step);
    FinishSideStep(input, output, memory, StateSide::Current, step);

    output.ikOnFeet = state.m_IKOnFeet;
    if (!memory.m_MotionSetAutoWeightArray.IsNull())
        memory.m_MotionSetAutoWeightArray[0] = record.clipWeight != 0.0f ? 1.0f : 0.0f;
    return true;
}
} // namespace

void StepState(const ValueArrayConstant* valueConstant, const StateConstant& state, const StateMachineFrameInput& input,
               StateMachineFrameOutput& output, StateMachineMemory& memory, StateSide side,
               StateMachineScratch& scratch, bool useCarriedTime)
{
    // The scratch and memory are made for the same constant; stay within what both hold all the same.
    const uint32_t motionSetCount =
        std::min(memory.m_MotionSetCount, scratch.m_BlendTrees ? scratch.m_BlendTrees->m_Count : 0u);
    const float duration = ComputeStateDuration(state, side, scratch, valueConstant, input, output, motionSetCount);
    const SideStep step = AdvanceSideTimes(valueConstant, state, input, memory, side, duration, useCarriedTime);

    for (uint32_t motionSet = 0; motionSet < motionSetCount && input.graph; ++motionSet) {
        if (!StateBlendTree(state, motionSet))
            continue;
        Playable* stateMixer = StateMixer(input, output, motionSet, side);
        if (!stateMixer)
            continue;
        StateMachinePlayableGraph& graph = *input.graph;
        for (int32_t port = 0; port < graph.InputCount(stateMixer); ++port)
            AdvanceClipPlayable(graph, graph.Input(stateMixer, port), graph.InputWeight(stateMixer, port), state, input,
                                memory, step);
    }
    // A state that plays nothing and keeps no defaults holds the pose through a placeholder.
    for (uint32_t motionSet = 0; motionSet < memory.m_MotionSetCount && input.graph; ++motionSet) {
        Playable* stateMixer = StateMixer(input, output, motionSet, side);
        if (stateMixer && input.graph->InputCount(stateMixer) == 0 && !state.m_WriteDefaultValues)
            AppendPlaceholder(*input.graph, stateMixer, StateMachinePlayableGraph::kAppendInput);
    }
    FinishSideStep(input, output, memory, side, step);
}

namespace {
void StepStateMachineFully(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                           StateMachineFrameOutput& output, StateMachineMemory& memory, StateMachineScratch& scratch)
{
    output.interrupted = false;
    const StateConstant* current = StateAtIndex(stateMachine, memory.m_CurrentStateIndex);
    if (stateMachine.m_StateConstantCount == 0 || !current) {
        const uint32_t count = std::min(stateMachine.m_MotionSetCount, memory.m_MotionSetCount);
        for (uint32_t motionSet = 0; motionSet < count && !memory.m_MotionSetAutoWeightArray.IsNull(); ++motionSet)
            memory.m_MotionSetAutoWeightArray[motionSet] = 0.0f;
        return;
    }
    output.currentStateCode = kStateNotEvaluated;
    output.nextStateCode = kStateNotEvaluated;
    SetStateClipCodes(kStateNotEvaluated, memory, input, output, StateSide::Current);
    SetStateClipCodes(kStateNotEvaluated, memory, input, output, StateSide::Next);
    const float scaledDelta = input.speed * input.deltaTime;
    const ValueArrayConstant* valueConstant = scratch.m_ValueConstant;
    StateMachinePlayableGraph* graph = input.graph;

    if (memory.m_ReleasePending)
        DropPreviousStatePlayables(input, output, memory);
    if (graph) {
        Playable* mixer = MotionSetMixer(input, output, 0);
        if (mixer && !InputAt(graph, mixer, 0))
            ConnectStatePlayables(stateMachine, input, output, memory, StateSide::Current);
        for (uint32_t motionSet = 0; motionSet < memory.m_MotionSetCount; ++motionSet)
            if (Playable* setMixer = MotionSetMixer(input, output, motionSet);
                setMixer && graph->InputCount(setMixer) > 0)
                graph->SetInputWeight(setMixer, 0, 1.0f);
    }

    StateTimes currentTimes{memory.m_CurrentStatePreviousTime, memory.m_CurrentStatePreviousTime};
    if (!memory.m_InInterruptedTransition) {
        StepState(valueConstant, *current, input, output, memory, StateSide::Current, scratch, false);
        currentTimes.current = memory.m_CurrentStatePreviousTime;
    }
    output.ikOnFeet = current->m_IKOnFeet;
    for (uint32_t motionSet = 0; motionSet < memory.m_MotionSetCount && !memory.m_MotionSetAutoWeightArray.IsNull();
         ++motionSet)
        memory.m_MotionSetAutoWeightArray[motionSet] =
            memory.m_InInterruptedTransition ||
                    (graph && HasWeightedInput(*graph, StateMixer(input, output, motionSet, StateSide::Current)))
                ? 1.0f
                : 0.0f;

    bool started = ApplyGotoRequest(stateMachine, input, output, memory);
    if (!input.dispatcher)
        return;
    const TransitionConstant* runningAtStart = CurrentTransition(stateMachine, memory);
    TransitionTestResult taken;
    const bool found =
        SearchStateMachineTransitions(stateMachine, input, output, memory, scratch, currentTimes, scaledDelta, taken);
    if (EvaluationAborted(input))
        return;
    started = started || found;

    if (output.interrupted) {
        for (uint32_t motionSet = 0; motionSet < memory.m_MotionSetCount && graph; ++motionSet) {
            Playable* mixer = MotionSetMixer(input, output, motionSet);
            if (!mixer)
                break;
            ReleaseInput(*graph, mixer, 0);
            AppendPlaceholder(*graph, mixer,
                              0 < graph->InputCount(mixer) ? 0 : StateMachinePlayableGraph::kAppendInput);
        }
        memory.m_InInterruptedTransition = true;
    }
    if (!memory.m_InTransition)
        return;

    const StateConstant* next = StateAtIndex(stateMachine, memory.m_NextStateIndex);
    if (graph) {
        Playable* mixer = MotionSetMixer(input, output, 0);
        if (started || (mixer && !InputAt(graph, mixer, 1)))
            ConnectStatePlayables(stateMachine, input, output, memory, StateSide::Next);
    }
    const bool fixed = memory.m_FixedTransition || (runningAtStart && runningAtStart->m_HasFixedDuration);
    const float unit = fixed || memory.m_CurrentStateDuration == 0.0f ? 1.0f : memory.m_CurrentStateDuration;
    const float increment = found ? 0.0f : scaledDelta / unit;
    const float overshootUnit =
        fixed && std::isfinite(memory.m_CurrentStateDuration) ? memory.m_CurrentStateDuration : 1.0f;
    const float progress = memory.m_TransitionDuration != 0.0f
                               ? (overshootUnit * taken.overflow + increment) / memory.m_TransitionDuration
                               : 1.0f;
    memory.m_TransitionTime += progress;
    const float weight = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);

    if (next) {
        StepState(valueConstant, *next, input, output, memory, StateSide::Next, scratch,
                  memory.m_InDynamicTransition && started);
        output.ikOnFeet = output.ikOnFeet || next->m_IKOnFeet;
    }
    if (started)
        SetStateClipCodes(kStateEntered, memory, input, output, StateSide::Next);

    for (uint32_t motionSet = 0; motionSet < memory.m_MotionSetCount && graph; ++motionSet) {
        Playable* mixer = MotionSetMixer(input, output, motionSet);
        if (!mixer)
            break;
        const bool currentContent = memory.m_InInterruptedTransition ||
                                    HasWeightedInput(*graph, StateMixer(input, output, motionSet, StateSide::Current));
        const bool nextContent = HasWeightedInput(*graph, StateMixer(input, output, motionSet, StateSide::Next));
        float currentWeight = 1.0f - weight;
        float nextWeight = weight;
        if (currentContent != nextContent) {
            currentWeight = currentContent ? 1.0f : 0.0f;
            nextWeight = 1.0f - currentWeight;
            if (!memory.m_MotionSetAutoWeightArray.IsNull())
                memory.m_MotionSetAutoWeightArray[motionSet] = currentContent ? 1.0f - weight : weight;
        }
        graph->SetInputWeight(mixer, 0, currentWeight);
        if (graph->InputCount(mixer) > 1)
            graph->SetInputWeight(mixer, 1, nextWeight);
    }

    if (memory.m_TransitionTime >= 1.0f) {
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        output.currentStateCode = kStateLeft;
        SetStateClipCodes(kStateLeft, memory, input, output, StateSide::Current);
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionSourceStateIndex = -1;
        memory.m_TransitionIndex = -1;
        memory.m_TransitionOffset = 0.0f;
        memory.m_InInterruptedTransition = false;
        memory.m_InTransition = false;
        memory.m_InDynamicTransition = false;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_ReleasePending = true;
    }
}
} // namespace

void StepStateMachine(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                      StateMachineFrameOutput& output, StateMachineMemory& memory, StateMachineScratch& scratch)
{
    // A machine that can only move time on steps in constant time from what its last full step found.
    if (StepQuietly(stateMachine, input, output, memory, scratch))
        return;
    StepStateMachineFully(stateMachine, input, output, memory, scratch);
    RememberQuietStep(stateMachine, input, output, memory, scratch);
}

} // namespace animation
