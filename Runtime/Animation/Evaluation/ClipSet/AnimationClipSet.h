#pragma once

#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Foundation/Utilities/AnimationBinding.h"

#include <cstddef>
#include <cstdint>
#include <new>

// The clips one binding is made for (a controller's clip list or a played tree's), each with index maps from the
// shared value slots to its own curves, and the description of those slots. Run-time records of the caller's
// allocator, never stored.
class AnimationClip;

namespace animation {

// What the set builder reads of one clip. The clip asset fills it from its binding constant and muscle clip; the
// data it points to belongs to the clip and must outlive every set made from the view.
struct AnimationClipView
{
    const AnimationClip* clip = nullptr;             // handed on to the playables; null for a missing clip
    const ClipMuscleConstant* muscleClip = nullptr;  // accepted by ValidateClipMuscleConstant, or null
    const GenericBinding* genericBindings = nullptr; // in curve order
    uint32_t genericBindingCount = 0;
    const int32_t* pptrCurveMapping = nullptr; // instance IDs the object-reference curves' keys select from
    uint32_t pptrCurveMappingCount = 0;
};

// How many slots of each kind the set's value description has; every clip's maps have these lengths.
struct ValueSlotCounts
{
    uint32_t floats = 0;
    uint32_t objects = 0;
    uint32_t positions = 0;
    uint32_t rotations = 0;
    uint32_t scales = 0;

    size_t Total() const { return size_t(floats) + objects + positions + 3 * size_t(rotations) + scales; }
};

// One clip of the set. Each map has one int16 per slot of its kind: the clip curve index of the slot's first curve
// (3 for positions, Euler rotations and scales, 4 for quaternion rotations), -1 where the clip does not animate the
// slot; the Euler order map holds the rotation order of the Euler curves, 0 by default. A missing clip, one without
// muscle clip and one whose curve indices do not fit 16 bits have no maps (all null).
struct AnimationClipSetEntry
{
    AnimationClipView m_Clip;
    int32_t m_CurveCount = 0;      // how many leading curves must be sampled
    int16_t* m_MapBlock = nullptr; // owns the seven maps
    int16_t* m_PositionMap = nullptr;
    int16_t* m_RotationMap = nullptr;
    int16_t* m_EulerMap = nullptr;
    int16_t* m_EulerOrderMap = nullptr;
    int16_t* m_ScaleMap = nullptr;
    int16_t* m_FloatMap = nullptr;
    int16_t* m_ObjectMap = nullptr;

    bool HasMaps() const { return m_MapBlock != nullptr; }
};

struct AnimationClipSet
{
    int32_t m_ValueCount = 0; // value blocks the evaluation keeps with the set
    int32_t m_ClipCount = 0;
    AnimationClipSetEntry* m_Entries = nullptr;
    int32_t m_IntegerMapCount = 0;
    int32_t* m_IntegerMap = nullptr; // per controller parameter: the float slot an Animator curve drives it by, -1
    ValueArrayConstant* m_ValueConstant = nullptr; // the slots: floats, object references, then transforms
    ValueArray** m_ValueBlocks = nullptr;          // m_ValueCount, null until the evaluation makes them
    int32_t m_GravityWeightIndex = -1;             // float slot of the "GravityWeight" plug
    int32_t m_ObjectReferenceParameter = -1;
    bool m_AnimatesRoot = false; // some clip has motion curves
    int32_t m_LayerCount = 0;
    ValueArrayMask** m_LayerMasks = nullptr; // per layer: the slots it may write; null until a controller fills it
    ValueSlotCounts m_SlotCounts;
};

// count default elements for the set's records: pointers keep their natural alignment on 64-bit machines, everything
// else gets four bytes. Null when the allocator refuses.
template <typename T> T* NewClipSetArray(size_t count, BlobAllocator& allocator)
{
    constexpr size_t alignment = alignof(T) > 4 ? alignof(T) : 4;
    void* block = allocator.Allocate(count * sizeof(T), alignment);
    if (!block)
        return nullptr;
    T* elements = static_cast<T*>(block);
    for (size_t index = 0; index < count; ++index)
        new (elements + index) T();
    return elements;
}

// A set with the initial values: zeroed entries, an integer map of -1, no value constant, null value blocks and
// layer masks, indices -1. Null, keeping nothing, when the allocator refuses.
AnimationClipSet* CreateAnimationClipSet(uint32_t clipCount, uint32_t layerCount, uint32_t valueCount,
                                         uint32_t integerMapCount, BlobAllocator& allocator);
// Gives back the value blocks, every entry's maps, the entries, the integer map, the layer masks, the value block
// list, the value constant and the set. Null is ignored.
void DestroyAnimationClipSet(AnimationClipSet* set, BlobAllocator& allocator);

// Gives the entry its seven maps for the set's slot counts (Euler orders 0, the rest -1); false when the allocator
// refuses, leaving the entry without maps.
bool CreateClipSetMaps(AnimationClipSetEntry& entry, const ValueSlotCounts& counts, BlobAllocator& allocator);

} // namespace animation
