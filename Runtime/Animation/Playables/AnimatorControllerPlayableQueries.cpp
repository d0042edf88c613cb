// The controller playable's parameter, layer, state and behaviour queries.
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerBlockAccess.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineTransitions.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

using namespace animation;

namespace {
// Layer names hash over this many bytes at most.
constexpr size_t kLayerNameHashBytes = 127;

// Script layer indices are signed: a negative one is as missing as one past the end.
const LayerConstant* LayerOf(const ControllerConstant& constant, int32_t layer)
{
    return layer < 0 ? nullptr : controllerblocks::LayerAt(constant, uint32_t(layer));
}

enum class ParameterKind
{
    Float,
    Int,
    Bool,
};

bool KindMatches(uint32_t type, ParameterKind kind)
{
    switch (kind) {
    case ParameterKind::Float:
        return type == kFloatValue;
    case ParameterKind::Int:
        return type == kIntValue;
    case ParameterKind::Bool:
        return type == kBoolValue || type == kTriggerValue;
    }
    return false;
}

// The parameter of that hash, or null.
const ValueConstant* FindParameter(const ControllerConstant& constant, uint32_t id, int32_t& index)
{
    const ValueArrayConstant* values = constant.m_Values.Get();
    index = FindValueIndex(values, id);
    return index < 0 ? nullptr : &values->m_ValueArray[index];
}

// The slot of a value in its list, or null when the stored index lies outside it.
template <typename T> T* Slot(const OffsetPtr<T>& list, uint32_t count, uint32_t index)
{
    return list.IsNull() || index >= count ? nullptr : const_cast<T*>(&list[index]);
}

float* FloatSlot(ValueArray& values, uint32_t index)
{
    return Slot(values.m_FloatValues, values.m_FloatCount, index);
}
int32_t* IntSlot(ValueArray& values, uint32_t index)
{
    return Slot(values.m_IntValues, values.m_IntCount, index);
}
bool* BoolSlot(ValueArray& values, uint32_t index)
{
    return Slot(values.m_BoolValues, values.m_BoolCount, index);
}

void Warn(const EngineString& message, int32_t context)
{
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportWarning, context);
}

bool MatchesState(const StateConstant& state, uint32_t hash)
{
    return state.m_FullPathID == hash || state.m_PathID == hash || state.m_NameID == hash;
}
} // namespace

int32_t AnimatorControllerPlayable::ControllerInstanceID() const
{
    return m_Controller ? m_Controller->GetInstanceID() : 0;
}

// ---- Parameters ----

namespace {
// Where a parameter operation reaches its value: the memory's slot of the parameter's kind.
struct ParameterAccess
{
    int32_t result = kParameterDone;
    const ValueConstant* parameter = nullptr;
    int32_t index = -1;
};

ParameterAccess FindForAccess(const ControllerConstant* constant, bool initialized, uint32_t id)
{
    ParameterAccess access;
    if (!initialized || !constant) {
        access.result = kParameterNotInitialized;
        return access;
    }
    access.parameter = FindParameter(*constant, id, access.index);
    if (!access.parameter)
        access.result = kParameterDoesNotExist;
    return access;
}

bool BoundToCurve(const AnimationSetBindings* bindings, int32_t index)
{
    const AnimationClipSet* set = bindings ? bindings->m_AnimationSet : nullptr;
    return set && set->m_IntegerMap && index >= 0 && index < set->m_IntegerMapCount && set->m_IntegerMap[index] != -1;
}
} // namespace

template <typename T> static T* ValueSlot(ValueArray& values, uint32_t index);
template <> float* ValueSlot<float>(ValueArray& values, uint32_t index)
{
    return FloatSlot(values, index);
}
template <> int32_t* ValueSlot<int32_t>(ValueArray& values, uint32_t index)
{
    return IntSlot(values, index);
}
template <> bool* ValueSlot<bool>(ValueArray& values, uint32_t index)
{
    return BoolSlot(values, index);
}

template <typename T> constexpr ParameterKind KindOf()
{
    if constexpr (std::is_same_v<T, float>)
        return ParameterKind::Float;
    else if constexpr (std::is_same_v<T, int32_t>)
        return ParameterKind::Int;
    else
        return ParameterKind::Bool;
}

// The getters and setters of the three kinds share one road; getters do not test for curves.
namespace {
template <typename T>
int32_t GetParameter(const ControllerConstant* constant, ControllerMemory* memory, bool initialized, uint32_t id,
                     T& value)
{
    value = T();
    const ParameterAccess access = FindForAccess(constant, initialized, id);
    if (access.result != kParameterDone)
        return access.result;
    if (!KindMatches(access.parameter->m_Type, KindOf<T>()))
        return kParameterTypeMismatch;
    if (const T* slot =
            memory->m_Values.IsNull() ? nullptr : ValueSlot<T>(*memory->m_Values, access.parameter->m_Index))
        value = *slot;
    return kParameterDone;
}

template <typename T>
int32_t SetParameter(const ControllerConstant* constant, ControllerMemory* memory, bool initialized,
                     const AnimationSetBindings* bindings, uint32_t id, T value)
{
    const ParameterAccess access = FindForAccess(constant, initialized, id);
    if (access.result != kParameterDone)
        return access.result;
    if (BoundToCurve(bindings, access.index))
        return kParameterControlledByCurve;
    if (!KindMatches(access.parameter->m_Type, KindOf<T>()))
        return kParameterTypeMismatch;
    if (T* slot = memory->m_Values.IsNull() ? nullptr : ValueSlot<T>(*memory->m_Values, access.parameter->m_Index))
        *slot = value;
    return kParameterDone;
}
} // namespace

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    return GetParameter(m_Constant, m_Memory, IsInitialized(), id, value);
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    return SetParameter(m_Constant, m_Memory, IsInitialized(),
                        m_Controller ? m_Controller->GetAnimationSetBindings() : nullptr, id, value);
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    return GetParameter(m_Constant, m_Memory, IsInitialized(), id, value);
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    return SetParameter(m_Constant, m_Memory, IsInitialized(),
                        m_Controller ? m_Controller->GetAnimationSetBindings() : nullptr, id, value);
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    return GetParameter(m_Constant, m_Memory, IsInitialized(), id, value);
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    return SetParameter(m_Constant, m_Memory, IsInitialized(),
                        m_Controller ? m_Controller->GetAnimationSetBindings() : nullptr, id, value);
}

int32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    const ParameterAccess access = FindForAccess(m_Constant, IsInitialized(), id);
    if (access.result != kParameterDone)
        return access.result;
    return BoundToCurve(m_Controller ? m_Controller->GetAnimationSetBindings() : nullptr, access.index)
               ? kParameterControlledByCurve
               : kParameterDone;
}

void AnimatorControllerPlayable::SetSpeed(float speed)
{
    // Most frames write the speed it has: the line stays clean for the threads that read it.
    if (m_Input && !(m_Input->m_Speed == speed))
        m_Input->m_Speed = speed;
}

void AnimatorControllerPlayable::SetInPlayback(bool inPlayback)
{
    if (m_Memory)
        m_Memory->m_InPlayback = inPlayback;
}

void AnimatorControllerPlayable::ReportParameterResult(int32_t result, const char* name) const
{
    const int32_t context = ControllerInstanceID();
    if (result & kParameterTypeMismatch)
        Warn(FormatString("Parameter type '%s' does not match.", name), context);
    if (result & kParameterDoesNotExist)
        Warn(FormatString("Parameter '%s' does not exist.", name), context);
    if (result & kParameterNotInitialized)
        Warn("Animator has not been initialized.", context);
    if (result & kParameterControlledByCurve)
        Warn(FormatString("Parameter '%s' is controlled by a curve.", name), context);
}

void AnimatorControllerPlayable::ReportParameterResultForHash(int32_t result, uint32_t id) const
{
    ReportParameterResult(result, FormatString("Hash %d", static_cast<int32_t>(id)).c_str());
}

void AnimatorControllerPlayable::GetParameters(AnimatorControllerParameterList& parameters) const
{
    parameters.clear();
    if (!IsInitialized() || m_Constant->m_Values.IsNull())
        return;
    const ValueArrayConstant& values = *m_Constant->m_Values;
    const ValueArray* defaults = m_Constant->m_DefaultValues.Get();
    for (uint32_t i = 0; i < values.m_Count; ++i) {
        const ValueConstant& value = values.m_ValueArray[i];
        AnimatorControllerParameter parameter;
        parameter.name = m_Controller ? m_Controller->StringFromID(value.m_ID) : EngineString();
        parameter.type = static_cast<int32_t>(value.m_Type);
        ValueArray* source = const_cast<ValueArray*>(defaults);
        if (source && value.m_Type == kFloatValue) {
            if (const float* slot = FloatSlot(*source, value.m_Index))
                parameter.defaultFloat = *slot;
        } else if (source && value.m_Type == kIntValue) {
            if (const int32_t* slot = IntSlot(*source, value.m_Index))
                parameter.defaultInt = *slot;
        } else if (source && value.m_Type == kBoolValue) {
            if (const bool* slot = BoolSlot(*source, value.m_Index))
                parameter.defaultBool = *slot;
        }
        parameters.push_back(parameter);
    }
}

int32_t AnimatorControllerPlayable::GetParameterCount() const
{
    return IsInitialized() && !m_Constant->m_Values.IsNull() ? static_cast<int32_t>(m_Constant->m_Values->m_Count) : 0;
}

// ---- Layers ----

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsInitialized() ? static_cast<int32_t>(m_Constant->m_LayerCount) : 0;
}

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    if (!IsInitialized())
        return false;
    // The weights are the memory's: a layer past them counts as missing too.
    if (LayerOf(*m_Constant, layer) && uint32_t(layer) < m_Memory->m_LayerCount)
        return true;
    Warn(FormatString("Invalid Layer Index '%d'", layer), ControllerInstanceID());
    return false;
}

EngineString AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    if (!ValidateLayerIndex(layer) || !m_Controller)
        return EngineString();
    return m_Controller->StringFromID(LayerOf(*m_Constant, layer)->m_Binding);
}

int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsInitialized() || !name)
        return -1;
    const size_t length = strnlen(name, kLayerNameHashBytes);
    const uint32_t hash = CRC32End(CRC32Update(CRC32Begin(), name, length));
    for (uint32_t i = 0; i < m_Constant->m_LayerCount; ++i)
        if (const LayerConstant* layer = LayerOf(*m_Constant, int32_t(i)); layer && layer->m_Binding == hash)
            return static_cast<int32_t>(i);
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    if (ValidateLayerIndex(layer))
        return m_Memory->m_LayerWeights[layer];
    return layer == 0 ? 1.0f : 0.0f;
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (ValidateLayerIndex(layer))
        m_Memory->m_LayerWeights[layer] = weight;
}

// ---- States ----

bool AnimatorControllerPlayable::LayerStateMachine(int32_t layer, const StateMachineConstant*& stateMachine,
                                                   StateMachineMemory*& memory) const
{
    stateMachine = nullptr;
    memory = nullptr;
    const LayerConstant* layerConstant = IsInitialized() ? LayerOf(*m_Constant, layer) : nullptr;
    if (!layerConstant)
        return false;
    stateMachine = controllerblocks::StateMachineAt(*m_Constant, layerConstant->m_StateMachineIndex);
    memory = controllerblocks::StateMachineMemoryAt(*m_Memory, layerConstant->m_StateMachineIndex);
    return stateMachine && memory;
}

namespace {
void FillStateInfo(const StateConstant& state, int32_t stateIndex, const StateMachineMemory& memory,
                   AnimatorStateInfo& info)
{
    info.nameHash = static_cast<int32_t>(state.m_NameID);
    info.pathHash = static_cast<int32_t>(state.m_PathID);
    info.fullPathHash = static_cast<int32_t>(state.m_FullPathID);
    info.speed = state.m_Speed;
    info.tagHash = static_cast<int32_t>(state.m_TagID);
    info.loop = state.m_Loop ? 1 : 0;
    if (stateIndex == memory.m_CurrentStateIndex) {
        info.normalizedTime = memory.m_CurrentStatePreviousTime;
        info.length = memory.m_CurrentStateDuration;
        info.speedMultiplier = memory.m_CurrentStateSpeedModifier;
    } else if (stateIndex == memory.m_NextStateIndex) {
        info.normalizedTime = memory.m_NextStatePreviousTime;
        info.length = memory.m_NextStateDuration;
        info.speedMultiplier = memory.m_NextStateSpeedModifier;
    } else {
        info.normalizedTime = 1.0f;
        info.length = memory.m_ExitStateDuration;
        info.speedMultiplier = memory.m_ExitStateSpeedModifier;
    }
}
} // namespace

bool AnimatorControllerPlayable::GetStateInfoForIndex(int32_t layer, int32_t stateIndex, AnimatorStateInfo& info) const
{
    const StateMachineConstant* stateMachine;
    StateMachineMemory* memory;
    if (!ValidateLayerIndex(layer) || !LayerStateMachine(layer, stateMachine, memory))
        return false;
    const StateConstant* state = StateAtIndex(*stateMachine, stateIndex);
    if (!state)
        return false;
    FillStateInfo(*state, stateIndex, *memory, info);
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const
{
    const StateMachineConstant* stateMachine;
    StateMachineMemory* memory;
    if (!ValidateLayerIndex(layer) || !LayerStateMachine(layer, stateMachine, memory))
        return false;
    int32_t stateIndex = -1;
    if (which == 0)
        stateIndex = memory->m_CurrentStateIndex;
    else if (which == 1 && memory->m_InTransition)
        stateIndex = memory->m_NextStateIndex;
    else if (which == 2)
        stateIndex = memory->m_ExitStateIndex;
    if (const StateConstant* state = StateAtIndex(*stateMachine, stateIndex))
        FillStateInfo(*state, stateIndex, *memory, info);
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    const StateMachineConstant* stateMachine;
    StateMachineMemory* memory;
    if (!ValidateLayerIndex(layer) || !LayerStateMachine(layer, stateMachine, memory) || !memory->m_InTransition)
        return false;
    info.normalizedTime = memory->m_TransitionTime;
    if (const TransitionConstant* transition = CurrentTransition(*stateMachine, *memory)) {
        info.fullPathHash = static_cast<int32_t>(transition->m_FullPathID);
        info.userNameHash = static_cast<int32_t>(transition->m_UserID);
        info.nameHash = static_cast<int32_t>(transition->m_ID);
        info.anyState = memory->m_TransitionSourceStateIndex == -1;
        info.transitionType = memory->m_TransitionType;
    } else {
        // A cross-fade a goto request started has no transition record.
        info.fullPathHash = 0;
        info.userNameHash = 0;
        info.nameHash = 0;
        info.anyState = true;
        info.transitionType = 0;
    }
    return true;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    return ValidateLayerIndex(layer) && LayerInTransition(layer);
}

bool AnimatorControllerPlayable::LayerInTransition(int32_t layer) const
{
    const StateMachineConstant* stateMachine;
    StateMachineMemory* memory;
    return LayerStateMachine(layer, stateMachine, memory) && memory->m_InTransition;
}

const StateMachineMemory* AnimatorControllerPlayable::LayerStateMachineMemory(int32_t layer) const
{
    const StateMachineConstant* stateMachine;
    StateMachineMemory* memory;
    return LayerStateMachine(layer, stateMachine, memory) ? memory : nullptr;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t stateHash) const
{
    const StateMachineConstant* stateMachine;
    StateMachineMemory* memory;
    return ValidateLayerIndex(layer) && LayerStateMachine(layer, stateMachine, memory) &&
           FindStateByID(*stateMachine, stateHash) != -1;
}

bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool current, AnimatorClipInfoList& clips) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant* layerConstant = LayerOf(*m_Constant, layer);
    const AnimationPlayable* mixer =
        m_Graph.Mixer(layerConstant->m_StateMachineIndex, layerConstant->m_StateMachineMotionSetIndex);
    if (!mixer)
        return false;
    // After a transition completes, the new current state's nodes sit on input 1 until the next update moves them.
    const StateMachineMemory* memory = LayerStateMachineMemory(layer);
    const uint32_t port = !current || (memory && memory->m_ReleasePending) ? 1 : 0;
    const float w = GetInputWeight(mixer, 0);
    const float factor = port == 0 ? w : 1.0f - w;
    const AnimationPlayable* state = port < mixer->GetInputCount() ? mixer->GetAnimationInput(port) : nullptr;
    if (!state)
        return false;
    clips.reserve(clips.size() + state->GetInputCount());
    for (uint32_t i = 0; i < state->GetInputCount(); ++i) {
        const AnimationPlayable* node = state->GetAnimationInput(i);
        AnimationClip* clip = node ? node->GetAnimationClip() : nullptr;
        const float weight = GetInputWeight(state, i);
        if (!clip || !IsDerivedFrom(*clip, AnimationClip::kClassID) || weight == 0.0f)
            continue;
        clips.push_back(AnimatorClipInfo{clip->GetInstanceID(), weight * factor});
    }
    return true;
}

EngineString AnimatorControllerPlayable::ResolveHash(uint32_t id) const
{
    return m_Controller ? m_Controller->StringFromID(id) : EngineString();
}

bool AnimatorControllerPlayable::ValidateGotoState(int32_t& layer, uint32_t stateHash) const
{
    if (!IsInitialized())
        return false;
    if (layer == -1) {
        if (stateHash == 0) {
            layer = 0;
        } else {
            for (uint32_t i = 0; i < m_Constant->m_LayerCount && layer == -1; ++i) {
                const LayerConstant* candidate = LayerOf(*m_Constant, int32_t(i));
                if (!candidate || candidate->m_StateMachineMotionSetIndex != 0)
                    continue;
                const StateMachineConstant* stateMachine;
                StateMachineMemory* memory;
                if (LayerStateMachine(int32_t(i), stateMachine, memory) &&
                    FindStateByID(*stateMachine, stateHash) != -1)
                    layer = int32_t(i);
            }
            if (layer == -1)
                ReportMessage("Animator.GotoState: State could not be found", 0, "", __LINE__, kReportWarning);
        }
    }
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant* layerConstant = LayerOf(*m_Constant, layer);
    if (layerConstant->m_StateMachineIndex == 0xFFFFFFFFu)
        return false;
    if (layerConstant->m_StateMachineIndex < m_Constant->m_StateMachineCount &&
        layerConstant->m_StateMachineIndex < m_Memory->m_StateMachineCount) {
        if (layerConstant->m_StateMachineMotionSetIndex == 0)
            return true;
        ReportMessage("Calling Animator.GotoState on Synchronize layer", 0, "", __LINE__, kReportWarning);
        return false;
    }
    ReportMessage("Animator.GotoState: Cannot find statemachine", 0, "", __LINE__, kReportWarning);
    return false;
}

void AnimatorControllerPlayable::RequestGotoState(int32_t layer, uint32_t stateHash, float time, bool fixedTime,
                                                  float transitionDuration, float transitionTime)
{
    const StateMachineConstant* stateMachine;
    StateMachineMemory* memory;
    if (!ValidateGotoState(layer, stateHash) || !LayerStateMachine(layer, stateMachine, memory) ||
        uint32_t(layer) >= m_Input->m_LayerCount)
        return;
    const bool noTime = time == -std::numeric_limits<float>::infinity();
    // Without a normalized time, a layer already in the state stays where it is.
    if (noTime && !fixedTime) {
        const StateConstant* current = StateAtIndex(*stateMachine, memory->m_CurrentStateIndex);
        if (current && MatchesState(*current, stateHash))
            return;
    }
    memory->m_ActiveGotoState = true;
    GotoStateRequest& request = m_Input->m_GotoStateRequests[layer];
    request.stateID = stateHash;
    request.transitionDuration = transitionDuration;
    request.transitionTime = transitionTime;
    // A normalized request counts its duration in normalized time, whatever an earlier fixed one left.
    request.fixedDuration = fixedTime;
    if (fixedTime) {
        request.normalizedTime = 0.0f;
        request.fixedTimeOffset = noTime ? 0.0f : time;
    } else {
        request.normalizedTime = noTime ? 0.0f : time;
    }
}

void AnimatorControllerPlayable::GotoStateFixedTime(int32_t layer, uint32_t stateHash, float fixedTime,
                                                    float transitionDuration, float transitionTime)
{
    RequestGotoState(layer, stateHash, fixedTime, true, transitionDuration, transitionTime);
}

void AnimatorControllerPlayable::GotoStateNormalizedTime(int32_t layer, uint32_t stateHash, float normalizedTime,
                                                         float transitionDuration, float transitionTime)
{
    RequestGotoState(layer, stateHash, normalizedTime, false, transitionDuration, transitionTime);
}

// ---- Behaviours ----

namespace {
bool ClassIs(MonoClass* klass, MonoClass* wanted)
{
    return klass && wanted && (klass == wanted || Mono().mono_class_is_subclass_of(klass, wanted, 0) != 0);
}
} // namespace

MonoBehaviour* AnimatorControllerPlayable::GetBehaviour(MonoClass* klass) const
{
    for (const PPtr<MonoBehaviour>& reference : m_BehaviourInstances.Get())
        if (MonoBehaviour* behaviour = reference.Resolve(); behaviour && ClassIs(behaviour->GetClass(), klass))
            return behaviour;
    return nullptr;
}

dynamic_array<int32_t> AnimatorControllerPlayable::GetBehaviours(MonoClass* klass) const
{
    dynamic_array<int32_t> found(kMemDynamicArray);
    for (const PPtr<MonoBehaviour>& reference : m_BehaviourInstances.Get())
        if (MonoBehaviour* behaviour = reference.Resolve(); behaviour && ClassIs(behaviour->GetClass(), klass))
            found.push_back(behaviour->GetInstanceID());
    return found;
}
