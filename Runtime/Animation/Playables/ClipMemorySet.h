#pragma once

#include "Runtime/Animation/Evaluation/ClipSet/AnimationClipSet.h"

#include <cstdint>

// The sampling caches of every clip of a set, and one clip output large enough for any of them, for an Animator
// that evaluates its controller's clips through the set.
namespace animation {

struct ClipMemory;
struct ClipOutput;

struct ClipMemorySet
{
    int32_t m_ClipCount = 0;
    ClipMemory** m_ClipMemories = nullptr; // per entry; null for an entry without clip or muscle clip
    ClipOutput* m_ClipOutput = nullptr;
};

// useEntryCounts takes each entry's own curve count instead of the clip's total. Null, keeping nothing, when the
// allocator refuses or a clip's memory cannot be made.
ClipMemorySet* CreateClipMemorySet(const AnimationClipSet& set, bool useEntryCounts, BlobAllocator& allocator);
// Null is ignored.
void DestroyClipMemorySet(ClipMemorySet* memorySet, BlobAllocator& allocator);

} // namespace animation
