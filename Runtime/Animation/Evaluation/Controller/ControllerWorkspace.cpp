#include "Runtime/Animation/Evaluation/Controller/ControllerWorkspace.h"

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerBlockAccess.h"

#include <algorithm>

namespace animation {

namespace {
uint32_t BoolKindValueCount(const ValueArrayConstant* values)
{
    if (!values || values->m_ValueArray.IsNull())
        return 0;
    uint32_t count = 0;
    for (uint32_t index = 0; index < values->m_Count; ++index) {
        const uint32_t type = values->m_ValueArray[index].m_Type;
        count += type == kBoolValue || type == kTriggerValue ? 1 : 0;
    }
    return count;
}

bool FillStateMachines(const ControllerConstant& constant, ControllerWorkspace& workspace, BlobAllocator& allocator)
{
    const uint32_t count = constant.m_StateMachineArray.IsNull() ? 0 : constant.m_StateMachineCount;
    if (count == 0)
        return true;
    workspace.m_StateMachineOutput = NewBlobElements<StateMachineFrameOutput*>(allocator, count);
    workspace.m_StateMachineScratch = NewBlobElements<StateMachineScratch*>(allocator, count);
    if (!workspace.m_StateMachineOutput || !workspace.m_StateMachineScratch)
        return false;
    workspace.m_StateMachineCount = count;
    for (uint32_t index = 0; index < count; ++index) {
        const StateMachineConstant* stateMachine = controllerblocks::StateMachineAt(constant, index);
        if (!stateMachine)
            continue;
        workspace.m_StateMachineOutput[index] = NewStateMachineFrameOutput(allocator);
        workspace.m_StateMachineScratch[index] =
            NewStateMachineScratch(*stateMachine, LargestBlendTreeNodeCount(*stateMachine), allocator);
        if (!workspace.m_StateMachineOutput[index] || !workspace.m_StateMachineScratch[index])
            return false;
        workspace.m_MotionSetCount = std::max(workspace.m_MotionSetCount, stateMachine->m_MotionSetCount);
    }
    return true;
}
} // namespace

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator)
{
    ControllerWorkspace* workspace = NewBlobElements<ControllerWorkspace>(allocator, 1);
    if (!workspace)
        return nullptr;
    bool complete = FillStateMachines(constant, *workspace, allocator);
    if (complete && workspace->m_MotionSetCount > 0) {
        workspace->m_MotionSetTimingWeights = NewBlobElements<float>(allocator, workspace->m_MotionSetCount);
        complete = workspace->m_MotionSetTimingWeights != nullptr;
    }
    const uint32_t flagCount = BoolKindValueCount(constant.m_Values.Get());
    if (complete && flagCount > 0) {
        workspace->m_TriggerFlags = NewBlobElements<uint8_t>(allocator, flagCount);
        complete = workspace->m_TriggerFlags != nullptr;
        workspace->m_TriggerFlagCount = complete ? flagCount : 0;
    }
    if (complete)
        return workspace;
    DestroyControllerWorkspace(workspace, allocator);
    return nullptr;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator)
{
    if (!workspace)
        return;
    for (uint32_t index = 0; index < workspace->m_StateMachineCount; ++index) {
        FreeStateMachineFrameOutput(workspace->m_StateMachineOutput[index], allocator);
        FreeStateMachineScratch(workspace->m_StateMachineScratch[index], allocator);
    }
    allocator.Deallocate(workspace->m_MotionSetTimingWeights);
    allocator.Deallocate(workspace->m_TriggerFlags);
    allocator.Deallocate(workspace->m_StateMachineOutput);
    allocator.Deallocate(workspace->m_StateMachineScratch);
    allocator.Deallocate(workspace);
}

} // namespace animation
