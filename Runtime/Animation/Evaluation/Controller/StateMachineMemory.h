#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include <cstddef>
#include <cstdint>

class Playable;

// The per-animator records of one state machine: its memory (the state scripts query and a controller memory
// carries), the output of one evaluation, and the run-time state and state machine constants of a controller made
// in code.
namespace animation {

struct StateMachineMemory
{
    static const char* GetTypeString() { return "StateMachineMemory"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    int32_t m_CurrentStateIndex = 0;
    int32_t m_NextStateIndex = 0;
    int32_t m_ExitStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1; // -1: the any-state list
    int32_t m_TransitionType = 1;              // 1, or'ed with 2 per entry and 4 per exit node passed
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    // The old state's playables are dropped at the next evaluation. Not stored: a copy starts without it.
    bool m_ReleasePending = false;
};

static_assert(sizeof(StateMachineMemory) == 88 && alignof(StateMachineMemory) == 4 &&
                  offsetof(StateMachineMemory, m_CurrentStateIndex) == 8 &&
                  offsetof(StateMachineMemory, m_CurrentStatePreviousTime) == 32 &&
                  offsetof(StateMachineMemory, m_TransitionOffset) == 76 &&
                  offsetof(StateMachineMemory, m_InInterruptedTransition) == 80 &&
                  offsetof(StateMachineMemory, m_FixedTransition) == 84 &&
                  offsetof(StateMachineMemory, m_ReleasePending) == 85,
              "stored blobs keep the StateMachineMemory layout");

template <typename TransferFunction> void StateMachineMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobCount(transfer, m_MotionSetCount, "m_MotionSetCount");
    TransferBlobArray(transfer, m_MotionSetAutoWeightArray, m_MotionSetCount, "m_MotionSetAutoWeightArray");
    transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
    transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
    transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
    transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
    transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
    transfer.Transfer(m_TransitionType, "m_TransitionType");
    transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
    transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
    transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
    transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
    transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
    transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
    transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
    transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
    transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
    transfer.Transfer(m_TransitionTime, "m_TransitionTime");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
    transfer.Transfer(m_InTransition, "m_InTransition");
    transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
    transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
    transfer.Transfer(m_FixedTransition, "m_FixedTransition");
    transfer.Align();
}

// State-change codes of an evaluation's output and of clip playables.
constexpr int32_t kStateNotEvaluated = 0x80;

// What one evaluation of a state machine reports besides its memory.
struct StateMachineFrameOutput
{
    bool ikOnFeet = false; // the current state's, or'ed with the next state's during a transition
    int32_t currentStateCode = kStateNotEvaluated;
    int32_t nextStateCode = kStateNotEvaluated;
    Playable* root = nullptr; // set by the controller before each evaluation
    bool interrupted = false; // a transition started while another ran
};

// What NewStateConstant copies into a state. The records pointed to stay the caller's and must lie in the blob
// region.
struct StateDescription
{
    TransitionConstant* const* transitions = nullptr;
    uint32_t transitionCount = 0;
    BlendTreeConstant* const* blendTrees = nullptr; // one per motion set, null for none
    uint32_t motionSetCount = 0;
    float m_Speed = 1.0f;
    uint32_t m_SpeedParamID = 0;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Mirror = false;
    uint32_t m_MirrorParamID = 0;
    float m_CycleOffset = 0.0f;
    uint32_t m_CycleOffsetParamID = 0;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    bool m_Loop = false;
};

// Every New routine returns null, keeping nothing, when the allocator refuses a block; every Free ignores null.

// The state's scalars from the description; one transition offset per transition; per motion set the running
// count of blend trees before it, or -1 for none; an offset to each blend tree in motion-set order. Empty arrays
// stay null.
StateConstant* NewStateConstant(const StateDescription& description, BlobAllocator& allocator);
// Offset arrays to the given records, with the default state and motion set count as passed.
StateMachineConstant* NewStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                                              TransitionConstant* const* anyStateTransitions, uint32_t anyStateCount,
                                              SelectorStateConstant* const* selectorStates, uint32_t selectorCount,
                                              uint32_t motionSetCount, BlobAllocator& allocator);
// For records made by the two routines above: their three arrays, then the record; what the arrays point to stays.
void FreeStateOrMachineConstant(StateConstant* state, BlobAllocator& allocator);
void FreeStateOrMachineConstant(StateMachineConstant* stateMachine, BlobAllocator& allocator);

// One record per condition, copied, and an offset array to them in field (none for none); false, keeping
// nothing, when the allocator refuses a block.
bool NewConditionArray(OffsetPtr<OffsetPtr<ConditionConstant>>& field, uint32_t& countField,
                       const ConditionConstant* conditions, uint32_t conditionCount, BlobAllocator& allocator);
// A transition with the stored defaults besides its destination and its conditions (see NewConditionArray).
TransitionConstant* NewTransitionConstant(uint32_t destination, const ConditionConstant* conditions,
                                          uint32_t conditionCount, BlobAllocator& allocator);

// In the default state, out of any transition, with one zero auto weight per motion set (none for none).
StateMachineMemory* NewStateMachineMemory(const StateMachineConstant& stateMachine, BlobAllocator& allocator);
// Its auto-weight array, then the record.
void FreeStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator);

StateMachineFrameOutput* NewStateMachineFrameOutput(BlobAllocator& allocator);
void FreeStateMachineFrameOutput(StateMachineFrameOutput* output, BlobAllocator& allocator);

} // namespace animation
