#include "Runtime/Animation/Evaluation/Controller/StateMachineTransitions.h"

#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <algorithm>
#include <cmath>

namespace animation {

namespace {

// The value entry a parameter ID designates, or null.
const ValueConstant* TransitionParameterEntry(const ValueArrayConstant* valueConstant, uint32_t id)
{
    const int32_t entry = FindValueIndex(valueConstant, id);
    if (entry < 0 || valueConstant->m_ValueArray.IsNull())
        return nullptr;
    return &valueConstant->m_ValueArray[static_cast<uint32_t>(entry)];
}

// A float or integer parameter as a float; false when the type is neither or the index lies outside its part.
bool TransitionNumericValue(const ValueConstant& entry, const ValueArray& values, bool acceptFloat, float& value)
{
    if (entry.m_Type == kIntValue) {
        if (entry.m_Index >= values.m_IntCount || values.m_IntValues.IsNull())
            return false;
        value = static_cast<float>(values.m_IntValues[entry.m_Index]);
        return true;
    }
    if (entry.m_Type == kFloatValue && acceptFloat) {
        if (entry.m_Index >= values.m_FloatCount || values.m_FloatValues.IsNull())
            return false;
        value = values.m_FloatValues[entry.m_Index];
        return true;
    }
    return false;
}

bool TransitionBoolValue(const ValueConstant& entry, const ValueArray& values, bool& value)
{
    if (entry.m_Type != kBoolValue && entry.m_Type != kTriggerValue)
        return false;
    if (entry.m_Index >= values.m_BoolCount || values.m_BoolValues.IsNull())
        return false;
    value = values.m_BoolValues[entry.m_Index];
    return true;
}

bool AllTransitionConditionsHold(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count,
                                 const ValueArrayConstant* valueConstant, const ValueArray* values)
{
    if (count != 0 && (conditions.IsNull() || !values))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const ConditionConstant* condition = conditions[i].Get();
        if (!condition || !TestCondition(*condition, valueConstant, *values))
            return false;
    }
    return true;
}

// The exit time test: e at or below 1 repeats every loop, a later one fires once.
bool ExitTimePassed(float exitTime, float previous, float current, float& overflow)
{
    if (exitTime > 1.0f) {
        if (exitTime > previous && current >= exitTime) {
            overflow = current - exitTime;
            return true;
        }
        return false;
    }
    const float fp = previous - std::trunc(previous);
    const float fn = current - std::trunc(current);
    float a = fp;
    float b = fn;
    if (fp > fn) { // a loop boundary was crossed
        a = fp - 1.0f;
        b = fn + 1.0f;
    }
    if (exitTime > a && fn >= exitTime) {
        overflow = fn - exitTime;
        return true;
    }
    if (exitTime > fp && b >= exitTime) {
        overflow = b - exitTime;
        return true;
    }
    return false;
}

const SelectorStateConstant* SelectorAtIndex(const StateMachineConstant& stateMachine, uint32_t index)
{
    if (index >= stateMachine.m_SelectorStateConstantCount || stateMachine.m_SelectorStateConstantArray.IsNull())
        return nullptr;
    return stateMachine.m_SelectorStateConstantArray[index].Get();
}

void FlagConditionTriggers(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count,
                           const StateMachineScratch& scratch)
{
    if (!conditions.IsNull())
        FlagConsumedTriggers(conditions.Get(), count, scratch.m_ValueConstant, scratch.m_TriggerFlags,
                             scratch.m_TriggerFlagCount);
}

// The list a search step reads, with the state that owns it (-1 for the any-state list).
struct TransitionList
{
    const OffsetPtr<OffsetPtr<TransitionConstant>>* list = nullptr;
    uint32_t count = 0;
    int32_t sourceStateIndex = -1;
};

TransitionList StateTransitionList(const StateMachineConstant& stateMachine, int32_t stateIndex)
{
    const StateConstant* state = StateAtIndex(stateMachine, stateIndex);
    if (!state)
        return {};
    return {&state->m_TransitionConstantArray, state->m_TransitionConstantCount, stateIndex};
}

// How many lists a running transition lets the search try: the any-state list, then as its interruption source
// says.
uint32_t SearchListCount(const TransitionConstant* running)
{
    if (!running)
        return 2;
    switch (running->m_InterruptionSource) {
    case 1:
    case 2:
        return 2;
    case 3:
    case 4:
        return 3;
    default:
        return 0;
    }
}

// The running transition's own list in its interruption order (1 or 2), 0 for the any-state list, -1 when its
// source is not among the lists it lets interrupt.
int32_t RunningTransitionPosition(const TransitionConstant* running, int32_t source)
{
    if (!running || source == 0)
        return 0;
    switch (running->m_InterruptionSource) {
    case 1:
        return source == 1 ? 1 : -1;
    case 2:
        return source == 2 ? 1 : -1;
    case 3:
        return source == 1 ? 1 : 2;
    case 4:
        return source == 2 ? 1 : 2;
    default:
        return -1;
    }
}

// Step k >= 1 of a search: 1 the current state's list, 2 the next state's.
int32_t SearchStepList(const TransitionConstant* running, uint32_t step)
{
    if (!running)
        return 1;
    switch (running->m_InterruptionSource) {
    case 2:
        return 2;
    case 3:
        return step == 1 ? 1 : 2;
    case 4:
        return step == 1 ? 2 : 1;
    default:
        return 1;
    }
}

} // namespace

const StateConstant* StateAtIndex(const StateMachineConstant& stateMachine, int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= stateMachine.m_StateConstantCount ||
        stateMachine.m_StateConstantArray.IsNull())
        return nullptr;
    return stateMachine.m_StateConstantArray[static_cast<uint32_t>(index)].Get();
}

int32_t FindStateByID(const StateMachineConstant& stateMachine, uint32_t id)
{
    if (stateMachine.m_StateConstantArray.IsNull())
        return -1;
    for (uint32_t i = 0; i < stateMachine.m_StateConstantCount; ++i) {
        const StateConstant* state = stateMachine.m_StateConstantArray[i].Get();
        if (state && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return static_cast<int32_t>(i);
    }
    return -1;
}

const BlendTreeConstant* StateBlendTree(const StateConstant& state, uint32_t motionSetIndex)
{
    if (motionSetIndex >= state.m_BlendTreeConstantIndexCount || state.m_BlendTreeConstantIndexArray.IsNull())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSetIndex];
    if (index < 0 || static_cast<uint32_t>(index) >= state.m_BlendTreeConstantCount ||
        state.m_BlendTreeConstantArray.IsNull())
        return nullptr;
    return state.m_BlendTreeConstantArray[static_cast<uint32_t>(index)].Get();
}

const TransitionConstant* CurrentTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(memory.m_TransitionIndex);
    const OffsetPtr<OffsetPtr<TransitionConstant>>* list = &stateMachine.m_AnyStateTransitionConstantArray;
    uint32_t count = stateMachine.m_AnyStateTransitionConstantCount;
    if (!TransitionFromAnyState(memory)) {
        const StateConstant* state = StateAtIndex(stateMachine, memory.m_TransitionSourceStateIndex);
        if (!state)
            return nullptr;
        list = &state->m_TransitionConstantArray;
        count = state->m_TransitionConstantCount;
    }
    if (index >= count || list->IsNull())
        return nullptr;
    return (*list)[index].Get();
}

bool TransitionFromAnyState(const StateMachineMemory& memory)
{
    return memory.m_TransitionSourceStateIndex == -1;
}

bool TestCondition(const ConditionConstant& condition, const ValueArrayConstant* valueConstant,
                   const ValueArray& values)
{
    const ValueConstant* entry = TransitionParameterEntry(valueConstant, condition.m_EventID);
    if (!entry)
        return false;
    bool flag = false;
    float value = 0.0f;
    switch (condition.m_ConditionMode) {
    case 1:
        return TransitionBoolValue(*entry, values, flag) && flag;
    case 2:
        return TransitionBoolValue(*entry, values, flag) && !flag;
    case 3:
        return TransitionNumericValue(*entry, values, true, value) && value > condition.m_EventThreshold;
    case 4:
        return TransitionNumericValue(*entry, values, true, value) && value < condition.m_EventThreshold;
    case 6:
        return TransitionNumericValue(*entry, values, false, value) && value == condition.m_EventThreshold;
    case 7:
        return TransitionNumericValue(*entry, values, false, value) && value != condition.m_EventThreshold;
    default:
        return false;
    }
}

void TestTransition(const TransitionConstant& transition, const TransitionTimes& times, TransitionTestResult& result,
                    const ValueArrayConstant* valueConstant)
{
    result.found = transition.m_ConditionConstantCount != 0;
    result.overflow = 0.0f;
    if (transition.m_HasExitTime)
        result.found =
            ExitTimePassed(transition.m_ExitTime, times.previousNormalizedTime, times.normalizedTime, result.overflow);
    if (result.found)
        result.found = AllTransitionConditionsHold(transition.m_ConditionConstantArray,
                                                   transition.m_ConditionConstantCount, valueConstant, times.values);
}

void FlagConsumedTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                          const ValueArrayConstant* valueConstant, uint8_t* triggerFlags, uint32_t flagCount)
{
    if (!conditions || !triggerFlags)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const ConditionConstant* condition = conditions[i].Get();
        if (!condition || condition->m_ConditionMode != 1)
            continue;
        const ValueConstant* entry = TransitionParameterEntry(valueConstant, condition->m_EventID);
        if (entry && entry->m_Type == kTriggerValue && entry->m_Index < flagCount)
            triggerFlags[entry->m_Index] = 1;
    }
}

bool TestSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant* valueConstant,
                            const ValueArray* values)
{
    return AllTransitionConditionsHold(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount,
                                       valueConstant, values);
}

int32_t ResolveDestination(const StateMachineConstant& stateMachine, const StateMachineScratch& scratch,
                           uint32_t destination, const StateMachineFrameInput& input, StateMachineMemory& memory)
{
    // Each node passed at most once per resolution: a chain that comes back to a node never ends.
    uint32_t nodesLeft = stateMachine.m_SelectorStateConstantCount;
    while (destination != kNoDestination && !EvaluationAborted(input)) {
        if (destination < kSelectorStateBase)
            return static_cast<int32_t>(destination);
        const SelectorStateConstant* selector = SelectorAtIndex(stateMachine, destination - kSelectorStateBase);
        if (!selector || nodesLeft-- == 0)
            break;
        memory.m_TransitionType |= selector->m_IsEntry ? 2 : 4;
        if (input.dispatcher && input.dispatcher->HasBehaviours(input.layerIndex)) {
            input.dispatcher->Send(selector->m_FullPathID, input.layerIndex,
                                   selector->m_IsEntry ? kOnStateMachineEnter : kOnStateMachineExit);
            if (EvaluationAborted(input))
                break;
        }
        const SelectorTransitionConstant* taken = nullptr;
        for (uint32_t i = 0; i < selector->m_TransitionConstantCount && !selector->m_TransitionConstantArray.IsNull();
             ++i) {
            const SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[i].Get();
            if (transition && TestSelectorTransition(*transition, scratch.m_ValueConstant, input.values)) {
                taken = transition;
                break;
            }
        }
        if (!taken)
            return 0;
        FlagConditionTriggers(taken->m_ConditionConstantArray, taken->m_ConditionConstantCount, scratch);
        destination = taken->m_Destination;
    }
    return 0;
}

bool SearchTransitionList(const OffsetPtr<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                          const TransitionTimes& times, TransitionTestResult& result, bool inTransition,
                          const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                          StateMachineFrameOutput& output, StateMachineMemory& memory,
                          const StateMachineScratch& scratch, int32_t sourceStateIndex)
{
    if (list.IsNull())
        return false;
    for (uint32_t index = 0; index < count; ++index) {
        const TransitionConstant* transition = list[index].Get();
        if (!transition)
            continue;
        TestTransition(*transition, times, result, scratch.m_ValueConstant);
        if (!result.found)
            continue;
        const bool accepted = transition->m_CanTransitionToSelf || inTransition ||
                              transition->m_DestinationState != static_cast<uint32_t>(memory.m_CurrentStateIndex);
        if (!accepted) {
            result = {};
            continue;
        }
        FlagConditionTriggers(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, scratch);

        memory.m_InInterruptedTransition = inTransition;
        output.interrupted = inTransition;
        memory.m_InTransition = true;
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex =
            ResolveDestination(stateMachine, scratch, transition->m_DestinationState, input, memory);
        if (EvaluationAborted(input))
            return false;
        memory.m_TransitionIndex = static_cast<int32_t>(index);
        memory.m_TransitionSourceStateIndex = sourceStateIndex;
        memory.m_TransitionDuration = transition->m_TransitionDuration;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = transition->m_TransitionOffset;
        memory.m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : times.normalizedTime;
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = transition->m_HasFixedDuration;
        if (input.gotoRequest) {
            // Carries the next state's start: the offset, plus what the exit time was overshot by, in seconds.
            GotoStateRequest& request = *input.gotoRequest;
            request.stateID = 0;
            request.normalizedTime = transition->m_TransitionOffset;
            request.fixedTimeOffset =
                std::isinf(memory.m_CurrentStateDuration) ? 0.0f : result.overflow * memory.m_CurrentStateDuration;
        }
        output.nextStateCode = kStateEntered;
        return true;
    }
    return false;
}

bool SearchStateMachineTransitions(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                                   StateMachineFrameOutput& output, StateMachineMemory& memory,
                                   const StateMachineScratch& scratch, const StateTimes& currentTimes,
                                   float scaledDelta, TransitionTestResult& result)
{
    result = {};
    if (memory.m_InDynamicTransition)
        return false;
    const TransitionConstant* running = CurrentTransition(stateMachine, memory);
    const bool inTransition = memory.m_InTransition;
    const uint32_t listCount = SearchListCount(running);
    const int32_t source = TransitionFromAnyState(memory)                                      ? 0
                           : memory.m_TransitionSourceStateIndex == memory.m_CurrentStateIndex ? 1
                                                                                               : 2;
    const int32_t position = RunningTransitionPosition(running, source);
    const bool ordered = inTransition && running && running->m_OrderedInterruption;

    for (uint32_t step = 0; step < listCount; ++step) {
        const int32_t kind = step == 0 ? 0 : SearchStepList(running, step);
        TransitionList list;
        TransitionTimes times;
        times.values = input.values;
        if (kind == 0) {
            list = {&stateMachine.m_AnyStateTransitionConstantArray, stateMachine.m_AnyStateTransitionConstantCount,
                    -1};
        } else {
            list = StateTransitionList(stateMachine, kind == 1 ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
        }
        if (kind == 2) {
            times.normalizedTime = memory.m_NextStatePreviousTime;
            // A next state that passes in no time took no step this frame, rather than an infinite one.
            const float advance = memory.m_NextStateDuration == 0.0f ? 0.0f : scaledDelta / memory.m_NextStateDuration;
            times.previousNormalizedTime = memory.m_NextStatePreviousTime - advance;
        } else {
            times.previousNormalizedTime = currentTimes.previous;
            times.normalizedTime = currentTimes.current;
        }
        if (ordered && position != -1) {
            // Only what precedes the running transition in its own list may interrupt it; later lists not at all.
            if (static_cast<int32_t>(step) > position)
                continue;
            if (static_cast<int32_t>(step) == position && source != 2)
                list.count = std::min(list.count, static_cast<uint32_t>(memory.m_TransitionIndex));
        }
        if (list.list && SearchTransitionList(*list.list, list.count, times, result, inTransition, stateMachine, input,
                                              output, memory, scratch, list.sourceStateIndex))
            return true;
        result = {};
        if (EvaluationAborted(input))
            return false;
    }
    return false;
}

bool ApplyGotoRequest(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                      StateMachineFrameOutput& output, StateMachineMemory& memory)
{
    if (!memory.m_ActiveGotoState || !input.gotoRequest)
        return false;
    const GotoStateRequest& request = *input.gotoRequest;
    const int32_t target = FindStateByID(stateMachine, request.stateID);
    if (target < 0)
        return false;
    output.interrupted = memory.m_InTransition;
    memory.m_NextStateIndex = target;
    memory.m_TransitionIndex = -1;
    memory.m_TransitionSourceStateIndex = -1;
    memory.m_ActiveGotoState = false;
    memory.m_InTransition = true;
    memory.m_InDynamicTransition = true;
    memory.m_TransitionDuration = request.transitionDuration;
    memory.m_TransitionOffset = request.normalizedTime;
    memory.m_TransitionTime = request.transitionTime;
    memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
    memory.m_FixedTransition = request.fixedDuration;
    memory.m_NextStatePreviousTime = request.normalizedTime + request.transitionTime;
    output.nextStateCode = kStateEntered;
    return true;
}

bool EvaluationAborted(const StateMachineFrameInput& input)
{
    return input.dispatcher && !input.dispatcher->IsValid();
}

} // namespace animation
