#include "Runtime/Animation/Evaluation/Controller/StateMachineTransitions.h"

#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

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

} // namespace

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
        const int32_t source = memory.m_TransitionSourceStateIndex;
        if (source < 0 || static_cast<uint32_t>(source) >= stateMachine.m_StateConstantCount ||
            stateMachine.m_StateConstantArray.IsNull())
            return nullptr;
        const StateConstant* state = stateMachine.m_StateConstantArray[static_cast<uint32_t>(source)].Get();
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

} // namespace animation
