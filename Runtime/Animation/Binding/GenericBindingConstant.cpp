#include "Runtime/Animation/Binding/GenericBindingConstant.h"

#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerBlockAccess.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Math/QuatToEuler.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Objects/RectTransform.h"

#include <algorithm>
#include <type_traits>

namespace animation {
namespace {
// Degrees per radian as the scene's Euler angles are compared in.
constexpr float kConstantDegreesPerRadian = 57.2957763671875f;

// A destroyed target leaves every entry that refers to it: a transform entry keeps its channel and slot, a
// property is cleared whole so that it reads as unbound.
void ForgetGenericBindingTarget(void* userData, Object* object, ObjectEventKind kind)
{
    if (kind != kObjectLeavesRegistry)
        return;
    GenericBindingConstant& constant = *static_cast<GenericBindingConstant*>(userData);
    for (int32_t index = 0; index < constant.m_TransformCount; ++index)
        if (constant.m_Transforms[index].transform == object)
            constant.m_Transforms[index].transform = nullptr;
    for (int32_t index = 0; index < constant.m_TransformWriteCount; ++index)
        if (constant.m_TransformWrites[index].transform == object)
            constant.m_TransformWrites[index].transform = nullptr;
    for (int32_t index = 0; index < constant.m_FloatCount; ++index)
        if (constant.m_Floats[index].targetObject == object)
            constant.m_Floats[index] = BoundProperty();
    for (int32_t index = 0; index < constant.m_ObjectCount; ++index)
        if (constant.m_Objects[index].targetObject == object)
            constant.m_Objects[index] = BoundProperty();
}

template <typename Visit> void ForEachGenericBindingTarget(GenericBindingConstant& constant, Visit visit)
{
    for (int32_t index = 0; index < constant.m_TransformCount; ++index)
        visit(static_cast<Object*>(constant.m_Transforms[index].transform));
    for (int32_t index = 0; index < constant.m_FloatCount; ++index)
        visit(constant.m_Floats[index].targetObject);
    for (int32_t index = 0; index < constant.m_ObjectCount; ++index)
        visit(constant.m_Objects[index].targetObject);
}

// The running slot indices of the transform bindings: one counter per value kind, rotations from quaternion and
// Euler curves sharing theirs. A channel without a value kind has no slot.
struct TransformSlotCursor
{
    int32_t positions = 0;
    int32_t rotations = 0;
    int32_t scales = 0;

    int32_t Next(uint32_t channel)
    {
        switch (channel) {
        case kPositionChannel:
            return positions++;
        case kQuaternionChannel:
        case kEulerChannel:
            return rotations++;
        case kScaleChannel:
            return scales++;
        default:
            return -1;
        }
    }
};

uint32_t SlotCountOfChannel(const ValueArray& values, uint32_t channel)
{
    switch (channel) {
    case kPositionChannel:
        return values.m_PositionCount;
    case kQuaternionChannel:
    case kEulerChannel:
        return values.m_QuaternionCount;
    case kScaleChannel:
        return values.m_ScaleCount;
    default:
        return 0;
    }
}

int32_t CheckedSlot(int32_t slot, uint32_t count)
{
    return slot >= 0 && uint32_t(slot) < count ? slot : -1;
}

void StoreFloats(float* out, const math::float4& value, uint32_t width)
{
    for (uint32_t lane = 0; lane < width; ++lane)
        out[lane] = value[int(lane)];
}

// What a transform holds now, in the form a constant binding of the channel stores.
bool ReadTransformChannel(const Transform& transform, uint32_t channel, float* out)
{
    const Vector3f& position = transform.GetLocalPosition();
    const Quaternionf& rotation = transform.GetLocalRotation();
    const Vector3f& scale = transform.GetLocalScale();
    switch (channel) {
    case kPositionChannel:
        StoreFloats(out, math::float4(position.x, position.y, position.z, 0.0f), 3);
        return true;
    case kQuaternionChannel:
        StoreFloats(out, math::float4(rotation.x, rotation.y, rotation.z, rotation.w), 4);
        return true;
    case kScaleChannel:
        StoreFloats(out, math::float4(scale.x, scale.y, scale.z, 1.0f), 3);
        return true;
    case kEulerChannel: {
        const Vector3f euler = QuaternionToEuler(rotation, kOrderZXY) * kConstantDegreesPerRadian;
        StoreFloats(out, math::float4(euler.x, euler.y, euler.z, 0.0f), 3);
        return true;
    }
    default:
        return false;
    }
}

// The same from the avatar's reference pose; Euler angles as the evaluation's own conversion gives them.
bool ReadPoseChannel(const xform& x, uint32_t channel, float* out)
{
    switch (channel) {
    case kPositionChannel:
        StoreFloats(out, x.t, 3);
        return true;
    case kQuaternionChannel:
        StoreFloats(out, x.q, 4);
        return true;
    case kScaleChannel:
        StoreFloats(out, x.s, 3);
        return true;
    case kEulerChannel:
        StoreFloats(out, math::quatToEuler(x.q, kOrderXYZ), 3);
        return true;
    default:
        return false;
    }
}

const Skeleton* AvatarSkeleton(const AvatarConstant& avatar)
{
    return avatar.m_AvatarSkeleton.IsNull() ? nullptr : avatar.m_AvatarSkeleton.Get();
}

int32_t AvatarNodeOfPath(const AvatarConstant& avatar, uint32_t path)
{
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    return skeleton ? human::FindNodeByID(*skeleton, path) : -1;
}

const xform* ReferencePoseOfNode(const AvatarConstant& avatar, int32_t node)
{
    if (node < 0 || avatar.m_AvatarSkeletonPose.IsNull())
        return nullptr;
    const SkeletonPose& pose = *avatar.m_AvatarSkeletonPose;
    return uint32_t(node) < pose.m_Count && !pose.m_X.IsNull() ? &pose.m_X[size_t(node)] : nullptr;
}

// 1 when the layer's skeleton mask is empty or gives the root-motion bone a positive weight; the first element
// naming the bone decides.
uint8_t LayerMovesRootMotionBone(const LayerConstant& layer, uint32_t rootMotionBoneID)
{
    if (layer.m_SkeletonMask.IsNull() || layer.m_SkeletonMask->m_Count == 0)
        return 1;
    const SkeletonMask& mask = *layer.m_SkeletonMask;
    for (uint32_t index = 0; index < mask.m_Count; ++index)
        if (mask.m_Data[index].m_PathHash == rootMotionBoneID)
            return mask.m_Data[index].m_Weight > 0.0f ? 1 : 0;
    return 0;
}

uint32_t RootMotionBoneID(const AvatarConstant& avatar)
{
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    const int32_t bone = avatar.m_RootMotionBoneIndex;
    return skeleton && bone >= 0 && uint32_t(bone) < skeleton->m_Count ? skeleton->m_ID[size_t(bone)] : 0;
}

// Everything the two modes share: the record, its property arrays and its layer data with the value layout
// cut to the written transform bindings.
GenericBindingConstant* NewGenericBindingConstant(const AnimationSetBindings& bindings, const AvatarConstant& avatar,
                                                  const ControllerConstant* controller, int32_t writtenCount,
                                                  BlobAllocator& allocator)
{
    GenericBindingConstant* constant = NewBlobElements<GenericBindingConstant>(allocator, 1);
    if (!constant)
        return nullptr;
    AnimatorLayerBindingData& layer = constant->m_Layer;
    layer.m_Avatar = &avatar;
    layer.m_Controller = controller;
    layer.m_AnimationSet = bindings.m_AnimationSet;
    bool refused = false;
    auto allocate = [&](auto*& array, size_t count) {
        using Element = std::remove_reference_t<decltype(*array)>;
        if (count > 0 && !refused) {
            array = NewBlobElements<Element>(allocator, count);
            refused = array == nullptr;
        }
    };
    allocate(constant->m_Floats, bindings.m_FloatBindingCount);
    constant->m_FloatCount = constant->m_Floats ? int32_t(bindings.m_FloatBindingCount) : 0;
    allocate(constant->m_Objects, bindings.m_ObjectBindingCount);
    constant->m_ObjectCount = constant->m_Objects ? int32_t(bindings.m_ObjectBindingCount) : 0;

    const AnimationClipSet* set = bindings.m_AnimationSet;
    if (!refused && set && set->m_ValueConstant) {
        const uint32_t setCount = set->m_ValueConstant->m_Count;
        const uint32_t unwritten = bindings.m_TransformBindingCount - uint32_t(writtenCount);
        layer.m_ValueConstant =
            CloneValueArrayConstant(*set->m_ValueConstant, unwritten <= setCount ? setCount - unwritten : 0, allocator);
        layer.m_DefaultValues = layer.m_ValueConstant ? CreateValueArray(*layer.m_ValueConstant, allocator) : nullptr;
        refused = !layer.m_DefaultValues;
    }
    const uint32_t nodeCount = AvatarNodeCount(&avatar);
    allocate(layer.m_NodeSlots, nodeCount);
    layer.m_NodeCount = layer.m_NodeSlots ? nodeCount : 0;

    const uint32_t layerCount = controller ? controller->m_LayerCount : set ? uint32_t(set->m_LayerCount) : 0;
    allocate(layer.m_LayerRootMotionFlags, layerCount);
    if (layer.m_LayerRootMotionFlags) {
        layer.m_LayerCount = layerCount;
        const uint32_t boneID = RootMotionBoneID(avatar);
        for (uint32_t index = 0; index < layerCount; ++index) {
            const LayerConstant* layerConstant = controller ? controllerblocks::LayerAt(*controller, index) : nullptr;
            layer.m_LayerRootMotionFlags[index] = layerConstant ? LayerMovesRootMotionBone(*layerConstant, boneID) : 1;
        }
    }
    if (refused) {
        DestroyGenericBindingConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

// Binds each float and object property to the transform find (binding) gives, or leaves it unbound.
template <typename FindTransform>
void BindProperties(GenericBindingConstant& constant, const AnimationSetBindings& bindings, FindTransform find)
{
    for (int32_t index = 0; index < constant.m_FloatCount; ++index) {
        BoundProperty& bound = constant.m_Floats[index];
        bound = BoundProperty();
        Transform* transform = find(bindings.m_FloatBindings[index]);
        if (transform && BindFloat(bindings.m_FloatBindings[index], *transform, bound) == kBindingFailed)
            bound = BoundProperty();
    }
    for (int32_t index = 0; index < constant.m_ObjectCount; ++index) {
        BoundProperty& bound = constant.m_Objects[index];
        bound = BoundProperty();
        Transform* transform = find(bindings.m_ObjectBindings[index]);
        if (transform && BindObjectReference(bindings.m_ObjectBindings[index], *transform, bound) == kBindingFailed)
            bound = BoundProperty();
    }
}

// Each avatar node's slots from the written transform bindings (node of each binding), checked against the node
// slots and the value array.
template <typename NodeOfBinding>
void FillNodeSlots(GenericBindingConstant& constant, const AnimationSetBindings& bindings, int32_t writtenCount,
                   NodeOfBinding nodeOf)
{
    AnimatorLayerBindingData& layer = constant.m_Layer;
    for (uint32_t node = 0; node < layer.m_NodeCount; ++node)
        layer.m_NodeSlots[node] = ValueNodeSlots();
    if (!layer.m_DefaultValues)
        return;
    TransformSlotCursor cursor;
    for (int32_t index = 0; index < writtenCount; ++index) {
        const uint32_t channel = bindings.m_TransformBindings[index].m_Channel;
        const int32_t slot = CheckedSlot(cursor.Next(channel), SlotCountOfChannel(*layer.m_DefaultValues, channel));
        const int32_t node = nodeOf(index);
        if (slot < 0 || node < 0 || uint32_t(node) >= layer.m_NodeCount)
            continue;
        ValueNodeSlots& slots = layer.m_NodeSlots[node];
        if (channel == kPositionChannel)
            slots.m_PositionSlot = slot;
        else if (channel == kScaleChannel)
            slots.m_ScaleSlot = slot;
        else
            slots.m_RotationSlot = slot;
    }
}

// The properties' current values, then the controller's parameter defaults for the slots Animator curves drive.
void ReadPropertyDefaults(GenericBindingConstant& constant)
{
    AnimatorLayerBindingData& layer = constant.m_Layer;
    ValueArray* values = layer.m_DefaultValues;
    if (!values)
        return;
    for (int32_t index = 0; index < constant.m_FloatCount && uint32_t(index) < values->m_FloatCount; ++index)
        if (constant.m_Floats[index].kind != kUnboundProperty)
            values->m_FloatValues[index] = ReadBoundFloat(constant.m_Floats[index]);
    for (int32_t index = 0; index < constant.m_ObjectCount && uint32_t(index) < values->m_IntCount; ++index)
        if (constant.m_Objects[index].kind != kUnboundProperty)
            values->m_IntValues[index] = ReadBoundObject(constant.m_Objects[index]);
    const ControllerConstant* controller = layer.m_Controller;
    const AnimationClipSet* set = layer.m_AnimationSet;
    if (!controller || !set || controller->m_Values.IsNull() || controller->m_DefaultValues.IsNull() ||
        !set->m_IntegerMap || uint32_t(set->m_IntegerMapCount) != controller->m_Values->m_Count)
        return;
    CopyValuesBySource(*controller->m_Values, *controller->m_DefaultValues, *layer.m_ValueConstant, *values,
                       set->m_IntegerMap);
}

void AddGenericBindingEvents(GenericBindingConstant& constant)
{
    ForEachGenericBindingTarget(
        constant, [&](Object* object) { AddBindingEvent(object, &ForgetGenericBindingTarget, &constant); });
}

// One write record per bound transform other than the root, in hierarchy order: transforms are usually laid out
// in the order they were made, parents first, so the frame's writes walk memory forwards rather than in the order
// the bindings sort in (by channel, then path hash). False when the allocator refuses. walkIndex gives each
// written binding's place in the hierarchy walk (or -1).
bool GatherTransformWrites(GenericBindingConstant& constant, const Transform& root, const int32_t* walkIndex,
                           size_t walkCount, BlobAllocator& allocator)
{
    dynamic_array<TransformWrite> byWalk(walkCount, TransformWrite{}, kMemTempAlloc);
    dynamic_array<int32_t> scaleSlotByWalk(walkCount, -1, kMemTempAlloc);
    for (int32_t index = 0; index < constant.m_TransformCount; ++index) {
        const BoundTransform& entry = constant.m_Transforms[index];
        const int32_t walk = walkIndex[index];
        if (!entry.transform || entry.transform == &root || walk < 0 || size_t(walk) >= walkCount)
            continue;
        TransformWrite& write = byWalk[size_t(walk)];
        write.transform = entry.transform;
        if (entry.channel == int32_t(kPositionChannel))
            write.positionSlot = entry.slot;
        else if (entry.channel == int32_t(kScaleChannel))
            scaleSlotByWalk[size_t(walk)] = entry.slot;
        else
            write.rotationSlot = entry.slot;
    }
    dynamic_array<TransformWrite> writes(kMemTempAlloc);
    dynamic_array<TransformScaleWrite> scales(kMemTempAlloc);
    for (size_t walk = 0; walk < walkCount; ++walk) {
        if (!byWalk[walk].transform)
            continue;
        if (scaleSlotByWalk[walk] >= 0)
            scales.push_back(TransformScaleWrite{int32_t(writes.size()), scaleSlotByWalk[walk]});
        writes.push_back(byWalk[walk]);
    }
    if (writes.empty())
        return true;
    constant.m_TransformWrites = NewBlobElements<TransformWrite>(allocator, writes.size());
    if (!constant.m_TransformWrites)
        return false;
    std::copy(writes.begin(), writes.end(), constant.m_TransformWrites);
    if (!scales.empty()) {
        constant.m_TransformScaleWrites = NewBlobElements<TransformScaleWrite>(allocator, scales.size());
        if (!constant.m_TransformScaleWrites)
            return false;
        std::copy(scales.begin(), scales.end(), constant.m_TransformScaleWrites);
        constant.m_TransformScaleWriteCount = int32_t(scales.size());
    }
    constant.m_TransformWriteCount = int32_t(writes.size());
    return true;
}

bool IsRectTransform(const Transform& transform)
{
    return IsDerivedFrom(transform, RectTransform::kClassID);
}
} // namespace

GenericBindingConstant* CreateGenericBindingConstant(const AnimationSetBindings& bindings, Transform& root,
                                                     const AvatarConstant& avatar, const ControllerConstant* controller,
                                                     bool optimizeConstants, BlobAllocator& allocator)
{
    dynamic_array<HierarchyBindingEntry> entries(kMemTempAlloc);
    WalkHierarchy(root, true, &avatar, entries);
    const uint32_t transformCount = bindings.m_TransformBindingCount;
    dynamic_array<const HierarchyBindingEntry*> found(transformCount, nullptr, kMemTempAlloc);
    dynamic_array<Transform*> targets(transformCount, nullptr, kMemTempAlloc);
    for (uint32_t index = 0; index < transformCount; ++index) {
        found[index] = FindEntryByPathHash(entries, bindings.m_TransformBindings[index].m_Path);
        // The avatar evaluation drives human bones.
        if (found[index] && !IsHumanBoneNode(avatar, found[index]->nodeIndex))
            targets[index] = found[index]->transform;
    }

    int32_t writtenCount = int32_t(transformCount);
    if (optimizeConstants)
        writtenCount = CountTransformBindingsToWrite(bindings, [&](uint32_t index, float* current) {
            return targets[index] &&
                   ReadTransformChannel(*targets[index], bindings.m_TransformBindings[index].m_Channel, current);
        });
    GenericBindingConstant* constant = NewGenericBindingConstant(bindings, avatar, controller, writtenCount, allocator);
    if (!constant)
        return nullptr;
    constant->m_ConstantsMatch = optimizeConstants && writtenCount == bindings.m_AnimatedTransformCount;
    constant->m_UsesSetters = IsRectTransform(root);
    if (writtenCount > 0) {
        constant->m_Transforms = NewBlobElements<BoundTransform>(allocator, size_t(writtenCount));
        if (!constant->m_Transforms) {
            DestroyGenericBindingConstant(constant, allocator);
            return nullptr;
        }
        constant->m_TransformCount = writtenCount;
    }

    const ValueArray* defaults = constant->m_Layer.m_DefaultValues;
    TransformSlotCursor cursor;
    for (int32_t index = 0; index < writtenCount; ++index) {
        const uint32_t channel = bindings.m_TransformBindings[index].m_Channel;
        BoundTransform& entry = constant->m_Transforms[index];
        entry.channel = int32_t(channel);
        // Unbound bindings advance the counters too, so later entries keep their slots.
        entry.slot = CheckedSlot(cursor.Next(channel), defaults ? SlotCountOfChannel(*defaults, channel) : 0);
        entry.transform = entry.slot >= 0 ? targets[index] : nullptr;
        if (!entry.transform)
            continue;
        constant->m_TransformChangeBits |=
            channel == kScaleChannel ? kPoseChanged : kPositionChanged | kRotationChanged;
        constant->m_UsesSetters = constant->m_UsesSetters || IsRectTransform(*entry.transform);
        if (entry.transform != &root)
            continue;
        if (channel == kPositionChannel)
            constant->m_RootPositionSlot = entry.slot;
        else if (channel == kScaleChannel)
            constant->m_RootScaleSlot = entry.slot;
        else
            constant->m_RootRotationSlot = entry.slot;
    }

    dynamic_array<int32_t> walkIndex(size_t(writtenCount), -1, kMemTempAlloc);
    for (int32_t index = 0; index < writtenCount; ++index)
        if (found[size_t(index)])
            walkIndex[size_t(index)] = int32_t(found[size_t(index)] - entries.data());
    if (!GatherTransformWrites(*constant, root, walkIndex.data(), entries.size(), allocator)) {
        DestroyGenericBindingConstant(constant, allocator);
        return nullptr;
    }

    BindProperties(*constant, bindings, [&](const GenericBinding& binding) -> Transform* {
        const HierarchyBindingEntry* entry = FindEntryByPathHash(entries, binding.path);
        return entry ? entry->transform : nullptr;
    });
    FillNodeSlots(*constant, bindings, writtenCount,
                  [&](int32_t index) { return found[size_t(index)] ? found[size_t(index)]->nodeIndex : -1; });
    AddGenericBindingEvents(*constant);
    if (constant->m_Layer.m_DefaultValues)
        ReadTransformValues(*constant, *constant->m_Layer.m_DefaultValues);
    ReadPropertyDefaults(*constant);
    return constant;
}

GenericBindingConstant* CreateOptimizedGenericBindingConstant(const AnimationSetBindings& bindings, Transform& root,
                                                              const AvatarConstant& avatar,
                                                              const ControllerConstant* controller,
                                                              const SkeletonBinding& exposed, bool optimizeConstants,
                                                              BlobAllocator& allocator)
{
    dynamic_array<HierarchyBindingEntry> entries(kMemTempAlloc);
    WalkHierarchy(root, false, &avatar, entries);
    const uint32_t transformCount = bindings.m_TransformBindingCount;
    dynamic_array<int32_t> nodes(transformCount, -1, kMemTempAlloc);
    for (uint32_t index = 0; index < transformCount; ++index)
        nodes[index] = AvatarNodeOfPath(avatar, bindings.m_TransformBindings[index].m_Path);

    int32_t writtenCount = int32_t(transformCount);
    if (optimizeConstants)
        writtenCount = CountTransformBindingsToWrite(bindings, [&](uint32_t index, float* current) {
            const xform* x = ReferencePoseOfNode(avatar, nodes[index]);
            return x && ReadPoseChannel(*x, bindings.m_TransformBindings[index].m_Channel, current);
        });
    GenericBindingConstant* constant = NewGenericBindingConstant(bindings, avatar, controller, writtenCount, allocator);
    if (!constant)
        return nullptr;
    constant->m_ConstantsMatch = optimizeConstants && writtenCount == bindings.m_AnimatedTransformCount;

    BindProperties(*constant, bindings, [&](const GenericBinding& binding) -> Transform* {
        const int32_t node = AvatarNodeOfPath(avatar, binding.path);
        if (node < 0)
            return nullptr;
        for (const HierarchyBindingEntry& entry : entries)
            if (entry.nodeIndex == node)
                return entry.transform;
        return nullptr;
    });
    FillNodeSlots(*constant, bindings, writtenCount, [&](int32_t index) { return nodes[size_t(index)]; });

    // A node is scaled when a scale binding targets it or its parent is scaled; human bones never are.
    const AnimatorLayerBindingData& layer = constant->m_Layer;
    if (exposed.m_ExposedCount > 0) {
        constant->m_ExposedScaleFlags = NewBlobElements<uint8_t>(allocator, size_t(exposed.m_ExposedCount));
        if (!constant->m_ExposedScaleFlags) {
            DestroyGenericBindingConstant(constant, allocator);
            return nullptr;
        }
        constant->m_ExposedCount = exposed.m_ExposedCount;
        dynamic_array<uint8_t> scaled(layer.m_NodeCount, 0, kMemTempAlloc);
        const Skeleton* skeleton = AvatarSkeleton(avatar);
        for (uint32_t node = 0; node < layer.m_NodeCount; ++node) {
            const int32_t parent = node > 0 ? skeleton->m_Node[node].m_ParentId : -1;
            const bool inherited = parent >= 0 && uint32_t(parent) < node && scaled[size_t(parent)];
            scaled[node] =
                (layer.m_NodeSlots[node].m_ScaleSlot >= 0 || inherited) && !IsHumanBoneNode(avatar, int32_t(node));
        }
        for (int32_t index = 0; index < exposed.m_ExposedCount; ++index) {
            const int32_t node = exposed.m_Exposed[index].nodeIndex;
            constant->m_ExposedScaleFlags[index] =
                node >= 0 && uint32_t(node) < layer.m_NodeCount ? scaled[size_t(node)] : 0;
        }
    }
    AddGenericBindingEvents(*constant);
    if (layer.m_DefaultValues && !avatar.m_AvatarSkeletonPose.IsNull())
        ValuesFromPose(std::min(layer.m_NodeCount, avatar.m_AvatarSkeletonPose->m_Count), *avatar.m_AvatarSkeletonPose,
                       layer.m_NodeSlots, *layer.m_DefaultValues);
    ReadPropertyDefaults(*constant);
    return constant;
}

void DestroyGenericBindingConstant(GenericBindingConstant* constant, BlobAllocator& allocator)
{
    if (!constant)
        return;
    ForEachGenericBindingTarget(
        *constant, [&](Object* object) { RemoveBindingEvent(object, &ForgetGenericBindingTarget, constant); });
    AnimatorLayerBindingData& layer = constant->m_Layer;
    DestroyValueArray(layer.m_DefaultValues, allocator);
    DestroyValueArrayConstant(layer.m_ValueConstant, allocator);
    allocator.Deallocate(layer.m_NodeSlots);
    allocator.Deallocate(layer.m_LayerRootMotionFlags);
    allocator.Deallocate(constant->m_Transforms);
    allocator.Deallocate(constant->m_TransformWrites);
    allocator.Deallocate(constant->m_TransformScaleWrites);
    allocator.Deallocate(constant->m_Floats);
    allocator.Deallocate(constant->m_Objects);
    allocator.Deallocate(constant->m_ExposedScaleFlags);
    allocator.Deallocate(constant);
}

} // namespace animation
