#include "Runtime/Animation/Binding/HierarchyBindingWalk.h"

#include "Runtime/Animation/Binding/TransformPathHash.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Objects/HierarchyWalk.h"

namespace animation {
namespace {
int32_t NodeOfPathHash(uint32_t pathHash, bool useSkeleton, const AvatarConstant* avatar)
{
    if (!avatar)
        return -1;
    if (useSkeleton)
        return avatar->m_AvatarSkeleton.IsNull() ? -1 : human::FindNodeByID(*avatar->m_AvatarSkeleton, pathHash);
    if (avatar->m_SkeletonNameIDArray.IsNull())
        return -1;
    for (uint32_t node = 0; node < avatar->m_SkeletonNameIDCount; ++node)
        if (avatar->m_SkeletonNameIDArray[node] == pathHash)
            return int32_t(node);
    return -1;
}
} // namespace

void WalkHierarchy(Transform& root, bool useSkeleton, const AvatarConstant* avatar,
                   dynamic_array<HierarchyBindingEntry>& out)
{
    // The walk hands each transform its parent's value; the path state is a 32-bit register, passed as its bits.
    WalkSubtree(root, static_cast<int>(kEmptyPathHashState), [&](Transform& transform, int parent, int& children) {
        const uint32_t state =
            &transform == &root ? kEmptyPathHashState : AppendPathHash(uint32_t(parent), transform.GetName());
        const uint32_t pathHash = PathHashOfState(state);
        out.push_back(HierarchyBindingEntry{pathHash, &transform, NodeOfPathHash(pathHash, useSkeleton, avatar)});
        children = static_cast<int>(state);
        return true;
    });
}

const HierarchyBindingEntry* FindEntryByPathHash(const dynamic_array<HierarchyBindingEntry>& entries, uint32_t path)
{
    for (const HierarchyBindingEntry& entry : entries)
        if (entry.pathHash == path)
            return &entry;
    return nullptr;
}

uint32_t AvatarNodeCount(const AvatarConstant* avatar)
{
    return avatar && !avatar->m_AvatarSkeleton.IsNull() ? avatar->m_AvatarSkeleton->m_Count : 0;
}

bool IsHumanBoneNode(const AvatarConstant& avatar, int32_t node)
{
    if (!AvatarHasHuman(avatar) || node < 0 || uint32_t(node) >= avatar.m_HumanSkeletonReverseIndexCount ||
        avatar.m_HumanSkeletonReverseIndexArray.IsNull())
        return false;
    return avatar.m_HumanSkeletonReverseIndexArray[size_t(node)] != -1;
}

void AddBindingEvent(Object* object, ObjectEventCallback callback, void* constant)
{
    if (object && !object->HasEvent(callback, constant))
        object->AddEvent(callback, constant);
}

void RemoveBindingEvent(Object* object, ObjectEventCallback callback, void* constant)
{
    if (object)
        object->RemoveEvent(callback, constant);
}

} // namespace animation
