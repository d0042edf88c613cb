#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerWorkspace.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineEvaluation.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineTransitions.h"
#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"

#include <algorithm>
#include <cstring>

using namespace animation;

namespace {
AnimatorObjectAccess g_AnimatorObjectAccess = nullptr;

const LayerConstant* LayerAt(const ControllerConstant& constant, uint32_t index)
{
    if (constant.m_LayerArray.IsNull() || index >= constant.m_LayerCount)
        return nullptr;
    return constant.m_LayerArray[index].Get();
}

const StateMachineConstant* StateMachineAt(const ControllerConstant& constant, uint32_t index)
{
    if (constant.m_StateMachineArray.IsNull() || index >= constant.m_StateMachineCount)
        return nullptr;
    return constant.m_StateMachineArray[index].Get();
}

StateMachineMemory* StateMachineMemoryAt(const ControllerMemory& memory, uint32_t index)
{
    if (memory.m_StateMachineMemory.IsNull() || index >= memory.m_StateMachineCount)
        return nullptr;
    return memory.m_StateMachineMemory[index].Get();
}

// Timing weight of motion set m before any layer gives one: the machine's own set counts fully.
float DefaultTimingWeight(uint32_t motionSet)
{
    return motionSet == 0 ? 1.0f : 0.0f;
}

void DestroyTree(AnimationPlayable& root, BlobAllocator& allocator)
{
    ReleaseResourcesOnTree(&root);
    root.DestroyWithAllocator(allocator);
}
} // namespace

void SetAnimatorObjectAccess(AnimatorObjectAccess access)
{
    g_AnimatorObjectAccess = access;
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
    m_Constant = m_Controller ? m_Controller->GetAsset() : nullptr;
    if (m_Constant) {
        BlobAllocator& allocator = GetAllocator();
        m_Input = CreateControllerLayerStates(*m_Constant, allocator);
        m_Memory = CreateControllerMemory(*m_Constant, allocator);
        m_Workspace = CreateControllerWorkspace(*m_Constant, allocator);
        BuildClipList();
        // Half a set of blocks plays nothing: the playable stays uninitialised.
        if (!m_Input || !m_Memory || !m_Workspace)
            ReleaseControllerMemory();
    }
    BuildPlayableGraph();
}

void AnimatorControllerPlayable::RebindIfConstantChanged()
{
    if (m_Controller && m_Controller->GetAsset() != m_Constant)
        Rebind();
}

void AnimatorControllerPlayable::ReleaseControllerMemory()
{
    BlobAllocator& allocator = GetAllocator();
    DestroyControllerLayerStates(m_Input, allocator);
    DestroyControllerWorkspace(m_Workspace, allocator);
    FreeMemory();
    allocator.Deallocate(m_Clips);
    m_Constant = nullptr;
    m_Input = nullptr;
    m_Memory = nullptr;
    m_Workspace = nullptr;
    m_MemoryBlockSize = 0;
    m_MemoryBlockAllocator = nullptr;
    m_Clips = nullptr;
    m_ClipCount = 0;
    m_Graph.FreeTable();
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
    return m_LayerMixer && GetInputCount() > 0 && GetInput(0) == m_LayerMixer ? m_LayerMixer : nullptr;
}

AnimationPlayable* AnimatorControllerPlayable::GetStateMachinePlayable(uint32_t stateMachine, uint32_t motionSet) const
{
    return m_Graph.Mixer(stateMachine, motionSet);
}

// ---- The update ----

void AnimatorControllerPlayable::UpdateController(float dt)
{
    // The blocks were made for the constant of the last rebind: a controller that has replaced it since plays nothing
    // until it is rebound.
    if (!m_Controller || !m_Controller->GetAsset() || m_Controller->GetAsset() != m_Constant || !IsInitialized() ||
        !m_Workspace || !m_Input)
        return;
    const ControllerConstant& constant = *m_Constant;
    ControllerWorkspace& workspace = *m_Workspace;
    ControllerMemory& memory = *m_Memory;
    ValueArray* values = memory.m_Values.Get();
    if (workspace.m_TriggerFlags)
        std::memset(workspace.m_TriggerFlags, 0, workspace.m_TriggerFlagCount);
    workspace.m_IKOnFeet = 0;

    const uint32_t layerCount = std::min(constant.m_LayerArray.IsNull() ? 0 : constant.m_LayerCount,
                                         std::min(memory.m_LayerCount, m_Input->m_LayerCount));
    const uint32_t stateMachineCount =
        std::min({constant.m_StateMachineArray.IsNull() ? 0 : constant.m_StateMachineCount, memory.m_StateMachineCount,
                  workspace.m_StateMachineCount, m_Graph.StateMachineCount()});
    m_Updating = true;
    for (uint32_t s = 0; s < stateMachineCount; ++s) {
        const StateMachineConstant* stateMachine = StateMachineAt(constant, s);
        StateMachineMemory* machineMemory = StateMachineMemoryAt(memory, s);
        StateMachineFrameOutput* output = workspace.m_StateMachineOutput[s];
        StateMachineScratch* scratch = workspace.m_StateMachineScratch[s];
        if (!stateMachine || !machineMemory || !output || !scratch)
            continue;
        StateMachineFrameInput input;
        input.deltaTime = dt;
        input.speed = m_Input->m_Speed;
        input.clips = {m_Clips, m_ClipCount};
        input.values = values;
        input.motionSetWeights = workspace.m_MotionSetTimingWeights;
        input.firstEval = memory.m_FirstEval;
        input.dispatcher = &*m_Dispatcher;
        input.graph = &m_Graph;
        input.gotoRequest = nullptr;
        for (uint32_t m = 0; m < workspace.m_MotionSetCount; ++m)
            workspace.m_MotionSetTimingWeights[m] = DefaultTimingWeight(m);
        for (uint32_t c = 0; c < layerCount; ++c) {
            const LayerConstant* layer = LayerAt(constant, c);
            if (!layer || layer->m_StateMachineIndex != s)
                continue;
            const uint32_t m = layer->m_StateMachineMotionSetIndex;
            if (m < workspace.m_MotionSetCount)
                workspace.m_MotionSetTimingWeights[m] = layer->m_SyncedLayerAffectsTiming
                                                            ? (m != 0 ? memory.m_LayerWeights[c] : 1.0f)
                                                            : DefaultTimingWeight(m);
            if (m == 0) {
                input.gotoRequest = &m_Input->m_GotoStateRequests[c];
                input.layerIndex = static_cast<int32_t>(c);
            }
        }
        scratch->m_ValueConstant = constant.m_Values.Get();
        scratch->m_TriggerFlags = workspace.m_TriggerFlags;
        scratch->m_TriggerFlagCount = workspace.m_TriggerFlagCount;
        output->root = m_Graph.Root(s);
        StepStateMachine(*stateMachine, input, *output, *machineMemory, *scratch);
        if (!IsValid()) {
            m_Updating = false;
            ApplyPendingRebind();
            return;
        }
        workspace.m_IKOnFeet |= output->ikOnFeet ? 1u : 0u;
    }
    m_Updating = false;

    // Triggers used by this update's transitions are cleared only now, so every machine saw them set.
    if (values && !values->m_BoolValues.IsNull()) {
        const uint32_t count = std::min(workspace.m_TriggerFlagCount, values->m_BoolCount);
        for (uint32_t j = 0; j < count; ++j)
            if (workspace.m_TriggerFlags[j] == 1)
                values->m_BoolValues[j] = false;
    }

    AnimationLayerMixerPlayable* layerMixer = CurrentLayerMixer();
    if (!layerMixer)
        return;
    for (uint32_t i = 0; i < layerCount && i < layerMixer->GetInputCount(); ++i) {
        const LayerConstant* layer = LayerAt(constant, i);
        if (!layer)
            continue;
        float weight = 1.0f;
        if (i != 0) {
            const StateMachineMemory* machineMemory = StateMachineMemoryAt(memory, layer->m_StateMachineIndex);
            const uint32_t m = layer->m_StateMachineMotionSetIndex;
            const float autoWeight = machineMemory && m < machineMemory->m_MotionSetCount &&
                                             !machineMemory->m_MotionSetAutoWeightArray.IsNull()
                                         ? machineMemory->m_MotionSetAutoWeightArray[m]
                                         : 0.0f;
            weight = memory.m_LayerWeights[i] * autoWeight;
        }
        ::SetInputWeight(layerMixer, i, weight);
        if (AnimationLayerRecord* record = layerMixer->GetLayerRecord(i))
            record->additive = layer->m_LayerBlendingMode == 1 ? 1 : 0;
    }
}

// ---- Animation playable operations ----

void AnimatorControllerPlayable::PrepareFrame(const FrameData& data, Playable*)
{
    if (!m_Controller || GetInputCount() == 0 || !GetInput(0) || !m_Memory)
        return;
    RebindIfConstantChanged();
    if (!m_Memory || m_Memory->m_InPlayback)
        return;
    const float dt = static_cast<float>(data.currentTime.time - data.previousTime.time);
    if (m_Memory->m_FirstEval == 0 && dt != 0.0f)
        m_Memory->m_FirstEval = 1;
    UpdateController(dt);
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
        if (AnimationLayerRecord* record = layerMixer->GetLayerRecord(i))
            record->humanMask = layer ? &layer->m_BodyMask : nullptr;
    }
}

void AnimatorControllerPlayable::CollectControllerPlayables(ControllerPlayableList& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectControllerPlayables(playables);
}

void AnimatorControllerPlayable::BindAnimator(Animator& animator)
{
    if (BindBehaviours(g_AnimatorObjectAccess ? g_AnimatorObjectAccess(animator) : nullptr))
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
}

namespace {
// A recorded block fits only a memory of the same shape: the counts its offsets were laid out for.
bool SameShape(const ControllerMemory& recorded, uint32_t size, const ControllerMemory& current)
{
    if (size < sizeof(ControllerMemory) || recorded.m_StateMachineCount != current.m_StateMachineCount ||
        recorded.m_LayerCount != current.m_LayerCount || recorded.m_Values.IsNull() != current.m_Values.IsNull())
        return false;
    if (current.m_Values.IsNull())
        return true;
    const ValueArray& a = *recorded.m_Values;
    const ValueArray& b = *current.m_Values;
    return a.m_BoolCount == b.m_BoolCount && a.m_IntCount == b.m_IntCount && a.m_FloatCount == b.m_FloatCount &&
           a.m_PositionCount == b.m_PositionCount && a.m_QuaternionCount == b.m_QuaternionCount &&
           a.m_ScaleCount == b.m_ScaleCount;
}
} // namespace

void AnimatorControllerPlayable::RestoreControllerMemory(const void* block, uint32_t size, BlobAllocator& allocator)
{
    if (!m_Memory || !block || size < sizeof(ControllerMemory) ||
        !SameShape(*static_cast<const ControllerMemory*>(block), size, *m_Memory))
        return;
    if (m_MemoryBlockSize != 0 && size <= m_MemoryBlockSize) {
        std::memcpy(static_cast<void*>(m_Memory), block, size);
    } else {
        void* target = allocator.Allocate(size, 16);
        if (!target)
            return;
        FreeMemory();
        std::memcpy(target, block, size);
        m_Memory = static_cast<ControllerMemory*>(target);
        m_MemoryBlockSize = size;
        m_MemoryBlockAllocator = &allocator;
    }
    m_Memory->m_InPlayback = true;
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
}
