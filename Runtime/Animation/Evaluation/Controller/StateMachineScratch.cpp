#include "Runtime/Animation/Evaluation/Controller/StateMachineScratch.h"

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"

#include <algorithm>

namespace animation {

namespace {
// The largest measure of the records an offset array points to (0 for none).
template <typename T, typename Measure>
uint32_t LargestOf(const OffsetPtr<OffsetPtr<T>>& array, uint32_t count, Measure measure)
{
    uint32_t largest = 0;
    for (uint32_t index = 0; !array.IsNull() && index < count; ++index) {
        if (const T* record = array[index].Get())
            largest = std::max(largest, measure(*record));
    }
    return largest;
}

template <typename T> T** NewPointerArray(uint32_t count, BlobAllocator& allocator)
{
    return NewBlobElements<T*>(allocator, count);
}
} // namespace

uint32_t LargestBlendTreeNodeCount(const StateMachineConstant& stateMachine)
{
    return LargestOf(stateMachine.m_StateConstantArray, stateMachine.m_StateConstantCount,
                     [](const StateConstant& state) {
                         return LargestOf(state.m_BlendTreeConstantArray, state.m_BlendTreeConstantCount,
                                          [](const BlendTreeConstant& tree) { return tree.m_NodeCount; });
                     });
}

BlendTreeScratchSet* NewBlendTreeScratchSet(uint32_t count, uint32_t nodeCount, uint32_t clipSlots,
                                            BlobAllocator& allocator)
{
    BlendTreeScratchSet* scratchSet = NewBlobElements<BlendTreeScratchSet>(allocator, 1);
    if (!scratchSet || count == 0)
        return scratchSet;
    scratchSet->m_Values = NewPointerArray<BlendTreeValues>(count, allocator);
    scratchSet->m_Outputs = NewPointerArray<BlendTreeOutput>(count, allocator);
    scratchSet->m_Workspaces = NewPointerArray<BlendTreeWorkspace>(count, allocator);
    bool complete = scratchSet->m_Values && scratchSet->m_Outputs && scratchSet->m_Workspaces;
    if (complete)
        scratchSet->m_Count = count;
    for (uint32_t motionSet = 0; complete && motionSet < count; ++motionSet) {
        scratchSet->m_Values[motionSet] = CreateBlendTreeValues(allocator);
        scratchSet->m_Outputs[motionSet] = CreateBlendTreeOutput(clipSlots, allocator);
        scratchSet->m_Workspaces[motionSet] = CreateBlendTreeWorkspace(nodeCount, allocator);
        complete =
            scratchSet->m_Values[motionSet] && scratchSet->m_Outputs[motionSet] && scratchSet->m_Workspaces[motionSet];
    }
    if (complete)
        return scratchSet;
    FreeBlendTreeScratchSet(scratchSet, allocator);
    return nullptr;
}

void FreeBlendTreeScratchSet(BlendTreeScratchSet* scratchSet, BlobAllocator& allocator)
{
    if (!scratchSet)
        return;
    for (uint32_t motionSet = 0; motionSet < scratchSet->m_Count; ++motionSet) {
        DestroyBlendTreeValues(scratchSet->m_Values[motionSet], allocator);
        DestroyBlendTreeOutput(scratchSet->m_Outputs[motionSet], allocator);
        DestroyBlendTreeWorkspace(scratchSet->m_Workspaces[motionSet], allocator);
    }
    allocator.Deallocate(scratchSet->m_Values);
    allocator.Deallocate(scratchSet->m_Outputs);
    allocator.Deallocate(scratchSet->m_Workspaces);
    allocator.Deallocate(scratchSet);
}

StateMachineScratch* NewStateMachineScratch(const StateMachineConstant& stateMachine, uint32_t clipSlots,
                                            BlobAllocator& allocator)
{
    StateMachineScratch* scratch = NewBlobElements<StateMachineScratch>(allocator, 1);
    if (!scratch)
        return nullptr;
    scratch->m_BlendTrees = NewBlendTreeScratchSet(stateMachine.m_MotionSetCount,
                                                   LargestBlendTreeNodeCount(stateMachine), clipSlots, allocator);
    if (!scratch->m_BlendTrees) {
        allocator.Deallocate(scratch);
        return nullptr;
    }
    return scratch;
}

void FreeStateMachineScratch(StateMachineScratch* scratch, BlobAllocator& allocator)
{
    if (!scratch)
        return;
    FreeBlendTreeScratchSet(scratch->m_BlendTrees, allocator);
    allocator.Deallocate(scratch);
}

} // namespace animation
