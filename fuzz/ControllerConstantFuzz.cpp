// Controllers come from stored data: build one from the bytes (bounded counts of layers, state machines, states,
// transitions, conditions, selector states, motion sets and blend trees, with indices, destinations, default
// states, clip IDs and counts that may be wrong, then a few fields broken on purpose), validate it, and give an
// accepted one its memory, layer states and workspace, run the state machine queries on every machine and step every
// machine for a few frames on a playable graph double (times, speeds, parameters, goto requests and dispatcher stops
// from the bytes), which must see no misuse and get every playable back at teardown. The
// bytes after the description are read as a stored state machine memory and controller memory in both byte orders
// and through the type-tree reader; those are walked, copied into one block, and (for an accepted controller) used
// as the memory the transition queries see. An accepted controller's clips (missing, or constants and bindings from
// the bytes) are then bound into set bindings, with skeleton masks from the bytes on some layers; the set must hold
// together and give every block back.
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerValidation.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerWorkspace.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineEvaluation.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineTransitions.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/StateMachineDoubles.h"
#include "fuzz/AnimationFuzzSupport.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

using namespace animationfuzz;
using namespace controllerfixtures;

namespace {
constexpr uint32_t kMaxLayers = 4;
constexpr uint32_t kMaxStateMachines = 3;
constexpr uint32_t kMaxStates = 4;
constexpr uint32_t kMaxTransitions = 3;
constexpr uint32_t kMaxConditions = 3;
constexpr uint32_t kMaxSelectors = 3;
constexpr uint32_t kMaxMotionSets = 3;
constexpr uint32_t kMaxTreeNodes = 4;
constexpr uint32_t kMaxParameters = 6;
constexpr uint32_t kMaxBreaks = 4;
constexpr uint32_t kStateIDs = 8; // few, so that states share IDs
constexpr uint32_t kParameterTypes[] = {kFloatValue, kIntValue,      kBoolValue, kTriggerValue,
                                        kScaleValue, kPositionValue, 10};

// What was built, kept flat so that a break can pick any record.
struct BuiltController
{
    uint32_t clipCount = 0;
    ParameterLayout parameters;
    std::vector<LayerConstant*> layers;
    std::vector<StateMachineConstant*> stateMachines;
    std::vector<StateConstant*> states;
    std::vector<TransitionConstant*> transitions;
    std::vector<SelectorStateConstant*> selectors;
    std::vector<SelectorTransitionConstant*> selectorTransitions;
    ControllerConstant* constant = nullptr;
};

template <typename T> T* Pick(ByteReader& reader, const std::vector<T*>& records)
{
    return records.empty() ? nullptr : records[reader.Below(uint32_t(records.size()))];
}

// Mostly a state or selector of the machine (one past the last sometimes), else nothing or any number.
uint32_t ReadDestination(ByteReader& reader, uint32_t stateCount, uint32_t selectorCount)
{
    switch (reader.Below(5)) {
    case 0:
    case 1:
        return reader.Below(stateCount + 1);
    case 2:
        return kSelectorStateBase + reader.Below(selectorCount + 1);
    case 3:
        return kNoDestination;
    default: {
        uint32_t raw = 0;
        for (int i = 0; i < 4; ++i)
            raw = raw << 8 | reader.Byte();
        return raw;
    }
    }
}

std::vector<ConditionConstant> ReadConditions(ByteReader& reader)
{
    std::vector<ConditionConstant> conditions(reader.Below(kMaxConditions + 1));
    for (ConditionConstant& condition : conditions) {
        condition.m_ConditionMode = reader.Below(9);
        condition.m_EventID = reader.Parameter();
        condition.m_EventThreshold = reader.Float();
        condition.m_ExitTime = reader.Float();
    }
    return conditions;
}

std::vector<TransitionConstant*> ReadTransitions(ByteReader& reader, uint32_t stateCount, uint32_t selectorCount,
                                                 BuiltController& built, BlobAllocator& allocator)
{
    std::vector<TransitionConstant*> transitions(reader.Below(kMaxTransitions + 1));
    for (TransitionConstant*& transition : transitions) {
        const uint32_t destination = ReadDestination(reader, stateCount, selectorCount);
        transition = NewTransition(destination, ReadConditions(reader), allocator);
        const uint8_t flags = reader.Byte();
        transition->m_HasExitTime = flags & 1;
        transition->m_HasFixedDuration = flags & 2;
        transition->m_CanTransitionToSelf = flags & 4;
        transition->m_OrderedInterruption = flags & 8;
        transition->m_InterruptionSource = int32_t(reader.Below(6));
        transition->m_ExitTime = reader.Float();
        transition->m_TransitionDuration = reader.Float();
        transition->m_TransitionOffset = reader.Float();
        transition->m_ID = reader.Below(kStateIDs);
        built.transitions.push_back(transition);
    }
    return transitions;
}

BlendTreeConstant* ReadBlendTree(ByteReader& reader, BlobAllocator& allocator)
{
    if (reader.Below(3) == 0)
        return nullptr;
    const uint32_t nodeCount = 1 + reader.Below(kMaxTreeNodes);
    std::vector<NodeDescription> nodes;
    for (uint32_t index = 0; index < nodeCount; ++index)
        nodes.push_back(ReadNode(reader, index, nodeCount));
    return BuildBlendTree(nodes, allocator);
}

StateConstant* ReadState(ByteReader& reader, uint32_t motionSets, uint32_t stateCount, uint32_t selectorCount,
                         BuiltController& built, BlobAllocator& allocator)
{
    const std::vector<TransitionConstant*> transitions =
        ReadTransitions(reader, stateCount, selectorCount, built, allocator);
    std::vector<BlendTreeConstant*> trees;
    for (uint32_t motionSet = 0; motionSet < motionSets; ++motionSet)
        trees.push_back(ReadBlendTree(reader, allocator));
    StateDescription description;
    description.m_NameID = reader.Below(kStateIDs);
    description.m_PathID = reader.Below(kStateIDs);
    description.m_FullPathID = reader.Below(kStateIDs);
    description.m_Speed = reader.Float();
    description.m_Loop = reader.Byte() & 1;
    StateConstant* state = NewState(transitions, trees, allocator, description);
    built.states.push_back(state);
    return state;
}

SelectorStateConstant* ReadSelector(ByteReader& reader, uint32_t stateCount, uint32_t selectorCount,
                                    BuiltController& built, BlobAllocator& allocator)
{
    std::vector<SelectorTransitionConstant*> transitions(reader.Below(kMaxTransitions + 1));
    for (SelectorTransitionConstant*& transition : transitions) {
        const uint32_t destination = ReadDestination(reader, stateCount, selectorCount);
        transition = NewSelectorTransition(destination, ReadConditions(reader), allocator);
        built.selectorTransitions.push_back(transition);
    }
    SelectorStateConstant* selector = NewSelectorState(transitions, reader.Byte() & 1, allocator);
    built.selectors.push_back(selector);
    return selector;
}

StateMachineConstant* ReadStateMachine(ByteReader& reader, BuiltController& built, BlobAllocator& allocator)
{
    const uint32_t motionSets = reader.Below(kMaxMotionSets + 1);
    const uint32_t stateCount = reader.Below(kMaxStates + 1);
    const uint32_t selectorCount = reader.Below(kMaxSelectors + 1);
    const uint32_t defaultState = reader.Below(stateCount + 1);
    std::vector<StateConstant*> states;
    for (uint32_t index = 0; index < stateCount; ++index)
        states.push_back(ReadState(reader, motionSets, stateCount, selectorCount, built, allocator));
    const std::vector<TransitionConstant*> anyState =
        ReadTransitions(reader, stateCount, selectorCount, built, allocator);
    std::vector<SelectorStateConstant*> selectors;
    for (uint32_t index = 0; index < selectorCount; ++index)
        selectors.push_back(ReadSelector(reader, stateCount, selectorCount, built, allocator));
    return NewStateMachineConstant(states.data(), stateCount, defaultState, anyState.data(), uint32_t(anyState.size()),
                                   selectors.data(), selectorCount, motionSets, allocator);
}

// Breaks one field the way corrupt stored data would: counts only shrink (a reader sizes every array by its
// count), entries go missing, indices and destinations take any value.
void BreakOneField(ByteReader& reader, BuiltController& built)
{
    switch (reader.Below(10)) {
    case 0:
        if (StateConstant* state = Pick(reader, built.states))
            state->m_BlendTreeConstantIndexCount = reader.Below(state->m_BlendTreeConstantIndexCount + 1);
        break;
    case 1:
        if (StateConstant* state = Pick(reader, built.states); state && state->m_BlendTreeConstantIndexCount > 0)
            state->m_BlendTreeConstantIndexArray[reader.Below(state->m_BlendTreeConstantIndexCount)] =
                int8_t(reader.Byte());
        break;
    case 2:
        if (StateConstant* state = Pick(reader, built.states); state && state->m_BlendTreeConstantCount > 0)
            state->m_BlendTreeConstantArray[reader.Below(state->m_BlendTreeConstantCount)].Reset();
        break;
    case 3:
        if (StateMachineConstant* machine = Pick(reader, built.stateMachines))
            machine->m_MotionSetCount = reader.Below(kMaxLayers + 2);
        break;
    case 4:
        if (StateMachineConstant* machine = Pick(reader, built.stateMachines))
            machine->m_DefaultState = reader.Below(kMaxStates + 2);
        break;
    case 5:
        if (LayerConstant* layer = Pick(reader, built.layers)) {
            layer->m_StateMachineIndex = reader.Below(kMaxStateMachines + 2);
            layer->m_StateMachineMotionSetIndex = reader.Below(kMaxMotionSets + 2);
        }
        break;
    case 6:
        if (TransitionConstant* transition = Pick(reader, built.transitions);
            transition && transition->m_ConditionConstantCount > 0)
            transition->m_ConditionConstantArray[reader.Below(transition->m_ConditionConstantCount)].Reset();
        break;
    case 7:
        if (built.parameters.constant->m_Count > 0)
            built.parameters.constant->m_ValueArray[reader.Below(built.parameters.constant->m_Count)].m_Index =
                reader.Below(kMaxParameters + 1);
        break;
    case 8: {
        ValueArray& defaults = *built.parameters.defaults;
        defaults.m_BoolCount = reader.Below(defaults.m_BoolCount + 1);
        defaults.m_FloatCount = reader.Below(defaults.m_FloatCount + 1);
        break;
    }
    default:
        if (StateMachineConstant* machine = Pick(reader, built.stateMachines); machine && machine->m_StateConstantCount)
            machine->m_StateConstantArray[reader.Below(machine->m_StateConstantCount)].Reset();
        break;
    }
}

void ReadController(ByteReader& reader, BuiltController& built, BlobAllocator& allocator)
{
    built.clipCount = reader.Below(12);
    std::vector<std::pair<uint32_t, uint32_t>> parameters(reader.Below(kMaxParameters + 1));
    for (auto& [id, type] : parameters) {
        id = reader.Parameter();
        type = kParameterTypes[reader.Below(std::size(kParameterTypes))];
    }
    built.parameters = NewParameterLayout(parameters, allocator);
    const uint32_t machineCount = reader.Below(kMaxStateMachines + 1);
    for (uint32_t index = 0; index < machineCount; ++index)
        built.stateMachines.push_back(ReadStateMachine(reader, built, allocator));
    const uint32_t layerCount = reader.Below(kMaxLayers + 1);
    for (uint32_t index = 0; index < layerCount; ++index) {
        const uint32_t stateMachine = reader.Below(machineCount + 1);
        built.layers.push_back(CreateLayerConstant(stateMachine, reader.Below(kMaxMotionSets), allocator));
        built.layers.back()->m_DefaultWeight = reader.Float();
    }
    const uint8_t flags = reader.Byte();
    built.constant = CreateControllerConstant(layerCount, built.layers.data(), machineCount, built.stateMachines.data(),
                                              (flags & 1) ? nullptr : built.parameters.constant,
                                              (flags & 2) ? nullptr : built.parameters.defaults, allocator);
    for (uint32_t breaks = reader.Below(kMaxBreaks + 1); breaks > 0; --breaks)
        BreakOneField(reader, built);
}

// What an accepted controller's machines are queried with: the parameters of its memory, its workspace and a clip
// list of the length it was validated for (every clip missing).
struct QueryContext
{
    const ValueArrayConstant* valueConstant = nullptr;
    const ValueArray* values = nullptr;
    ControllerWorkspace* workspace = nullptr;
    ControllerClipList clips;
};

// A state's tree through the machine's scratch for its motion set, which must be made for trees that large.
void EvaluateStateBlendTree(const BlendTreeConstant& tree, const BlendTreeScratchSet& scratch, uint32_t motionSet,
                            const QueryContext& context)
{
    if (motionSet >= scratch.m_Count || scratch.m_Workspaces[motionSet]->m_NodeCount < tree.m_NodeCount ||
        scratch.m_Outputs[motionSet]->m_MaxBlendedClip < tree.m_NodeCount)
        Fail();
    BlendTreeValues& values = *scratch.m_Values[motionSet];
    values.m_Constant = context.valueConstant;
    values.m_Values = context.values;
    EvaluateBlendTree(tree, values, *scratch.m_Outputs[motionSet], *scratch.m_Workspaces[motionSet], context.clips);
}

// The queries an accepted controller's machine answers, against what its records say.
void QueryStateMachine(const StateMachineConstant& machine, uint32_t machineIndex, StateMachineMemory& memory,
                       const QueryContext& context, ByteReader& reader)
{
    const ValueArrayConstant* valueConstant = context.valueConstant;
    ControllerWorkspace& workspace = *context.workspace;
    const BlendTreeScratchSet& scratch = *workspace.m_StateMachineScratch[machineIndex]->m_BlendTrees;
    for (uint32_t id = 0; id < kStateIDs; ++id) {
        const int32_t found = FindStateByID(machine, id);
        if (found < -1 || found >= int32_t(machine.m_StateConstantCount))
            Fail();
        const StateConstant* state = found >= 0 ? machine.m_StateConstantArray[uint32_t(found)].Get() : nullptr;
        if (state && state->m_FullPathID != id && state->m_PathID != id && state->m_NameID != id)
            Fail();
    }
    auto testList = [&](const OffsetPtr<OffsetPtr<TransitionConstant>>& list, uint32_t count) {
        for (uint32_t index = 0; index < count; ++index) {
            const TransitionConstant& transition = *list[index];
            TransitionTimes times;
            times.values = context.values;
            times.previousNormalizedTime = reader.Float();
            times.normalizedTime = reader.Float();
            TransitionTestResult result;
            TestTransition(transition, times, result, valueConstant);
            FlagConsumedTriggers(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount,
                                 valueConstant, workspace.m_TriggerFlags, workspace.m_TriggerFlagCount);
        }
    };
    for (uint32_t index = 0; index < machine.m_StateConstantCount; ++index) {
        const StateConstant& state = *machine.m_StateConstantArray[index];
        for (uint32_t motionSet = 0; motionSet < machine.m_MotionSetCount; ++motionSet) {
            const int32_t treeIndex = state.m_BlendTreeConstantIndexArray[motionSet];
            const BlendTreeConstant* expected =
                treeIndex < 0 ? nullptr : state.m_BlendTreeConstantArray[uint32_t(treeIndex)].Get();
            if (StateBlendTree(state, motionSet) != expected)
                Fail();
            if (expected)
                EvaluateStateBlendTree(*expected, scratch, motionSet, context);
        }
        testList(state.m_TransitionConstantArray, state.m_TransitionConstantCount);
    }
    testList(machine.m_AnyStateTransitionConstantArray, machine.m_AnyStateTransitionConstantCount);
    for (uint32_t flag = 0; flag < workspace.m_TriggerFlagCount; ++flag)
        if (workspace.m_TriggerFlags[flag] > 1)
            Fail();

    // The running transition from indices out of the bytes: none, or an entry of the list they name.
    memory.m_TransitionIndex = int8_t(reader.Byte());
    memory.m_TransitionSourceStateIndex = int8_t(reader.Byte());
    if (const TransitionConstant* current = CurrentTransition(machine, memory)) {
        const int32_t source = memory.m_TransitionSourceStateIndex;
        const uint32_t index = uint32_t(memory.m_TransitionIndex);
        const bool fromAny = TransitionFromAnyState(memory);
        const bool sourceIsState = source >= 0 && uint32_t(source) < machine.m_StateConstantCount;
        if (!fromAny && !sourceIsState)
            Fail();
        const StateConstant* state = sourceIsState ? machine.m_StateConstantArray[uint32_t(source)].Get() : nullptr;
        const uint32_t count = fromAny ? machine.m_AnyStateTransitionConstantCount : state->m_TransitionConstantCount;
        const auto& list = fromAny ? machine.m_AnyStateTransitionConstantArray : state->m_TransitionConstantArray;
        if (index >= count || list[index].Get() != current)
            Fail();
    }
}

// Memories read from stored data: every element their counts promise.
void WalkStateMachineMemory(const StateMachineMemory& memory)
{
    uint32_t sink = uint32_t(memory.m_CurrentStateIndex) + uint32_t(memory.m_TransitionIndex);
    for (uint32_t index = 0; index < memory.m_MotionSetCount && !memory.m_MotionSetAutoWeightArray.IsNull(); ++index)
        sink += std::bit_cast<uint32_t>(memory.m_MotionSetAutoWeightArray[index]);
    volatile uint32_t keep = sink;
    (void)keep;
}

void WalkControllerMemory(const ControllerMemory& memory)
{
    for (uint32_t index = 0; index < memory.m_StateMachineCount && !memory.m_StateMachineMemory.IsNull(); ++index)
        if (const StateMachineMemory* machine = memory.m_StateMachineMemory[index].Get())
            WalkStateMachineMemory(*machine);
    uint32_t sink = 0;
    for (uint32_t index = 0; index < memory.m_LayerCount && !memory.m_LayerWeights.IsNull(); ++index)
        sink += std::bit_cast<uint32_t>(memory.m_LayerWeights[index]);
    volatile uint32_t keep = sink;
    (void)keep;
    if (const ValueArray* values = memory.m_Values.Get())
        WalkValues(*values);
}

struct StoredMemories
{
    static const char* GetTypeString() { return "StoredMemories"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(*stateMachine, "m_StateMachineMemory");
        transfer.Transfer(*controller, "m_ControllerMemory");
    }
    StateMachineMemory* stateMachine = nullptr;
    ControllerMemory* controller = nullptr;
};

// Reads the stored memories in one of the ways a file is read, walks them and their one-block copies. The records
// stay in the allocator until it goes.
StoredMemories ReadStoredMemories(const dynamic_array<uint8_t>& bytes, BlobReader kind, BlobAllocator& allocator)
{
    StoredMemories stored{NewBlobElements<StateMachineMemory>(allocator, 1),
                          NewBlobElements<ControllerMemory>(allocator, 1)};
    if (!stored.stateMachine || !stored.controller)
        return {};
    if (kind == BlobReader::kTypeTree) {
        StateMachineMemory machineLayout;
        ControllerMemory controllerLayout;
        StoredMemories layout{&machineLayout, &controllerLayout};
        ReadBlobRecordWithTree(bytes, BlobRecordTree(layout), stored, &allocator);
    } else {
        ReadBlobRecord(bytes, kind, stored, &allocator);
    }
    WalkStateMachineMemory(*stored.stateMachine);
    WalkControllerMemory(*stored.controller);
    size_t size = 0;
    if (const StateMachineMemory* copy = CopyBlob(*stored.stateMachine, allocator, size))
        WalkStateMachineMemory(*copy);
    if (const ControllerMemory* copy = CopyBlob(*stored.controller, allocator, size))
        WalkControllerMemory(*copy);
    return stored;
}

// An accepted controller: its per-animator records, from an allocator that may run out part way (byte 0xFF), the
// queries on every machine, then everything given back.
// A few frames of one machine, with the bytes choosing the frame times, parameter flips, goto requests and whether
// the behaviours stop the evaluation. Every playable the machine made must come back at teardown.
void StepMachine(const StateMachineConstant& machine, StateMachineMemory& memory, StateMachineScratch& scratch,
                 GotoStateRequest& request, ValueArray& values, const ControllerClipList& clips, ByteReader& reader)
{
    using namespace statemachinedoubles;
    FakeClips fakeClips;
    FakePlayableGraph graph(&fakeClips);
    FakeDispatcher dispatcher;
    dispatcher.hasBehaviours = reader.Byte() & 1;
    StateMachineFrameOutput output;
    output.root = graph.MakeRoot(machine.m_MotionSetCount);
    float weights[kMaxMotionSets + 1] = {1.0f, 0.5f, 1.0f, 0.0f};
    // Clips present or missing, with or without a length, by the bytes.
    ClipMuscleConstant lengthOf;
    lengthOf.m_StopTime = 1.5f;
    std::vector<ControllerClip> present(clips.m_Count);
    for (uint32_t clip = 0; clip < clips.m_Count; ++clip) {
        const uint8_t kind = reader.Byte();
        present[clip] = {kind & 1 ? fakeClips.Clip(clip % 8) : nullptr, kind & 2 ? &lengthOf : nullptr};
    }
    StateMachineFrameInput input;
    input.clips = {present.data(), clips.m_Count};
    input.values = &values;
    input.motionSetWeights = weights;
    input.gotoRequest = &request;
    input.dispatcher = &dispatcher;
    input.graph = &graph;
    const uint32_t frames = reader.Below(8);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const uint8_t choice = reader.Byte();
        input.deltaTime = reader.Float();
        input.speed = choice & 1 ? reader.Float() : 1.0f;
        input.firstEval = frame == 0 ? 1 : 0;
        dispatcher.stopOnSend = choice & 2;
        if (choice & 4 && values.m_BoolCount > 0 && !values.m_BoolValues.IsNull())
            values.m_BoolValues[reader.Below(values.m_BoolCount)] ^= true;
        if (choice & 8 && values.m_FloatCount > 0 && !values.m_FloatValues.IsNull())
            values.m_FloatValues[reader.Below(values.m_FloatCount)] = reader.Float();
        if (choice & 16) {
            memory.m_ActiveGotoState = true;
            request = {reader.Below(kStateIDs + 1),
                       reader.Float(),
                       reader.Float(),
                       reader.Float(),
                       reader.Float(),
                       bool(choice & 32)};
        }
        StepStateMachine(machine, input, output, memory, scratch);
    }
    TearDownPlayableTree(graph, output.root);
    if (!graph.faults.empty() || graph.LiveNodes() != 0)
        Fail();
}

void ExerciseAcceptedController(const ControllerConstant& constant, uint32_t clipCount, ByteReader& reader,
                                const StateMachineMemory* storedMemory)
{
    const uint8_t allowance = reader.Byte();
    CountingBlobAllocator allocator(allowance == 0xFF ? reader.Below(64) : ~size_t(0));
    ControllerMemory* memory = CreateControllerMemory(constant, allocator);
    ControllerInput* layerStates = CreateControllerLayerStates(constant, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(constant, allocator);
    if (memory && layerStates && workspace) {
        if (memory->m_StateMachineCount != constant.m_StateMachineCount || !memory->m_Values.Get() ||
            layerStates->m_LayerCount != constant.m_LayerCount)
            Fail();
        const std::vector<ControllerClip> clips(clipCount);
        const QueryContext context{constant.m_Values.Get(), memory->m_Values.Get(), workspace,
                                   ControllerClipList{clips.data(), clipCount}};
        for (uint32_t index = 0; index < constant.m_StateMachineCount; ++index) {
            const StateMachineConstant& machine = *constant.m_StateMachineArray[index];
            StateMachineMemory& machineMemory = *memory->m_StateMachineMemory[index];
            if (machineMemory.m_CurrentStateIndex != int32_t(machine.m_DefaultState))
                Fail();
            QueryStateMachine(machine, index, machineMemory, context, reader);
            if (storedMemory)
                CurrentTransition(machine, *storedMemory);
        }
        for (uint32_t index = 0; index < constant.m_StateMachineCount; ++index) {
            StateMachineScratch& scratch = *workspace->m_StateMachineScratch[index];
            scratch.m_ValueConstant = constant.m_Values.Get();
            scratch.m_TriggerFlags = workspace->m_TriggerFlags;
            scratch.m_TriggerFlagCount = workspace->m_TriggerFlagCount;
            GotoStateRequest unlayered;
            GotoStateRequest& request =
                layerStates->m_LayerCount > 0
                    ? layerStates->m_GotoStateRequests[std::min(index, layerStates->m_LayerCount - 1)]
                    : unlayered;
            StepMachine(*constant.m_StateMachineArray[index], *memory->m_StateMachineMemory[index], scratch, request,
                        *memory->m_Values, context.clips, reader);
        }
    }
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerLayerStates(layerStates, allocator);
    DestroyControllerMemory(memory, allocator);
    if (allocator.LiveBlocks() != 0)
        Fail();
}

// Constants and bindings from the bytes in a muscle clip whose muscle curves may name its curves.
struct FuzzClip
{
    std::vector<GenericBinding> bindings;
    ClipMuscleConstant* muscle = nullptr;
};

FuzzClip ReadFuzzClip(ByteReader& reader, BlobAllocator& allocator)
{
    FuzzClip made;
    RawClip raw;
    raw.streamedCurveCount = reader.Below(4);
    raw.constants = ReadArray<float>(reader.Below(12), [&] { return reader.Float(); });
    Clip* clip = raw.Build(allocator);
    made.muscle = clip ? NewBlobElements<ClipMuscleConstant>(allocator, 1) : nullptr;
    if (!made.muscle)
        return made;
    made.muscle->m_Clip.Set(clip);
    const uint32_t curveCount = uint32_t(ClipCurveCountOf(*clip));
    for (uint32_t muscles = reader.Below(3); muscles > 0; --muscles)
        made.muscle->m_IndexArray.m_Data[reader.Below(human::kMuscleCurveCount)] =
            int32_t(reader.Below(curveCount + 1)) - 1;
    made.bindings = ReadArray<GenericBinding>(
        reader.Below(12), [&] { return TakeClipBinding([&](size_t bound) { return reader.Below(uint32_t(bound)); }); });
    return made;
}

// The controller's clips (missing, or read from the bytes) bound into a set, with skeleton masks from the bytes
// on some layers; the set must hold together and give every block back.
void BindControllerClips(BuiltController& built, ByteReader& reader)
{
    CountingBlobAllocator clipAllocator;
    for (LayerConstant* layer : built.layers) {
        if (!layer || reader.Below(2) == 0)
            continue;
        SkeletonMask* mask = NewBlobElements<SkeletonMask>(clipAllocator, 1);
        const uint32_t count = reader.Below(4);
        SkeletonMaskElement* elements =
            count > 0 ? NewBlobElements<SkeletonMaskElement>(clipAllocator, count) : nullptr;
        for (uint32_t index = 0; elements && index < count; ++index)
            elements[index] = SkeletonMaskElement{reader.Below(4) * 0x01010101u, reader.Float()};
        mask->m_Data.Set(elements);
        mask->m_Count = elements ? count : 0;
        layer->m_SkeletonMask.Set(mask);
    }
    std::vector<FuzzClip> clips(built.clipCount);
    std::vector<AnimationClipView> views(built.clipCount);
    for (uint32_t index = 0; index < built.clipCount; ++index) {
        if (reader.Below(3) == 0)
            continue;
        clips[index] = ReadFuzzClip(reader, clipAllocator);
        views[index].muscleClip = clips[index].muscle;
        views[index].genericBindings = clips[index].bindings.data();
        views[index].genericBindingCount = uint32_t(clips[index].bindings.size());
    }
    const uint8_t allowance = reader.Byte();
    CountingBlobAllocator allocator(allowance == 0xFF ? reader.Below(64) : ~size_t(0));
    AnimationSetBindings* bindings = CreateControllerBindings(built.constant, views.data(), built.clipCount, allocator);
    if (bindings && !SetBindingsHold(*bindings))
        Fail();
    DestroyAnimationSetBindings(bindings, allocator);
    if (allocator.LiveBlocks() != 0)
        Fail();
    for (LayerConstant* layer : built.layers)
        if (layer)
            layer->m_SkeletonMask.Reset();
}
} // namespace

// The first two bytes give the length of the controller's description; the rest is the stored memories.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t described = std::min(size - 2, size_t(data[0]) << 8 | data[1]);
    ByteReader reader(data + 2, described);
    dynamic_array<uint8_t> storedBytes;
    storedBytes.assign(data + 2 + described, data + size);

    CountingBlobAllocator allocator;
    StoredMemories stored;
    for (BlobReader kind : kBlobReaders)
        stored = ReadStoredMemories(storedBytes, kind, allocator);

    BuiltController built;
    ReadController(reader, built, allocator);
    if (built.constant && ValidateControllerConstant(*built.constant, built.clipCount)) {
        ExerciseAcceptedController(*built.constant, built.clipCount, reader, stored.stateMachine);
        BindControllerClips(built, reader);
    }
    return 0;
}
