#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/ClipSet/ClipValues.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerBlockAccess.h"

#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Foundation/Containers/IntHashMap.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace animation {
namespace {
constexpr uint16_t kTransformClassID = 4;
constexpr uint16_t kAnimatorClassID = 95;
constexpr uint8_t kMuscleCurveCustomType = 8;
constexpr uint8_t kEulerCustomTypeBase = 10;
constexpr int32_t kGravityWeightPlug = 43;
constexpr uint32_t kSetValueCount = 4;

enum SlotKind : int32_t
{
    kFloatSlot = 1,
    kObjectSlot = 3,
    kPositionSlot = 6,
    kRotationSlot = 7,
    kScaleSlot = 8,
    kNoSlot = 10,
};

enum Constancy : int32_t
{
    kNotSeen = 0,
    kConstantInEveryClip = 2,
    kAnimated = 3,
};

// An entry of the merge set.
struct MergedBinding
{
    int32_t kind = kNoSlot;
    int32_t index = -1;
    int32_t state = kNotSeen;
    float value[4] = {};
};

bool IsRotationAttribute(uint32_t attribute)
{
    return attribute == kQuaternionChannel || attribute == kEulerChannel;
}

// Euler rotations take the quaternion's place in hashing and ordering.
uint32_t RotationFolded(uint32_t attribute)
{
    return attribute == kEulerChannel ? uint32_t(kQuaternionChannel) : attribute;
}

uint32_t CurveCountOf(const GenericBinding& binding)
{
    if (binding.classID != kTransformClassID)
        return 1;
    switch (binding.attribute) {
    case kPositionChannel:
    case kScaleChannel:
    case kEulerChannel:
        return 3;
    case kQuaternionChannel:
        return 4;
    default:
        return 1;
    }
}

int32_t SlotKindOf(const GenericBinding& binding)
{
    if (binding.classID == kTransformClassID) {
        switch (binding.attribute) {
        case kPositionChannel:
            return kPositionSlot;
        case kQuaternionChannel:
        case kEulerChannel:
            return kRotationSlot;
        case kScaleChannel:
            return kScaleSlot;
        default:
            return kNoSlot;
        }
    }
    if (binding.isPPtrCurve != 0)
        return kObjectSlot;
    if (binding.classID == kAnimatorClassID && binding.customType == kMuscleCurveCustomType)
        return kNoSlot;
    return kFloatSlot;
}

struct MergeHash
{
    size_t operator()(const GenericBinding& binding) const
    {
        return binding.path ^ (RotationFolded(binding.attribute) * 65537u);
    }
};

struct MergeEqual
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const { return GenericBindingsEqual(a, b); }
};

using MergeSet =
    google::dense_hash_map<GenericBinding, MergedBinding, MergeHash, MergeEqual,
                           IntHashMapAllocator<std::pair<const GenericBinding, MergedBinding>, kMemTempAlloc>>;
using MergeEntry = std::pair<GenericBinding, MergedBinding*>;
using MergeList = std::vector<MergeEntry, stl_allocator<MergeEntry, kMemTempAlloc>>;

GenericBinding MergeSetEmptyKey()
{
    GenericBinding key;
    key.path = ~0u;
    key.attribute = ~0u;
    return key;
}

// A binding equal to the set's marker cannot be stored (class 0 is no component); it gets no slot.
bool IsMarkerBinding(const GenericBinding& binding)
{
    return GenericBindingsEqual(binding, MergeSetEmptyKey());
}

// A view without its binding list has no bindings.
uint32_t BindingCountOf(const AnimationClipView& view)
{
    return view.genericBindings ? view.genericBindingCount : 0;
}

// The clips that take part: those with a muscle clip holding curves.
const Clip* ClipOf(const AnimationClipView& view)
{
    return view.muscleClip ? view.muscleClip->m_Clip.Get() : nullptr;
}

// A class-4 binding's curves read from the clip's constant store either keep or end its constancy; curves
// sampled from streamed or dense data, and curves past the clip's constants, make it animated.
void NoteBindingValues(const GenericBinding& binding, uint64_t firstCurve, const Clip& clip, MergedBinding& merged)
{
    const uint64_t sampled = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    const uint32_t count = CurveCountOf(binding);
    if (binding.classID != kTransformClassID || firstCurve < sampled || merged.state == kAnimated ||
        firstCurve - sampled + count > clip.m_ConstantClip.dataSize) {
        merged.state = kAnimated;
        return;
    }
    const float* values = clip.m_ConstantClip.data.Get() + (firstCurve - sampled);
    if (merged.state == kNotSeen) {
        std::memcpy(merged.value, values, count * sizeof(float));
        merged.state = kConstantInEveryClip;
    } else if (std::memcmp(merged.value, values, count * sizeof(float)) != 0) {
        merged.state = kAnimated;
    }
}

void CollectClipBindings(const AnimationClipView* clips, uint32_t clipCount, MergeSet& set)
{
    for (uint32_t clipIndex = 0; clipIndex < clipCount; ++clipIndex) {
        const AnimationClipView& view = clips[clipIndex];
        const Clip* clip = ClipOf(view);
        if (!clip)
            continue;
        uint64_t curve = 0;
        for (uint32_t index = 0; index < BindingCountOf(view); ++index) {
            const GenericBinding& binding = view.genericBindings[index];
            if (!IsMarkerBinding(binding))
                NoteBindingValues(binding, curve, *clip, set[binding]);
            curve += CurveCountOf(binding);
        }
    }
}

// Animated before constant, then the binding order.
MergeList SortedMergeList(MergeSet& set)
{
    MergeList list;
    list.reserve(set.size());
    for (auto& [binding, merged] : set)
        list.emplace_back(binding, &merged);
    std::sort(list.begin(), list.end(), [](const MergeEntry& a, const MergeEntry& b) {
        if (a.second->state != b.second->state)
            return a.second->state > b.second->state;
        return CompareGenericBindings(a.first, b.first);
    });
    return list;
}

ValueSlotCounts AssignSlots(const MergeList& list)
{
    ValueSlotCounts counts;
    for (const auto& [binding, merged] : list) {
        merged->kind = SlotKindOf(binding);
        uint32_t* counter = nullptr;
        switch (merged->kind) {
        case kFloatSlot:
            counter = &counts.floats;
            break;
        case kObjectSlot:
            counter = &counts.objects;
            break;
        case kPositionSlot:
            counter = &counts.positions;
            break;
        case kRotationSlot:
            counter = &counts.rotations;
            break;
        case kScaleSlot:
            counter = &counts.scales;
            break;
        default:
            break;
        }
        merged->index = counter ? int32_t((*counter)++) : -1;
    }
    return counts;
}

uint32_t ConstantValueCountOf(uint32_t channel)
{
    return channel == kQuaternionChannel ? 4 : 3;
}

// The float, object, transform and constant-value lists; false when the allocator refuses.
bool FillBindingLists(const MergeList& list, const ValueSlotCounts& counts, AnimationSetBindings& bindings,
                      BlobAllocator& allocator)
{
    uint32_t transformCount = 0;
    uint32_t constantCount = 0;
    for (const auto& [binding, merged] : list)
        if (binding.classID == kTransformClassID) {
            ++transformCount;
            if (merged->state == kConstantInEveryClip)
                constantCount += ConstantValueCountOf(binding.attribute);
        }
    auto allocate = [&allocator](auto*& field, uint32_t count) {
        using T = std::remove_reference_t<decltype(*field)>;
        field = count > 0 ? NewClipSetArray<T>(count, allocator) : nullptr;
        return count == 0 || field != nullptr;
    };
    if (!allocate(bindings.m_FloatBindings, counts.floats) || !allocate(bindings.m_ObjectBindings, counts.objects) ||
        !allocate(bindings.m_TransformBindings, transformCount) || !allocate(bindings.m_ConstantValues, constantCount))
        return false;
    for (const auto& [binding, merged] : list) {
        if (merged->kind == kFloatSlot)
            bindings.m_FloatBindings[bindings.m_FloatBindingCount++] = binding;
        else if (merged->kind == kObjectSlot)
            bindings.m_ObjectBindings[bindings.m_ObjectBindingCount++] = binding;
        if (binding.classID != kTransformClassID)
            continue;
        bindings.m_TransformBindings[bindings.m_TransformBindingCount++] =
            TransformBinding{binding.path, binding.attribute};
        if (merged->state == kConstantInEveryClip) {
            const uint32_t valueCount = ConstantValueCountOf(binding.attribute);
            std::copy_n(merged->value, valueCount, bindings.m_ConstantValues + bindings.m_ConstantValueCount);
            bindings.m_ConstantValueCount += valueCount;
        } else {
            bindings.m_AnimatedTransformCount = int32_t(bindings.m_TransformBindingCount);
        }
    }
    return true;
}

// Whether every binding's first curve fits the 16-bit maps.
bool ClipFitsMaps(const AnimationClipView& view)
{
    uint64_t curve = 0;
    for (uint32_t index = 0; index < BindingCountOf(view); ++index) {
        if (curve > uint64_t(INT16_MAX))
            return false;
        curve += CurveCountOf(view.genericBindings[index]);
    }
    return true;
}

void StoreMapEntry(AnimationClipSetEntry& entry, const GenericBinding& binding, const MergedBinding& merged,
                   int16_t curve)
{
    const size_t slot = size_t(merged.index);
    switch (merged.kind) {
    case kFloatSlot:
        entry.m_FloatMap[slot] = curve;
        break;
    case kObjectSlot:
        entry.m_ObjectMap[slot] = curve;
        break;
    case kPositionSlot:
        entry.m_PositionMap[slot] = curve;
        break;
    case kScaleSlot:
        entry.m_ScaleMap[slot] = curve;
        break;
    case kRotationSlot:
        if (binding.attribute == kQuaternionChannel) {
            entry.m_RotationMap[slot] = curve;
        } else {
            entry.m_EulerMap[slot] = curve;
            entry.m_EulerOrderMap[slot] = int16_t(binding.customType - kEulerCustomTypeBase);
        }
        break;
    default:
        break;
    }
}

// The clip's maps (when its indices fit) and its evaluated curve count: past its last animated binding, at least
// one past its largest muscle curve index, never past its curves. Maps name only curves the clip has.
bool MapClipCurves(AnimationClipSetEntry& entry, const MergeSet& set, const ValueSlotCounts& counts,
                   BlobAllocator& allocator)
{
    const AnimationClipView& view = entry.m_Clip;
    const uint64_t clipCurves = ClipCurveCountOf(*ClipOf(view));
    if (ClipFitsMaps(view) && counts.Total() > 0 && !CreateClipSetMaps(entry, counts, allocator))
        return false;
    uint64_t evaluated = 0;
    uint64_t curve = 0;
    for (uint32_t index = 0; index < BindingCountOf(view); ++index) {
        const GenericBinding& binding = view.genericBindings[index];
        const uint32_t count = CurveCountOf(binding);
        const auto found = IsMarkerBinding(binding) ? set.end() : set.find(binding);
        if (found != set.end()) {
            if (entry.HasMaps() && curve + count <= clipCurves)
                StoreMapEntry(entry, binding, found->second, int16_t(curve));
            if (found->second.state == kAnimated)
                evaluated = curve + count;
        }
        curve += count;
    }
    for (int32_t muscleCurve : view.muscleClip->m_IndexArray.m_Data)
        evaluated = std::max<uint64_t>(evaluated, uint64_t(int64_t(muscleCurve) + 1));
    entry.m_CurveCount = int32_t(std::min(evaluated, clipCurves));
    return true;
}

// Floats, then object references, then transforms in list order.
ValueArrayConstant* BuildBindingValueArrayConstant(const AnimationSetBindings& bindings, const MergeList& list,
                                                   BlobAllocator& allocator)
{
    const uint32_t total =
        bindings.m_FloatBindingCount + bindings.m_ObjectBindingCount + bindings.m_TransformBindingCount;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatValue, total, allocator);
    if (!constant)
        return nullptr;
    ValueConstant* entries = constant->m_ValueArray.Get();
    uint32_t next = 0;
    for (uint32_t index = 0; index < bindings.m_FloatBindingCount; ++index)
        entries[next++] = ValueConstant{bindings.m_FloatBindings[index].attribute, 0, kFloatValue, index};
    for (uint32_t index = 0; index < bindings.m_ObjectBindingCount; ++index)
        entries[next++] = ValueConstant{bindings.m_ObjectBindings[index].attribute, 0, kIntValue, index};
    for (const auto& [binding, merged] : list)
        if (binding.classID == kTransformClassID)
            entries[next++] = ValueConstant{binding.path, 0, uint32_t(merged->kind),
                                            merged->index >= 0 ? uint32_t(merged->index) : 0u};
    return constant;
}

// Parameters driven by Animator curves of class 95.
void MapParameterCurves(const AnimationSetBindings& bindings, const ValueArrayConstant* parameters,
                        AnimationClipSet& set)
{
    for (uint32_t index = 0; parameters && index < bindings.m_FloatBindingCount; ++index) {
        const GenericBinding& binding = bindings.m_FloatBindings[index];
        if (binding.classID != kAnimatorClassID)
            continue;
        const int32_t parameter = FindValueIndex(parameters, binding.attribute);
        if (parameter >= 0 && parameter < set.m_IntegerMapCount)
            set.m_IntegerMap[parameter] = int32_t(index);
    }
}

bool BuildAnimationSetBindings(const AnimationClipView* clips, uint32_t clipCount, const ValueArrayConstant* parameters,
                               AnimationSetBindings& bindings, BlobAllocator& allocator)
{
    AnimationClipSet& set = *bindings.m_AnimationSet;
    set.m_ValueCount = int32_t(kSetValueCount);
    for (uint32_t index = 0; index < clipCount; ++index) {
        set.m_Entries[index].m_Clip = clips[index];
        if (ClipOf(clips[index]) && ClipHasMotionCurves(*clips[index].muscleClip))
            set.m_AnimatesRoot = true;
    }

    MergeSet merged;
    merged.set_empty_key(MergeSetEmptyKey());
    CollectClipBindings(clips, clipCount, merged);
    const MergeList list = SortedMergeList(merged);
    set.m_SlotCounts = AssignSlots(list);
    if (!FillBindingLists(list, set.m_SlotCounts, bindings, allocator))
        return false;
    for (uint32_t index = 0; index < clipCount; ++index)
        if (ClipOf(clips[index]) && !MapClipCurves(set.m_Entries[index], merged, set.m_SlotCounts, allocator))
            return false;
    set.m_ValueConstant = BuildBindingValueArrayConstant(bindings, list, allocator);
    if (!set.m_ValueConstant)
        return false;
    MapParameterCurves(bindings, parameters, set);
    const int32_t gravity = FindValueIndex(set.m_ValueConstant, human::GetGenericPlugID(kGravityWeightPlug));
    if (gravity >= 0)
        set.m_GravityWeightIndex = int32_t(set.m_ValueConstant->m_ValueArray[uint32_t(gravity)].m_Index);
    return true;
}

// The flag of one value in the mask part of its type; null outside the part.
bool* MaskFlagOf(ValueArrayMask& mask, const ValueConstant& value)
{
    auto flag = [&value](uint32_t count, OffsetPtr<bool>& flags) {
        return value.m_Index < count && !flags.IsNull() ? flags.Get() + value.m_Index : nullptr;
    };
    switch (value.m_Type) {
    case kFloatValue:
        return flag(mask.m_FloatCount, mask.m_FloatValues);
    case kIntValue:
        return flag(mask.m_IntCount, mask.m_IntValues);
    case kPositionValue:
        return flag(mask.m_PositionCount, mask.m_PositionValues);
    case kQuaternionValue:
        return flag(mask.m_QuaternionCount, mask.m_QuaternionValues);
    case kScaleValue:
        return flag(mask.m_ScaleCount, mask.m_ScaleValues);
    default:
        return nullptr;
    }
}
} // namespace

bool GenericBindingsEqual(const GenericBinding& a, const GenericBinding& b)
{
    const bool rotations = IsRotationAttribute(a.attribute) && IsRotationAttribute(b.attribute);
    return a.path == b.path && (a.attribute == b.attribute || rotations) && a.script == b.script &&
           a.classID == b.classID && (a.customType == b.customType || rotations) && a.isPPtrCurve == b.isPPtrCurve;
}

bool CompareGenericBindings(const GenericBinding& a, const GenericBinding& b)
{
    const uint32_t attributeA = RotationFolded(a.attribute);
    const uint32_t attributeB = RotationFolded(b.attribute);
    if (a.classID == kTransformClassID && b.classID == kTransformClassID) {
        if (attributeA != attributeB)
            return attributeA < attributeB;
        return a.path < b.path;
    }
    const int32_t classA = a.classID == kTransformClassID ? -1 : int32_t(a.classID);
    const int32_t classB = b.classID == kTransformClassID ? -1 : int32_t(b.classID);
    if (classA != classB)
        return classA < classB;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script != b.script)
        return a.script < b.script;
    return attributeA < attributeB;
}

AnimationSetBindings* CreateAnimationSetBindings(const AnimationClipView* clips, uint32_t clipCount,
                                                 uint32_t layerCount, const ValueArrayConstant* parameters,
                                                 BlobAllocator& allocator)
{
    if (!clips)
        clipCount = 0;
    AnimationSetBindings* bindings = NewClipSetArray<AnimationSetBindings>(1, allocator);
    if (!bindings)
        return nullptr;
    const uint32_t parameterCount = parameters ? parameters->m_Count : 0;
    bindings->m_AnimationSet = CreateAnimationClipSet(clipCount, layerCount, kSetValueCount, parameterCount, allocator);
    if (bindings->m_AnimationSet && BuildAnimationSetBindings(clips, clipCount, parameters, *bindings, allocator))
        return bindings;
    DestroyAnimationSetBindings(bindings, allocator);
    return nullptr;
}

AnimationSetBindings* CreateAnimationSetBindingsForClips(const AnimationClipView* clips, uint32_t clipCount,
                                                         BlobAllocator& allocator)
{
    return CreateAnimationSetBindings(clips, clipCount, 1, nullptr, allocator);
}

AnimationSetBindings* CreateControllerBindings(const ControllerConstant* controller, const AnimationClipView* clips,
                                               uint32_t clipCount, BlobAllocator& allocator)
{
    if (!controller)
        return nullptr;
    AnimationSetBindings* bindings =
        CreateAnimationSetBindings(clips, clipCount, controller->m_LayerCount, controller->m_Values.Get(), allocator);
    if (!bindings)
        return nullptr;
    AnimationClipSet& set = *bindings->m_AnimationSet;
    for (int32_t layer = 0; layer < set.m_LayerCount; ++layer) {
        ValueArrayMask* mask = CreateValueArrayMask(*set.m_ValueConstant, allocator);
        if (!mask) {
            DestroyAnimationSetBindings(bindings, allocator);
            return nullptr;
        }
        const LayerConstant* constant = controllerblocks::LayerAt(*controller, uint32_t(layer));
        BuildLayerValueMask(*set.m_ValueConstant, constant ? constant->m_SkeletonMask.Get() : nullptr, *mask);
        set.m_LayerMasks[layer] = mask;
    }
    return bindings;
}

void DestroyAnimationSetBindings(AnimationSetBindings* bindings, BlobAllocator& allocator)
{
    if (!bindings)
        return;
    allocator.Deallocate(bindings->m_FloatBindings);
    allocator.Deallocate(bindings->m_ObjectBindings);
    allocator.Deallocate(bindings->m_TransformBindings);
    allocator.Deallocate(bindings->m_ConstantValues);
    DestroyAnimationClipSet(bindings->m_AnimationSet, allocator);
    allocator.Deallocate(bindings);
}

void BuildLayerValueMask(const ValueArrayConstant& values, const SkeletonMask* skeletonMask, ValueArrayMask& mask)
{
    const SkeletonMaskElement* elements =
        skeletonMask && skeletonMask->m_Count > 0 ? skeletonMask->m_Data.Get() : nullptr;
    const uint32_t elementCount = elements ? skeletonMask->m_Count : 0;
    auto listed = [&](uint32_t id) {
        for (uint32_t index = 0; index < elementCount; ++index)
            if (elements[index].m_Weight > 0.0f && (id == 0 || elements[index].m_PathHash == id))
                return true;
        return false;
    };
    const ValueConstant* entries = values.m_ValueArray.Get();
    for (uint32_t index = 0; entries && index < values.m_Count; ++index) {
        const ValueConstant& value = entries[index];
        if (bool* flag = MaskFlagOf(mask, value))
            *flag = elementCount == 0 || value.m_Type == kFloatValue || listed(value.m_ID);
    }
}

} // namespace animation
