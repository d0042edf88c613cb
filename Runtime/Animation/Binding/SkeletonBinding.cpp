#include "Runtime/Animation/Binding/SkeletonBinding.h"

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace animation {
namespace {
SkinnedRootBoneHashQuery g_SkinnedRootBoneHashQuery = nullptr;

// A destroyed transform leaves its node and exposed entries; their indices stay.
void ForgetSkeletonBindingTarget(void* userData, Object* object, ObjectEventKind kind)
{
    if (kind != kObjectLeavesRegistry)
        return;
    SkeletonBinding& binding = *static_cast<SkeletonBinding*>(userData);
    for (int32_t node = 0; node < binding.m_NodeCount; ++node)
        if (binding.m_NodeTransforms[node] == object)
            binding.m_NodeTransforms[node] = nullptr;
    for (int32_t index = 0; index < binding.m_ExposedCount; ++index)
        if (binding.m_Exposed[index].transform == object)
            binding.m_Exposed[index].transform = nullptr;
}

void AddSkeletonBindingEvents(SkeletonBinding& binding)
{
    for (int32_t node = 0; node < binding.m_NodeCount; ++node)
        AddBindingEvent(binding.m_NodeTransforms[node], &ForgetSkeletonBindingTarget, &binding);
    for (int32_t index = 0; index < binding.m_ExposedCount; ++index)
        AddBindingEvent(binding.m_Exposed[index].transform, &ForgetSkeletonBindingTarget, &binding);
}

SkeletonBinding* NewSkeletonBindingRecord(Transform& root, BlobAllocator& allocator)
{
    SkeletonBinding* binding = NewBlobElements<SkeletonBinding>(allocator, 1);
    if (binding)
        if (GameObject* gameObject = root.GetGameObjectPtr())
            binding->m_RootObject = gameObject->GetInstanceID();
    return binding;
}

// Marks the nodes a humanoid avatar drives: every human node's avatar node, and the chain from the human root's
// avatar node up to the skeleton root. Indices outside the skeleton are passed over.
void MarkHumanNodes(const AvatarConstant& avatar, const Skeleton& skeleton, dynamic_array<uint8_t>& marks)
{
    const int32_t count = int32_t(skeleton.m_Count);
    if (avatar.m_HumanSkeletonIndexCount == 0 || avatar.m_HumanSkeletonIndexArray.IsNull())
        return;
    int32_t node = avatar.m_HumanSkeletonIndexArray[0];
    // At most count steps, whatever the parent links say.
    for (int32_t steps = 0; node >= 0 && node < count && steps < count; ++steps) {
        marks[size_t(node)] = 1;
        node = skeleton.m_Node[size_t(node)].m_ParentId;
    }
    for (uint32_t human = 0; human < avatar.m_HumanSkeletonIndexCount; ++human) {
        const int32_t mapped = avatar.m_HumanSkeletonIndexArray[human];
        if (mapped >= 0 && mapped < count)
            marks[size_t(mapped)] = 1;
    }
}
} // namespace

void SetSkinnedRootBoneHashQuery(SkinnedRootBoneHashQuery query)
{
    g_SkinnedRootBoneHashQuery = query;
}

SkeletonBinding* CreateSkeletonBinding(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator)
{
    SkeletonBinding* binding = NewSkeletonBindingRecord(root, allocator);
    if (!binding)
        return nullptr;
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.IsNull() ? nullptr : avatar.m_AvatarSkeleton.Get();
    const uint32_t count = skeleton ? skeleton->m_Count : 0;
    if (count > 0) {
        binding->m_NodeTransforms = NewBlobElements<Transform*>(allocator, count);
        binding->m_DefaultPose = NewSkeletonPose(*skeleton, allocator);
        if (!binding->m_NodeTransforms || !binding->m_DefaultPose) {
            DestroySkeletonBinding(binding, allocator);
            return nullptr;
        }
        binding->m_NodeCount = int32_t(count);
    }
    if (count > 0 && AvatarHasHuman(avatar)) {
        dynamic_array<HierarchyBindingEntry> entries(kMemTempAlloc);
        WalkHierarchy(root, true, &avatar, entries);
        dynamic_array<uint8_t> marks(count, 0, kMemTempAlloc);
        MarkHumanNodes(avatar, *skeleton, marks);
        // A later entry for the same node replaces an earlier one.
        for (const HierarchyBindingEntry& entry : entries)
            if (entry.nodeIndex >= 0 && uint32_t(entry.nodeIndex) < count && marks[size_t(entry.nodeIndex)]) {
                binding->m_NodeTransforms[entry.nodeIndex] = entry.transform;
                binding->m_ChangeBits = kPositionChanged | kRotationChanged;
            }
    }
    if (binding->m_DefaultPose)
        ReadSkeletonPoseFromTransforms(*binding, *binding->m_DefaultPose);
    AddSkeletonBindingEvents(*binding);
    return binding;
}

SkeletonBinding* CreateExposedTransformBinding(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator)
{
    SkeletonBinding* binding = NewSkeletonBindingRecord(root, allocator);
    if (!binding)
        return nullptr;
    dynamic_array<HierarchyBindingEntry> entries(kMemTempAlloc);
    WalkHierarchy(root, false, &avatar, entries);
    dynamic_array<ExposedTransform> kept(kMemTempAlloc);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.IsNull() ? nullptr : avatar.m_AvatarSkeleton.Get();
    for (const HierarchyBindingEntry& entry : entries) {
        if (entry.transform->GetParent() != &root)
            continue;
        ExposedTransform exposed{entry.transform, entry.nodeIndex, entry.nodeIndex};
        uint32_t rootBoneHash = 0;
        GameObject* gameObject = entry.transform->GetGameObjectPtr();
        if (g_SkinnedRootBoneHashQuery && gameObject && skeleton &&
            g_SkinnedRootBoneHashQuery(*gameObject, rootBoneHash))
            exposed.skinnedRootNodeIndex = human::FindNodeByID(*skeleton, rootBoneHash);
        if (exposed.skinnedRootNodeIndex != -1)
            kept.push_back(exposed);
    }
    if (!kept.empty()) {
        binding->m_Exposed = NewBlobElements<ExposedTransform>(allocator, kept.size());
        if (!binding->m_Exposed) {
            DestroySkeletonBinding(binding, allocator);
            return nullptr;
        }
        for (size_t index = 0; index < kept.size(); ++index)
            binding->m_Exposed[index] = kept[index];
        binding->m_ExposedCount = int32_t(kept.size());
    }
    AddSkeletonBindingEvents(*binding);
    return binding;
}

void DestroySkeletonBinding(SkeletonBinding* binding, BlobAllocator& allocator)
{
    if (!binding)
        return;
    for (int32_t node = 0; node < binding->m_NodeCount; ++node)
        RemoveBindingEvent(binding->m_NodeTransforms[node], &ForgetSkeletonBindingTarget, binding);
    for (int32_t index = 0; index < binding->m_ExposedCount; ++index)
        RemoveBindingEvent(binding->m_Exposed[index].transform, &ForgetSkeletonBindingTarget, binding);
    allocator.Deallocate(binding->m_NodeTransforms);
    allocator.Deallocate(binding->m_Exposed);
    if (binding->m_DefaultPose)
        FreeSkeletonPose(binding->m_DefaultPose, allocator);
    allocator.Deallocate(binding);
}

void ReadSkeletonPoseFromTransforms(const SkeletonBinding& binding, SkeletonPose& pose)
{
    const uint32_t count = std::min(uint32_t(binding.m_NodeCount), pose.m_Count);
    for (uint32_t node = 0; node < count; ++node)
        if (const Transform* transform = binding.m_NodeTransforms[node]) {
            const Vector3f& position = transform->GetLocalPosition();
            const Quaternionf& rotation = transform->GetLocalRotation();
            pose.m_X[node].t = math::float4(position.x, position.y, position.z, 0.0f);
            pose.m_X[node].q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
        }
}

void WriteSkeletonPoseToTransforms(const SkeletonBinding& binding, const SkeletonPose& pose, bool skipRoot)
{
    const uint32_t count = std::min(uint32_t(binding.m_NodeCount), pose.m_Count);
    for (uint32_t node = skipRoot ? 1 : 0; node < count; ++node)
        if (Transform* transform = binding.m_NodeTransforms[node]) {
            const xform& x = pose.m_X[node];
            const math::float4 q = math::normalize(x.q);
            transform->SetLocalPositionWithoutNotification(Vector3f(x.t.x(), x.t.y(), x.t.z()));
            transform->SetLocalRotationWithoutNotification(Quaternionf(q.x(), q.y(), q.z(), q.w()));
        }
}

} // namespace animation
