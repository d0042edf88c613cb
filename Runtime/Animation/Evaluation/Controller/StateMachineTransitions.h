#pragma once

#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Values/ValueArray.h"

#include <cstdint>

// The transition tests of a state machine: parameter conditions, the exit time across loop boundaries, and the
// queries on states and the running transition. Records come from stored data: every index read from them is
// checked, and what lies outside makes a condition false or a query answer none.
namespace animation {

// The times of the state whose transition list is searched, in normalized time, and the parameters.
struct TransitionTimes
{
    const ValueArray* values = nullptr;
    float normalizedTime = 0.0f;
    float previousNormalizedTime = 0.0f;
};

struct TransitionTestResult
{
    bool found = false;
    float overflow = 0.0f; // how far the normalized time passed the exit time, 0 otherwise
};

// The index of the first state whose full path, path or name ID (in that order) equals id, or -1.
int32_t FindStateByID(const StateMachineConstant& stateMachine, uint32_t id);
// The state's blend tree for a motion set, or null when it has none there (or the stored index lies outside).
const BlendTreeConstant* StateBlendTree(const StateConstant& state, uint32_t motionSetIndex);
// The transition the memory is in, or null outside a transition or when its indices lie outside the machine.
const TransitionConstant* CurrentTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory);
bool TransitionFromAnyState(const StateMachineMemory& memory);

// Whether the condition holds for the parameters. A mode, parameter type or ID it does not know, a null constant
// and a parameter index outside its part all make it false.
bool TestCondition(const ConditionConstant& condition, const ValueArrayConstant* valueConstant,
                   const ValueArray& values);
// Tests the exit time (when the transition has one) and then the conditions in order. A transition with neither
// never fires.
void TestTransition(const TransitionConstant& transition, const TransitionTimes& times, TransitionTestResult& result,
                    const ValueArrayConstant* valueConstant);
// Sets triggerFlags[m_Index] for every condition of mode 1 on a trigger parameter; flagCount is the number of bool
// slots (indices at or beyond it are skipped).
void FlagConsumedTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                          const ValueArrayConstant* valueConstant, uint8_t* triggerFlags, uint32_t flagCount);

} // namespace animation
