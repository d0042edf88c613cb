#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerBlockAccess.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerWorkspace.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineEvaluation.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineTransitions.h"
#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/ControllerUpdatePlan.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

using namespace animation;
using namespace controllerblocks;

namespace {

// Timing weight of motion set m before any layer gives one: the machine's own set counts fully.
float DefaultTimingWeight(uint32_t motionSet)
{
    return motionSet == 0 ? 1.0f : 0.0f;
}

void StoreFootIK(ControllerWorkspace& workspace, uint32_t ikOnFeet)
{
    if (workspace.m_IKOnFeet != ikOnFeet)
        workspace.m_IKOnFeet = ikOnFeet;
}

std::atomic<uint64_t> g_ControllerInputStamp{1};

void DestroyTree(AnimationPlayable& root, BlobAllocator& allocator)
{
    ReleaseResourcesOnTree(&root);
    root.DestroyWithAllocator(allocator);
}
} // namespace

uint64_t GetControllerInputStamp()
{
    return g_ControllerInputStamp.load(std::memory_order_relaxed);
}

AnimatorControllerPlayable::AnimatorControllerPlayable(BlobAllocator& allocator)
    : AnimationPlayable(allocator), m_Graph(allocator)
{
    m_Dispatcher.emplace(nullptr, nullptr, *this);
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    m_BehaviourInstances.DestroyClones();
    // The blocks are the playable's own: nobody else gives them back.
    ReleaseControllerMemory();
}

// ---- Controller and rebinding ----

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    Rebind();
}

void AnimatorControllerPlayable::SetControllerKeepMemory(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    if (m_Updating) {
        m_Pending = std::max(m_Pending, kPendingGraph);
        return;
    }
    BuildPlayableGraph();
}

void AnimatorControllerPlayable::Rebind()
{
    if (m_Updating) {
        m_Pending = kPendingRebind;
        return;
    }
    ReleaseControllerMemory();
    g_ControllerInputStamp.fetch_add(1, std::memory_order_relaxed);
    m_Constant = m_Controller ? m_Controller->GetAsset() : nullptr;
    m_ConstantGeneration = m_Controller ? m_Controller->GetAssetGeneration() : 0;
    if (m_Constant) {
        BlobAllocator& allocator = GetAllocator();
        m_Input = CreateControllerLayerStates(*m_Constant, allocator);
        m_Memory = CreateControllerMemory(*m_Constant, allocator);
        m_Workspace = CreateControllerWorkspace(*m_Constant, allocator);
        if (m_Input && m_Memory && m_Workspace)
            m_Plan = CreateControllerUpdatePlan(*m_Constant, *m_Input, *m_Memory, *m_Workspace, allocator);
        BuildClipList();
        // Half a set of blocks plays nothing: the playable stays uninitialised.
        if (!m_Plan)
            ReleaseControllerMemory();
    }
    BuildPlayableGraph();
}

bool AnimatorControllerPlayable::HoldsBoundConstant() const
{
    return m_Controller && m_Controller->GetAsset() == m_Constant &&
           m_Controller->GetAssetGeneration() == m_ConstantGeneration;
}

void AnimatorControllerPlayable::RebindIfConstantChanged()
{
    if (m_Controller && !HoldsBoundConstant())
        Rebind();
}

void AnimatorControllerPlayable::ReleaseControllerMemory()
{
    BlobAllocator& allocator = GetAllocator();
    DestroyControllerUpdatePlan(m_Plan, allocator);
    DestroyControllerLayerStates(m_Input, allocator);
    DestroyControllerWorkspace(m_Workspace, allocator);
    FreeMemory();
    allocator.Deallocate(m_Clips);
    m_Constant = nullptr;
    m_Plan = nullptr;
    m_Input = nullptr;
    m_Memory = nullptr;
    m_Workspace = nullptr;
    m_MemoryBlockSize = 0;
    m_MemoryBlockAllocator = nullptr;
    m_Clips = nullptr;
    m_ClipCount = 0;
    m_Graph.FreeTable();
}

void AnimatorControllerPlayable::RefreshPlan()
{
    if (m_Plan && m_Constant && m_Memory)
        RefreshControllerUpdatePlan(*m_Plan, *m_Constant, *m_Memory);
}

void AnimatorControllerPlayable::FreeMemory()
{
    // A packed memory is one block of the allocator that packed it; the built form is the playable's own.
    if (m_MemoryBlockSize != 0 && m_MemoryBlockAllocator)
        m_MemoryBlockAllocator->Deallocate(m_Memory);
    else
        DestroyControllerMemory(m_Memory, GetAllocator());
}

void AnimatorControllerPlayable::BuildClipList()
{
    const AnimationSetBindings* bindings = m_Controller ? m_Controller->GetAnimationSetBindings() : nullptr;
    const AnimationClipSet* set = bindings ? bindings->m_AnimationSet : nullptr;
    if (!set || set->m_ClipCount <= 0 || !set->m_Entries)
        return;
    const uint32_t count = static_cast<uint32_t>(set->m_ClipCount);
    void* block = GetAllocator().Allocate(sizeof(ControllerClip) * count, alignof(ControllerClip));
    if (!block)
        return;
    m_Clips = static_cast<ControllerClip*>(block);
    for (uint32_t index = 0; index < count; ++index)
        new (m_Clips + index)
            ControllerClip{set->m_Entries[index].m_Clip.clip, set->m_Entries[index].m_Clip.muscleClip};
    m_ClipCount = count;
}

void AnimatorControllerPlayable::DestroyInputTrees()
{
    m_LayerMixer = nullptr;
    for (uint32_t port = GetInputCount(); port-- > 0;) {
        AnimationPlayable* child = GetAnimationInput(port);
        if (!child)
            continue;
        DisconnectAnimationPlayableInput(this, port);
        DestroyTree(*child, GetAllocator());
    }
}

void AnimatorControllerPlayable::BuildPlayableGraph()
{
    DestroyInputTrees();
    const ControllerConstant* constant = m_Controller ? m_Controller->GetAsset() : nullptr;
    if (!constant)
        return;
    BlobAllocator& allocator = GetAllocator();
    auto* layerMixer = NewAnimationPlayable<AnimationLayerMixerPlayable>(allocator);
    if (!layerMixer)
        return;
    ConnectAnimationPlayables(layerMixer, this, 0, GetInputCount() > 0 ? 0 : -1);
    m_LayerMixer = layerMixer;

    const uint32_t stateMachineCount = constant->m_StateMachineArray.IsNull() ? 0 : constant->m_StateMachineCount;
    if (!m_Graph.HasTable() && !m_Graph.CreateTable(stateMachineCount))
        return;
    for (uint32_t s = 0; s < m_Graph.StateMachineCount(); ++s) {
        const StateMachineConstant* stateMachine = StateMachineAt(*constant, s);
        if (!m_Graph.CreateEntry(s, stateMachine ? stateMachine->m_MotionSetCount : 0))
            return;
    }
    const uint32_t layerCount = constant->m_LayerArray.IsNull() ? 0 : constant->m_LayerCount;
    for (uint32_t k = 0; k < layerCount; ++k) {
        const LayerConstant* layer = LayerAt(*constant, k);
        auto* mixer = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
        if (!mixer)
            return;
        // Every layer keeps its input index on the layer mixer, whatever its machine.
        ConnectAnimationPlayables(mixer, layerMixer, 0, -1);
        mixer->SetInputConnection(nullptr, -1);
        mixer->SetInputConnection(nullptr, -1);
        mixer->ClearRebind();
        if (layer)
            m_Graph.SetMixer(layer->m_StateMachineIndex, layer->m_StateMachineMotionSetIndex, mixer);
    }
}

void AnimatorControllerPlayable::ApplyPendingRebind()
{
    const PendingRebind pending = m_Pending;
    m_Pending = kNothingPending;
    if (pending == kPendingRebind)
        Rebind();
    else if (pending == kPendingGraph)
        BuildPlayableGraph();
}

AnimationLayerMixerPlayable* AnimatorControllerPlayable::CurrentLayerMixer() const
{
    const PlayableConnections& ports = GetConnections();
    return m_LayerMixer && !ports.inputs.empty() && ports.inputs[0].input == m_LayerMixer ? m_LayerMixer : nullptr;
}

AnimationPlayable* AnimatorControllerPlayable::GetStateMachinePlayable(uint32_t stateMachine, uint32_t motionSet) const
{
    return m_Graph.Mixer(stateMachine, motionSet);
}

// ---- The update ----

void AnimatorControllerPlayable::AdvanceFromAnimator(float dt, bool animatorEnabled)
{
    if (!m_Memory)
        return;
    if (m_Memory->m_FirstEval == 0 && (dt != 0.0f || !animatorEnabled))
        m_Memory->m_FirstEval = 1;
    UpdateController(dt);
}

void AnimatorControllerPlayable::MarkFirstEvaluationApplied()
{
    if (m_Memory && m_Memory->m_FirstEval == 1)
        m_Memory->m_FirstEval = 2;
}

bool AnimatorControllerPlayable::WantsFootIK() const
{
    return m_Workspace && m_Workspace->m_IKOnFeet;
}

const StateMachineFrameOutput* AnimatorControllerPlayable::GetStateMachineOutput(uint32_t stateMachine) const
{
    if (!m_Constant || !m_Workspace || !m_Workspace->m_StateMachineOutput ||
        stateMachine >= m_Constant->m_StateMachineCount)
        return nullptr;
    return m_Workspace->m_StateMachineOutput[stateMachine];
}

void AnimatorControllerPlayable::UpdateController(float dt)
{
    // The plan exists with the blocks, which were made for the constant of the last rebind: a controller that has
    // replaced that constant since plays nothing until it is rebound.
    if (HoldsBoundConstant())
        StepBoundController(dt);
}

void AnimatorControllerPlayable::StepBoundController(float dt)
{
    if (!m_Plan || m_Pending != kNothingPending)
        return;
    const ControllerUpdatePlan& plan = *m_Plan;
    ControllerWorkspace& workspace = *m_Workspace;
    if (workspace.m_TriggerFlags)
        std::memset(workspace.m_TriggerFlags, 0, workspace.m_TriggerFlagCount);
    // Gathered here and stored once, when it changed: nothing reads it before the update ends.
    uint32_t ikOnFeet = 0;

    StateMachineFrameInput input;
    input.deltaTime = dt;
    input.clips = {m_Clips, m_ClipCount};
    const std::span<const StateMachineClipOverride> overrides = m_Controller->GetClipOverrides();
    input.clipOverrides = overrides.empty() ? nullptr : overrides.data();
    input.clipOverrideCount = static_cast<uint32_t>(overrides.size());
    input.values = plan.values;
    input.motionSetWeights = workspace.m_MotionSetTimingWeights;
    input.dispatcher = &*m_Dispatcher;
    input.graph = &m_Graph;
    const uint32_t graphMachines = m_Graph.StateMachineCount();
    m_Updating = true;
    for (const ControllerMachineStep* step = plan.machines; step != plan.machines + plan.machineCount; ++step) {
        if (step->stateMachine >= graphMachines)
            break;
        if (!step->memory)
            continue;
        // A behaviour of an earlier machine may have changed the speed.
        input.speed = m_Input->m_Speed;
        input.firstEval = m_Memory->m_FirstEval;
        input.gotoRequest = step->gotoRequest;
        input.layerIndex = step->layerIndex;
        for (uint32_t m = 0; m < workspace.m_MotionSetCount; ++m)
            workspace.m_MotionSetTimingWeights[m] = DefaultTimingWeight(m);
        for (uint32_t t = step->firstTiming; t < step->firstTiming + step->timingCount; ++t)
            workspace.m_MotionSetTimingWeights[plan.timings[t].motionSet] = plan.layerWeights[plan.timings[t].layer];
        step->output->root = m_Graph.Root(step->stateMachine);
        StepStateMachine(*step->constant, input, *step->output, *step->memory, *step->scratch);
        if (!IsInitialized()) {
            StoreFootIK(workspace, ikOnFeet);
            m_Updating = false;
            ApplyPendingRebind();
            return;
        }
        ikOnFeet |= step->output->ikOnFeet ? 1u : 0u;
    }
    m_Updating = false;
    StoreFootIK(workspace, ikOnFeet);

    // Triggers used by this update's transitions are cleared only now, so every machine saw them set.
    for (uint32_t j = 0; j < plan.triggerValueCount; ++j)
        if (workspace.m_TriggerFlags[j] == 1)
            plan.triggerValues[j] = false;

    if (AnimationLayerMixerPlayable* layerMixer = CurrentLayerMixer())
        WeighLayers(*layerMixer);
}

void AnimatorControllerPlayable::WeighLayers(AnimationLayerMixerPlayable& layerMixer)
{
    const ControllerUpdatePlan& plan = *m_Plan;
    const PlayableConnections& ports = layerMixer.GetConnections();
    const uint32_t count = std::min(plan.layerCount, uint32_t(ports.inputs.size()));
    const uint32_t recordCount = uint32_t(layerMixer.m_LayerRecords.size());
    for (uint32_t i = 0; i < count; ++i) {
        const ControllerLayerStep& layer = plan.layers[i];
        if (!layer.present)
            continue;
        const float weight = i == 0 ? 1.0f : plan.layerWeights[i] * (layer.autoWeight ? *layer.autoWeight : 0.0f);
        // Most frames change nothing here: leave the lines clean.
        if (ports.inputs[i].weight != weight)
            ::SetInputWeight(&layerMixer, i, weight);
        if (i < recordCount && layerMixer.m_LayerRecords[i].additive != layer.additive)
            layerMixer.m_LayerRecords[i].additive = layer.additive;
    }
}

// ---- Animation playable operations ----

void AnimatorControllerPlayable::PrepareFrame(const FrameData& data, Playable*)
{
    if (!m_Controller || GetInputCount() == 0 || !GetInput(0) || !m_Memory)
        return;
    // The controller is asked once a frame: after a rebind the blocks are those of its constant, or there are none.
    RebindIfConstantChanged();
    if (!m_Memory || m_Memory->m_InPlayback)
        return;
    const float dt = static_cast<float>(data.currentTime.time - data.previousTime.time);
    if (m_Memory->m_FirstEval == 0 && dt != 0.0f)
        m_Memory->m_FirstEval = 1;
    StepBoundController(dt);
}

void AnimatorControllerPlayable::ReleaseResources()
{
    if (IsBound() && m_Controller) {
        m_Controller = nullptr;
        Rebind();
    }
    AnimationPlayable::ReleaseResources();
}

void AnimatorControllerPlayable::EvaluateAnimation(const AnimatorEvaluationContext& context,
                                                   const AnimationEvaluationInput& input, EvaluationOutput& output)
{
    AnimationPlayable::EvaluateAnimation(context, input, output);
    if (m_Controller)
        CopyCurveDrivenParameters(output);
}

void AnimatorControllerPlayable::CopyCurveDrivenParameters(const EvaluationOutput& output)
{
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    const AnimationClipSet* set = bindings ? bindings->m_AnimationSet : nullptr;
    if (!IsInitialized() || !set || !set->m_IntegerMap || !set->m_ValueConstant || !output.m_Values ||
        m_Constant->m_Values.IsNull() || uint32_t(set->m_IntegerMapCount) != m_Constant->m_Values->m_Count ||
        m_Memory->m_Values.IsNull())
        return;
    CopyValuesByDestination(*set->m_ValueConstant, *output.m_Values, *m_Constant->m_Values, *m_Memory->m_Values,
                            set->m_IntegerMap);
}

void AnimatorControllerPlayable::CollectClipList(AnimationClipList& clips)
{
    if (!m_Controller)
        return;
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        clips.push_back(clip.Resolve());
}

void AnimatorControllerPlayable::PrepareAnimation(const AnimatorEvaluationContext& context,
                                                  const EvaluationOutput* previousOutput)
{
    (void)previousOutput;
    if (!m_Controller || GetInputCount() == 0)
        return;
    ClearRebind();
    AnimationLayerMixerPlayable* layerMixer = CurrentLayerMixer();
    if (!layerMixer)
        return;
    layerMixer->ClearRebind();
    for (uint32_t i = 0; i < layerMixer->GetInputCount(); ++i) {
        if (AnimationPlayable* layerInput = layerMixer->GetAnimationInput(i)) {
            const EvaluationOutput* layerOutput =
                i < layerMixer->m_LayerOutputs.size() ? layerMixer->m_LayerOutputs[i] : nullptr;
            layerInput->PrepareAnimation(context, layerOutput);
        }
        const LayerConstant* layer = m_Constant ? LayerAt(*m_Constant, i) : nullptr;
        const human::HumanPoseMask* mask = layer ? &layer->m_BodyMask : nullptr;
        if (AnimationLayerRecord* record = layerMixer->GetLayerRecord(i); record && record->humanMask != mask)
            record->humanMask = mask;
    }
}

void AnimatorControllerPlayable::CollectControllerPlayables(ControllerPlayableList& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectControllerPlayables(playables);
}

void AnimatorControllerPlayable::BindAnimator(Animator& animator)
{
    if (BindBehaviours(&animator))
        AnimationPlayable::BindAnimator(animator);
}

bool AnimatorControllerPlayable::BindBehaviours(Object* animator)
{
    if (!m_Controller || !m_BehaviourInstances.IsEmpty() || !m_Controller->GetAsset())
        return false;
    m_Dispatcher.emplace(animator, GetManagedObject(), *this);
    m_BehaviourInstances.Build(m_Controller->GetStateMachineBehaviours());
    return true;
}

void AnimatorControllerPlayable::UnbindAnimator()
{
    m_BehaviourInstances.DestroyClones();
}

void AnimatorControllerPlayable::ReleaseAnimator()
{
    RebindIfConstantChanged();
    AnimationPlayable::ReleaseAnimator();
}

void AnimatorControllerPlayable::LinkClipUsers(UserList& users)
{
    if (m_Controller)
        users.LinkList(m_Controller->GetUserList());
    AnimationPlayable::LinkClipUsers(users);
}

void AnimatorControllerPlayable::DestroyNodeWithAllocator(BlobAllocator& allocator)
{
    m_Graph.FreeTable();
    AnimationPlayable::DestroyNodeWithAllocator(allocator);
}

const StateMachineBehaviourVectorDescription*
AnimatorControllerPlayable::GetStateMachineBehaviourVectorDescription() const
{
    return m_Controller ? &m_Controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

// ---- Recording ----

void AnimatorControllerPlayable::PackControllerMemory(BlobAllocator& allocator)
{
    if (!m_Memory || m_MemoryBlockSize != 0)
        return;
    size_t size = 0;
    ControllerMemory* block = CopyBlob(*m_Memory, allocator, size);
    if (!block || size > UINT32_MAX) {
        allocator.Deallocate(block);
        return;
    }
    FreeMemory();
    m_Memory = block;
    m_MemoryBlockSize = static_cast<uint32_t>(size);
    m_MemoryBlockAllocator = &allocator;
    RefreshPlan();
}

namespace {
// A recorded block: its bytes, each part of which must lie inside it. It is copied to a block aligned to 16, so a
// part's alignment counts from the block's start.
struct RecordedBlock
{
    uintptr_t begin;
    uintptr_t end;

    // count elements at the field's target, inside the block and aligned. A part without elements is empty only
    // when its count says so: a count above 0 needs its elements.
    template <typename T> bool Holds(const OffsetPtr<T>& field, uint32_t count) const
    {
        static_assert(alignof(T) <= 16, "recorded blocks are copied to 16-byte alignment");
        if (count == 0)
            return true;
        if (field.IsNull())
            return false;
        const uintptr_t target = reinterpret_cast<uintptr_t>(field.Get());
        return target >= begin && target < end && (target - begin) % alignof(T) == 0 &&
               uint64_t(count) * sizeof(T) <= uint64_t(end - target);
    }
};

// The first part of a recorded value array that differs from the live one or does not lie inside the block; null
// when it fits.
const char* ValueShapeFault(const RecordedBlock& block, const ValueArray& a, const ValueArray& b)
{
    if (a.m_BoolCount != b.m_BoolCount)
        return "m_Values.m_BoolCount";
    if (a.m_IntCount != b.m_IntCount)
        return "m_Values.m_IntCount";
    if (a.m_FloatCount != b.m_FloatCount)
        return "m_Values.m_FloatCount";
    if (a.m_PositionCount != b.m_PositionCount)
        return "m_Values.m_PositionCount";
    if (a.m_QuaternionCount != b.m_QuaternionCount)
        return "m_Values.m_QuaternionCount";
    if (a.m_ScaleCount != b.m_ScaleCount)
        return "m_Values.m_ScaleCount";
    if (!block.Holds(a.m_BoolValues, a.m_BoolCount))
        return "m_Values.m_BoolValues";
    if (!block.Holds(a.m_IntValues, a.m_IntCount))
        return "m_Values.m_IntValues";
    if (!block.Holds(a.m_FloatValues, a.m_FloatCount))
        return "m_Values.m_FloatValues";
    if (!block.Holds(a.m_PositionValues, a.m_PositionCount))
        return "m_Values.m_PositionValues";
    if (!block.Holds(a.m_QuaternionValues, a.m_QuaternionCount))
        return "m_Values.m_QuaternionValues";
    if (!block.Holds(a.m_ScaleValues, a.m_ScaleCount))
        return "m_Values.m_ScaleValues";
    return nullptr;
}

// A recorded block fits only a memory of the same shape: the counts its offsets were laid out for, every part of it
// inside the block (a damaged one is refused before anything is read through it). Answers the first field that does
// not fit, or null.
const char* ShapeFault(const ControllerMemory& recorded, uint32_t size, const ControllerMemory& current)
{
    if (size < sizeof(ControllerMemory))
        return "size";
    const uintptr_t begin = reinterpret_cast<uintptr_t>(&recorded);
    const RecordedBlock block{begin, begin + size};
    if (recorded.m_StateMachineCount != current.m_StateMachineCount)
        return "m_StateMachineCount";
    if (recorded.m_LayerCount != current.m_LayerCount)
        return "m_LayerCount";
    if (!block.Holds(recorded.m_StateMachineMemory, recorded.m_StateMachineCount))
        return "m_StateMachineMemory";
    if (!block.Holds(recorded.m_LayerWeights, recorded.m_LayerCount))
        return "m_LayerWeights";
    for (uint32_t index = 0; index < recorded.m_StateMachineCount; ++index) {
        const OffsetPtr<StateMachineMemory>& machine = recorded.m_StateMachineMemory[index];
        const StateMachineMemory* now =
            current.m_StateMachineMemory.IsNull() ? nullptr : current.m_StateMachineMemory[index].Get();
        if (!block.Holds(machine, 1) || !now)
            return "m_StateMachineMemory";
        if (machine->m_MotionSetCount != now->m_MotionSetCount)
            return "m_StateMachineMemory.m_MotionSetCount";
        if (!block.Holds(machine->m_MotionSetAutoWeightArray, machine->m_MotionSetCount))
            return "m_StateMachineMemory.m_MotionSetAutoWeightArray";
    }
    if (current.m_Values.IsNull())
        return recorded.m_Values.IsNull() ? nullptr : "m_Values";
    if (!block.Holds(recorded.m_Values, 1))
        return "m_Values";
    return ValueShapeFault(block, *recorded.m_Values, *current.m_Values);
}
} // namespace

bool AnimatorControllerPlayable::RestoreControllerMemory(const void* block, uint32_t size, BlobAllocator& allocator)
{
    if (!m_Memory || !block)
        return false;
    if (const char* fault = ShapeFault(*static_cast<const ControllerMemory*>(block), size, *m_Memory)) {
        const std::string message =
            std::string("A recorded controller memory block is refused (") + fault + "); the Animator keeps its own.";
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kReportError, 0);
        return false;
    }
    if (m_MemoryBlockSize != 0 && size <= m_MemoryBlockSize) {
        std::memcpy(static_cast<void*>(m_Memory), block, size);
    } else {
        void* target = allocator.Allocate(size, 16);
        if (!target)
            return false;
        FreeMemory();
        std::memcpy(target, block, size);
        m_Memory = static_cast<ControllerMemory*>(target);
        m_MemoryBlockSize = size;
        m_MemoryBlockAllocator = &allocator;
    }
    m_Memory->m_InPlayback = true;
    RefreshPlan();
    // The recorded states drive nothing live: the state playables go until playback ends.
    for (uint32_t s = 0; s < m_Graph.StateMachineCount(); ++s) {
        for (uint32_t m = 0; m < m_Graph.MotionSetCount(s); ++m) {
            AnimationPlayable* mixer = m_Graph.Mixer(s, m);
            if (!mixer)
                continue;
            for (uint32_t port : {1u, 0u}) {
                if (port >= mixer->GetInputCount())
                    continue;
                if (AnimationPlayable* state = mixer->GetAnimationInput(port)) {
                    DisconnectAnimationPlayableInput(mixer, port);
                    DestroyTree(*state, GetAllocator());
                }
            }
        }
    }
    return true;
}
