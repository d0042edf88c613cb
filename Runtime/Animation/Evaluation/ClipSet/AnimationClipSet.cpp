#include "Runtime/Animation/Evaluation/ClipSet/AnimationClipSet.h"

#include <algorithm>

namespace animation {

AnimationClipSet* CreateAnimationClipSet(uint32_t clipCount, uint32_t layerCount, uint32_t valueCount,
                                         uint32_t integerMapCount, BlobAllocator& allocator)
{
    AnimationClipSet* set = NewClipSetArray<AnimationClipSet>(1, allocator);
    if (!set)
        return nullptr;
    bool made = true;
    if (clipCount > 0) {
        set->m_Entries = NewClipSetArray<AnimationClipSetEntry>(clipCount, allocator);
        made = made && set->m_Entries;
        set->m_ClipCount = set->m_Entries ? int32_t(clipCount) : 0;
    }
    if (integerMapCount > 0) {
        set->m_IntegerMap = NewClipSetArray<int32_t>(integerMapCount, allocator);
        made = made && set->m_IntegerMap;
        if (set->m_IntegerMap) {
            std::fill_n(set->m_IntegerMap, integerMapCount, -1);
            set->m_IntegerMapCount = int32_t(integerMapCount);
        }
    }
    if (valueCount > 0) {
        set->m_ValueBlocks = NewClipSetArray<ValueArray*>(valueCount, allocator);
        made = made && set->m_ValueBlocks;
        set->m_ValueCount = set->m_ValueBlocks ? int32_t(valueCount) : 0;
    }
    if (layerCount > 0) {
        set->m_LayerMasks = NewClipSetArray<ValueArrayMask*>(layerCount, allocator);
        made = made && set->m_LayerMasks;
        set->m_LayerCount = set->m_LayerMasks ? int32_t(layerCount) : 0;
    }
    if (made)
        return set;
    DestroyAnimationClipSet(set, allocator);
    return nullptr;
}

void DestroyAnimationClipSet(AnimationClipSet* set, BlobAllocator& allocator)
{
    if (!set)
        return;
    for (int32_t index = 0; index < set->m_ValueCount; ++index)
        DestroyValueArray(set->m_ValueBlocks[index], allocator);
    for (int32_t index = 0; index < set->m_ClipCount; ++index)
        allocator.Deallocate(set->m_Entries[index].m_MapBlock);
    allocator.Deallocate(set->m_Entries);
    allocator.Deallocate(set->m_IntegerMap);
    for (int32_t index = 0; index < set->m_LayerCount; ++index)
        DestroyValueArrayMask(set->m_LayerMasks[index], allocator);
    allocator.Deallocate(set->m_LayerMasks);
    allocator.Deallocate(set->m_ValueBlocks);
    DestroyValueArrayConstant(set->m_ValueConstant, allocator);
    allocator.Deallocate(set);
}

bool CreateClipSetMaps(AnimationClipSetEntry& entry, const ValueSlotCounts& counts, BlobAllocator& allocator)
{
    const size_t total = counts.Total();
    int16_t* block = total > 0 ? NewClipSetArray<int16_t>(total, allocator) : nullptr;
    if (!block)
        return false;
    std::fill_n(block, total, int16_t(-1));
    int16_t* next = block;
    auto carve = [&next](uint32_t count) {
        int16_t* map = next;
        next += count;
        return map;
    };
    entry.m_MapBlock = block;
    entry.m_PositionMap = carve(counts.positions);
    entry.m_RotationMap = carve(counts.rotations);
    entry.m_EulerMap = carve(counts.rotations);
    entry.m_EulerOrderMap = carve(counts.rotations);
    std::fill_n(entry.m_EulerOrderMap, counts.rotations, int16_t(0));
    entry.m_ScaleMap = carve(counts.scales);
    entry.m_FloatMap = carve(counts.floats);
    entry.m_ObjectMap = carve(counts.objects);
    return true;
}

} // namespace animation
