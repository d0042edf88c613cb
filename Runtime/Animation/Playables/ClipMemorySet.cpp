#include "Runtime/Animation/Playables/ClipMemorySet.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"

namespace animation {

namespace {

const Clip* EntryClip(const AnimationClipSetEntry& entry)
{
    const ClipMuscleConstant* muscle = entry.m_Clip.clip ? entry.m_Clip.clip->GetMuscleClip() : nullptr;
    return muscle ? muscle->m_Clip.Get() : nullptr;
}

} // namespace

ClipMemorySet* CreateClipMemorySet(const AnimationClipSet& set, bool useEntryCounts, BlobAllocator& allocator)
{
    ClipMemorySet* memorySet = NewClipSetArray<ClipMemorySet>(1, allocator);
    if (!memorySet)
        return nullptr;
    const uint32_t clipCount = set.m_ClipCount > 0 && set.m_Entries ? uint32_t(set.m_ClipCount) : 0;
    memorySet->m_ClipMemories = NewClipSetArray<ClipMemory*>(clipCount, allocator);
    if (!memorySet->m_ClipMemories) {
        DestroyClipMemorySet(memorySet, allocator);
        return nullptr;
    }
    memorySet->m_ClipCount = int32_t(clipCount);

    // Sampling writes every curve of a clip, so the shared output is sized by the clip with the most curves.
    const Clip* largest = nullptr;
    uint64_t largestCount = 0;
    for (uint32_t index = 0; index < clipCount; ++index) {
        const AnimationClipSetEntry& entry = set.m_Entries[index];
        const Clip* clip = EntryClip(entry);
        if (!clip)
            continue;
        const uint64_t total = ClipCurveCountOf(*clip);
        const uint64_t count = useEntryCounts ? uint64_t(entry.m_CurveCount < 0 ? 0 : entry.m_CurveCount) : total;
        ClipMemory* memory = count <= total ? CreateClipMemory(*clip, uint32_t(count), allocator) : nullptr;
        if (!memory) {
            DestroyClipMemorySet(memorySet, allocator);
            return nullptr;
        }
        memorySet->m_ClipMemories[index] = memory;
        if (!largest || total > largestCount) {
            largest = clip;
            largestCount = total;
        }
    }
    if (largest) {
        memorySet->m_ClipOutput = CreateClipOutput(*largest, allocator);
        if (!memorySet->m_ClipOutput) {
            DestroyClipMemorySet(memorySet, allocator);
            return nullptr;
        }
    }
    return memorySet;
}

void DestroyClipMemorySet(ClipMemorySet* memorySet, BlobAllocator& allocator)
{
    if (!memorySet)
        return;
    if (memorySet->m_ClipMemories)
        for (int32_t index = 0; index < memorySet->m_ClipCount; ++index)
            DestroyClipMemory(memorySet->m_ClipMemories[index], allocator);
    allocator.Deallocate(memorySet->m_ClipMemories);
    DestroyClipOutput(memorySet->m_ClipOutput, allocator);
    allocator.Deallocate(memorySet);
}

} // namespace animation
