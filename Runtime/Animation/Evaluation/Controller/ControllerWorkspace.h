#pragma once

#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineScratch.h"

#include <cstdint>

// Scratch of one controller evaluation, made once per animator: per state machine its frame output and scratch,
// the consumed-trigger flags and the per-motion-set timing weights.
namespace animation {

struct ControllerWorkspace
{
    uint32_t m_StateMachineCount = 0;
    StateMachineFrameOutput** m_StateMachineOutput = nullptr;
    StateMachineScratch** m_StateMachineScratch = nullptr;
    // One byte per bool or trigger value, set when a taken transition consumed that trigger; null without any.
    uint32_t m_TriggerFlagCount = 0;
    uint8_t* m_TriggerFlags = nullptr;
    // One weight per motion set of the state machine with the most of them.
    uint32_t m_MotionSetCount = 0;
    float* m_MotionSetTimingWeights = nullptr;
    // Or of the state machines' ikOnFeet after they ran; the animator's foot-goal switch.
    uint32_t m_IKOnFeet = 0;
};

// Null, keeping nothing, when the allocator refuses a block; Destroy ignores null.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator);

} // namespace animation
