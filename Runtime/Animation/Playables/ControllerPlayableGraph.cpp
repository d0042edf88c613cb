#include "Runtime/Animation/Playables/ControllerPlayableGraph.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPoseCapturePlayable.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtr.h"

namespace {
AnimationClipPlayable* AsClipNode(Playable* playable)
{
    AnimationPlayable* node = AsAnimationPlayable(playable);
    return node ? node->AsClip() : nullptr;
}

const AnimationClipPlayable* AsClipNode(const Playable* playable)
{
    return AsClipNode(const_cast<Playable*>(playable));
}
} // namespace

bool ControllerPlayableGraph::CreateTable(uint32_t stateMachineCount)
{
    if (m_Table || stateMachineCount == 0)
        return m_Table != nullptr || stateMachineCount == 0;
    void* block =
        m_Allocator.Allocate(sizeof(StateMachinePlayables) * stateMachineCount, alignof(StateMachinePlayables));
    if (!block)
        return false;
    m_Table = static_cast<StateMachinePlayables*>(block);
    for (uint32_t index = 0; index < stateMachineCount; ++index)
        new (m_Table + index) StateMachinePlayables();
    m_Count = stateMachineCount;
    return true;
}

bool ControllerPlayableGraph::CreateEntry(uint32_t stateMachine, uint32_t count)
{
    if (stateMachine >= m_Count)
        return false;
    StateMachinePlayables& entry = m_Table[stateMachine];
    m_Allocator.Deallocate(entry.playables);
    entry = StateMachinePlayables();
    if (count == 0)
        return true;
    void* block = m_Allocator.Allocate(sizeof(AnimationPlayable*) * count, alignof(AnimationPlayable*));
    if (!block)
        return false;
    entry.playables = static_cast<AnimationPlayable**>(block);
    for (uint32_t index = 0; index < count; ++index)
        entry.playables[index] = nullptr;
    entry.count = count;
    return true;
}

void ControllerPlayableGraph::FreeTable()
{
    for (uint32_t index = 0; index < m_Count; ++index)
        m_Allocator.Deallocate(m_Table[index].playables);
    m_Allocator.Deallocate(m_Table);
    m_Table = nullptr;
    m_Count = 0;
}

AnimationPlayable* ControllerPlayableGraph::Mixer(uint32_t stateMachine, uint32_t motionSet) const
{
    if (stateMachine >= m_Count || motionSet >= m_Table[stateMachine].count)
        return nullptr;
    return m_Table[stateMachine].playables[motionSet];
}

void ControllerPlayableGraph::SetMixer(uint32_t stateMachine, uint32_t motionSet, AnimationPlayable* mixer)
{
    if (stateMachine < m_Count && motionSet < m_Table[stateMachine].count)
        m_Table[stateMachine].playables[motionSet] = mixer;
}

Playable* ControllerPlayableGraph::Root(uint32_t stateMachine) const
{
    return stateMachine < m_Count ? reinterpret_cast<Playable*>(m_Table + stateMachine) : nullptr;
}

const StateMachinePlayables* ControllerPlayableGraph::EntryOf(const Playable* playable) const
{
    const auto* address = reinterpret_cast<const StateMachinePlayables*>(playable);
    return m_Table && address >= m_Table && address < m_Table + m_Count ? address : nullptr;
}

Playable* ControllerPlayableGraph::CreateClipPlayable()
{
    return NewAnimationPlayable<AnimationClipPlayable>(m_Allocator, nullptr);
}

Playable* ControllerPlayableGraph::CreateMixerPlayable()
{
    return NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator);
}

Playable* ControllerPlayableGraph::CreatePlaceholderPlayable()
{
    return NewAnimationPlayable<AnimationPoseCapturePlayable>(m_Allocator);
}

void ControllerPlayableGraph::Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort)
{
    ConnectAnimationPlayables(source, target, sourcePort, targetPort);
}

void ControllerPlayableGraph::Disconnect(Playable* target, int32_t inputPort)
{
    if (inputPort >= 0)
        DisconnectAnimationPlayableInput(target, static_cast<uint32_t>(inputPort));
}

int32_t ControllerPlayableGraph::InputCount(const Playable* playable) const
{
    if (const StateMachinePlayables* entry = EntryOf(playable))
        return static_cast<int32_t>(entry->count);
    return playable ? static_cast<int32_t>(playable->GetInputCount()) : 0;
}

Playable* ControllerPlayableGraph::Input(const Playable* playable, int32_t port) const
{
    if (port < 0)
        return nullptr;
    if (const StateMachinePlayables* entry = EntryOf(playable))
        return uint32_t(port) < entry->count ? entry->playables[port] : nullptr;
    return playable ? playable->GetInput(static_cast<uint32_t>(port)) : nullptr;
}

float ControllerPlayableGraph::InputWeight(const Playable* playable, int32_t port) const
{
    if (!playable || port < 0 || uint32_t(port) >= playable->GetInputCount())
        return 0.0f;
    return playable->GetConnections().inputs[static_cast<size_t>(port)].weight;
}

void ControllerPlayableGraph::SetInputWeight(Playable* playable, int32_t port, float weight)
{
    if (playable && port >= 0)
        ::SetInputWeight(playable, static_cast<uint32_t>(port), weight);
}

void ControllerPlayableGraph::Teardown(Playable* playable)
{
    playable->ReleaseResources();
}

void ControllerPlayableGraph::Release(Playable* playable)
{
    if (AnimationPlayable* node = AsAnimationPlayable(playable))
        node->DestroyNodeWithAllocator(m_Allocator);
}

void ControllerPlayableGraph::SetPlayState(Playable* playable, int32_t playState)
{
    playable->SetPlayState(playState);
}

void ControllerPlayableGraph::SetPlaceholder(Playable* playable)
{
    if (auto* capture = dynamic_cast<AnimationPoseCapturePlayable*>(playable))
        capture->m_CaptureRequest = 1;
}

void ControllerPlayableGraph::SetClip(Playable* playable, const AnimationClip* clip)
{
    if (AnimationClipPlayable* node = AsClipNode(playable))
        node->m_Clip = const_cast<AnimationClip*>(clip);
}

bool ControllerPlayableGraph::HoldsAnimationClip(const Playable* playable) const
{
    const AnimationClipPlayable* node = AsClipNode(playable);
    return node && node->m_Clip && IsDerivedFrom(*node->m_Clip, AnimationClip::kClassID);
}

float ControllerPlayableGraph::ClipLength(const Playable* playable) const
{
    const AnimationClipPlayable* node = AsClipNode(playable);
    return node && node->m_Clip ? node->m_Clip->GetLength() : 0.0f;
}

int32_t ControllerPlayableGraph::StateCode(const Playable* playable) const
{
    const AnimationClipPlayable* node = AsClipNode(playable);
    return node ? node->m_EventFlags : animation::kStateNotEvaluated;
}

// The state codes are the clip's event flags: bit 0 its first update, bit 1 the transition range of its events.
void ControllerPlayableGraph::SetStateCode(Playable* playable, int32_t code)
{
    if (AnimationClipPlayable* node = AsClipNode(playable))
        node->SetEventFlags(code);
}

void ControllerPlayableGraph::SetClipStateValues(Playable* playable, const animation::ClipPlayableStateValues& values)
{
    AnimationClipPlayable* node = AsClipNode(playable);
    if (!node)
        return;
    node->m_Speed = values.timeScale;
    node->m_Mirror = values.mirror ? 1 : 0;
    node->m_CycleOffset = values.cycleOffset;
    node->m_StateInfo.nameHash = static_cast<int32_t>(values.nameID);
    node->m_StateInfo.pathHash = static_cast<int32_t>(values.pathID);
    node->m_StateInfo.fullPathHash = static_cast<int32_t>(values.fullPathID);
    node->m_StateInfo.tagHash = static_cast<int32_t>(values.tagID);
    node->m_StateInfo.loop = values.loop ? 1 : 0;
}

void ControllerPlayableGraph::SetClipTimes(Playable* playable, const animation::ClipPlayableTimes& times)
{
    AnimationClipPlayable* node = AsClipNode(playable);
    if (!node)
        return;
    node->m_Time = times.time;
    node->m_PreviousTime = times.previousTime;
    node->m_TransitionRecord = times.memory;
    node->m_StartState = times.firstEval == 0 ? kClipNotStarted : kClipRunning;
    node->m_KeepUnanimatedValues = times.writeDefaultValues ? 0 : 1;
    // The state's time runs forward; a negative speed plays the clip backwards.
    node->m_DirectionFactor = times.stateSpeed * times.speedModifier < 0.0f ? -1.0f : 1.0f;
    node->m_StateInfo.normalizedTime = times.normalizedTime;
    node->m_StateInfo.length = times.stateDuration;
    node->m_StateInfo.speed = times.stateSpeed;
    node->m_StateInfo.speedMultiplier = times.speedModifier;
}

bool ControllerPlayableGraph::StructureStamp(uint64_t& stamp) const
{
    // The table's entries change only with the playables they name, which move the binding stamp.
    stamp = GetPlayableBindingStamp();
    return true;
}

int32_t ControllerPlayableGraph::ClipInstanceID(const AnimationClip& clip) const
{
    return clip.GetInstanceID();
}

const AnimationClip* ControllerPlayableGraph::ResolveClip(int32_t instanceID) const
{
    return PPtr<AnimationClip>(instanceID).Resolve();
}
