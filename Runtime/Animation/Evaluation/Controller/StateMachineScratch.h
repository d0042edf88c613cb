#pragma once

#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include <cstdint>

class Playable;

// Scratch of one state machine's evaluation: per motion set where the blend tree reads its parameters, what it
// outputs and its working arrays, made once for the largest tree of the state machine.
namespace animation {

struct BlendTreeScratchSet
{
    uint32_t m_Count = 0; // the state machine's motion sets
    BlendTreeValues** m_Values = nullptr;
    BlendTreeOutput** m_Outputs = nullptr;
    BlendTreeWorkspace** m_Workspaces = nullptr;
};

// What the last full step of a quiet machine (one state playing one clip, nothing it reads that can change) left
// for the steps after it: its one clip playable, that playable's weight and the blend tree's duration, with what
// they were worked out from. Valid while the graph's structure stamp and every input kept here stay the same.
struct QuietStepRecord
{
    bool valid = false;
    const StateMachineConstant* machine = nullptr;
    const StateConstant* state = nullptr;
    const Playable* root = nullptr;
    Playable* clipPlayable = nullptr;
    const void* clips = nullptr;
    const ValueArrayConstant* valueConstant = nullptr;
    const ValueArray* values = nullptr;
    uint64_t stamp = 0;
    uint32_t clipID = 0;
    float clipLength = 0.0f;
    float timingWeight = 0.0f;
    float blendDuration = 0.0f;
    float clipWeight = 0.0f;
};

struct StateMachineScratch
{
    BlendTreeScratchSet* m_BlendTrees = nullptr;
    QuietStepRecord m_Quiet;
    // Set by the controller before each evaluation.
    const ValueArrayConstant* m_ValueConstant = nullptr;
    uint8_t* m_TriggerFlags = nullptr;
    uint32_t m_TriggerFlagCount = 0;
};

// The node count of the largest blend tree of any state and motion set (0 without any).
uint32_t LargestBlendTreeNodeCount(const StateMachineConstant& stateMachine);

// Every New routine returns null, keeping nothing, when the allocator refuses a block; every Free ignores null.
BlendTreeScratchSet* NewBlendTreeScratchSet(uint32_t count, uint32_t nodeCount, uint32_t clipSlots,
                                            BlobAllocator& allocator);
void FreeBlendTreeScratchSet(BlendTreeScratchSet* scratchSet, BlobAllocator& allocator);
// One scratch set for the state machine's motion sets, with workspaces for its largest tree.
StateMachineScratch* NewStateMachineScratch(const StateMachineConstant& stateMachine, uint32_t clipSlots,
                                            BlobAllocator& allocator);
void FreeStateMachineScratch(StateMachineScratch* scratch, BlobAllocator& allocator);

} // namespace animation
