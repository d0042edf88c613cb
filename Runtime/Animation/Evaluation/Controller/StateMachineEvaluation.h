#pragma once

#include "Runtime/Animation/Evaluation/Controller/StateMachineFrame.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineScratch.h"

#include <cstdint>

// One frame of a state machine: the current state's time advances, transitions start, blend and complete, and the
// playables below the state machine follow (per motion set a mixer of the current and next state mixers, each a
// mixer of clip playables, one per blend tree leaf). Nothing here allocates; the graph creates and releases
// playables. The state machine's constant must have passed the controller's validation.
namespace animation {

// Which state of the memory a step works on: the current one (input 0 of every motion-set mixer) or the next.
enum class StateSide
{
    Current,
    Next,
};

// One frame of one state machine. Returns early when the dispatcher stops the evaluation.
void StepStateMachine(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                      StateMachineFrameOutput& output, StateMachineMemory& memory, StateMachineScratch& scratch);

// Advances one state's time and updates its clip playables. useCarriedTime starts the next state from the time the
// goto request carries.
void StepState(const ValueArrayConstant* valueConstant, const StateConstant& state, const StateMachineFrameInput& input,
               StateMachineFrameOutput& output, StateMachineMemory& memory, StateSide side,
               StateMachineScratch& scratch, bool useCarriedTime);

// Evaluates the state's blend trees into the side's state mixers and clip playables; returns the state's duration
// in clip time, blended across motion sets by their timing weights.
float ComputeStateDuration(const StateConstant& state, StateSide side, StateMachineScratch& scratch,
                           const ValueArrayConstant* valueConstant, const StateMachineFrameInput& input,
                           const StateMachineFrameOutput& output, uint32_t motionSetCount);

// A new state mixer with one clip playable per clip leaf of the state's tree for the motion set, in node order (a
// missing clip still gets its playable, so leaf numbers stay input indices). Null when the graph makes no mixer.
Playable* BuildStatePlayables(const StateConstant& state, const StateMachineFrameInput& input, uint32_t motionSet);

// Builds the current (input 0) or next (input 1) state mixers of every motion set, releasing what held the port.
void ConnectStatePlayables(const StateMachineConstant& stateMachine, const StateMachineFrameInput& input,
                           const StateMachineFrameOutput& output, const StateMachineMemory& memory, StateSide side);

// After a completed transition: the old current state's playables go and the next state's move to input 0.
void DropPreviousStatePlayables(const StateMachineFrameInput& input, const StateMachineFrameOutput& output,
                                StateMachineMemory& memory);

// Gives every clip playable of the side's state mixers code when its input weight is above 0, else
// kStateNotEvaluated; stops at the first motion-set mixer without that side.
void SetStateClipCodes(int32_t code, const StateMachineMemory& memory, const StateMachineFrameInput& input,
                       const StateMachineFrameOutput& output, StateSide side);

// Teardown of every node, children first, then release of every node to the graph.
void TearDownPlayableTree(StateMachinePlayableGraph& graph, Playable* root);

} // namespace animation
