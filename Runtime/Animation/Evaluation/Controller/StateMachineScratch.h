#pragma once

#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include <cstdint>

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

struct StateMachineScratch
{
    BlendTreeScratchSet* m_BlendTrees = nullptr;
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
