#pragma once

#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineFrame.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineScratch.h"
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

// The state at index, or null when the machine has none there.
const StateConstant* StateAtIndex(const StateMachineConstant& stateMachine, int32_t index);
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

// Whether every condition of an entry or exit node's transition holds (true for none).
bool TestSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant* valueConstant,
                            const ValueArray* values);
// Follows entry and exit nodes from destination to a state index, or'ing 2 (entry) or 4 (exit) into the memory's
// m_TransitionType per node passed and consuming the triggers of the node transitions taken. A chain that fails,
// names a node the machine lacks, loops (more nodes passed than the machine has) or is stopped by the dispatcher
// gives state 0. Parameters come from input.values; trigger flags and the value constant from scratch.
int32_t ResolveDestination(const StateMachineConstant& stateMachine, const StateMachineScratch& scratch,
                           uint32_t destination, const StateMachineFrameInput& input, StateMachineMemory& memory);

// Tests the transitions of a list in order and takes the first that fires (a transition to the current state only
// when it may go to itself or a transition runs): the memory enters it, its triggers are consumed, the layer's goto
// request carries the next state's start time, and the output's next-state code becomes kStateEntered. result
// holds the test of the transition taken. False, leaving the memory as it was, when none fires; false too when the
// dispatcher stops the evaluation while the destination resolves. sourceStateIndex is -1 for the any-state list.
// inTransition is whether a transition ran when this frame's search began.
bool SearchTransitionList(const OffsetPtr<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                          const TransitionTimes& times, TransitionTestResult& result, bool inTransition,
                          const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                          StateMachineFrameOutput& output, StateMachineMemory& memory,
                          const StateMachineScratch& scratch, int32_t sourceStateIndex);

// The normalized times of the current state this frame: before and after its advance.
struct StateTimes
{
    float previous = 0.0f;
    float current = 0.0f;
};

// One frame's search over the any-state, current and next lists in the order the running transition's
// interruption source gives, with ordered interruption. Nothing is searched during a transition a goto request
// started. result holds the test of the transition taken (overflow 0 when none). Returns whether one was taken;
// check EvaluationAborted afterwards.
bool SearchStateMachineTransitions(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                                   StateMachineFrameOutput& output, StateMachineMemory& memory,
                                   const StateMachineScratch& scratch, const StateTimes& currentTimes,
                                   float scaledDelta, TransitionTestResult& result);

// When the memory has m_ActiveGotoState and the request names a state the machine has, enters a transition to it
// that no automatic transition interrupts. A request naming no state stays pending. Returns whether one started.
bool ApplyGotoRequest(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                      StateMachineFrameOutput& output, StateMachineMemory& memory);

} // namespace animation
