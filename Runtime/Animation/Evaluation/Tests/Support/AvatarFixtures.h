#pragma once

#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Tests/Support/TPoseHuman.h"

#include <cstdint>

// An avatar around the T-pose human: a root above the human's own root (and so above the hips), the human
// skeleton's nodes in their order, then one prop node outside the human hung from the hips. Its poses are the
// human's local default pose, its name IDs are the node IDs plus kAvatarNameOffset, and it has no root-motion
// bone. Everything comes from the given allocator and goes back in the destructor.
namespace avatar_fixture {

constexpr uint32_t kAvatarRootID = 501;
constexpr uint32_t kAvatarPropID = 502;
constexpr uint32_t kAvatarNameOffset = 1000;

class TPoseAvatar
{
public:
    explicit TPoseAvatar(BlobAllocator& allocator, const tpose_fixture::TPoseOptions& options = {})
        : human(allocator, options), m_Allocator(allocator)
    {
        Build();
    }
    ~TPoseAvatar()
    {
        animation::DestroyAvatarConstant(avatar, m_Allocator);
        FreeBlobArray(m_NameIDs, m_Allocator);
        animation::FreeSkeletonPose(pose, m_Allocator);
        animation::FreeSkeletonPose(defaultPose, m_Allocator);
        animation::FreeSkeleton(skeleton, m_Allocator);
    }
    TPoseAvatar(const TPoseAvatar&) = delete;
    TPoseAvatar& operator=(const TPoseAvatar&) = delete;

    // The avatar node of a human node: one past it (the extra root comes first).
    static int32_t AvatarNode(int32_t humanNode) { return humanNode + 1; }
    int32_t PropNode() const { return static_cast<int32_t>(skeleton->m_Count) - 1; }

    tpose_fixture::TPoseHuman human;
    animation::Skeleton* skeleton = nullptr;
    animation::SkeletonPose* pose = nullptr;
    animation::SkeletonPose* defaultPose = nullptr;
    animation::AvatarConstant* avatar = nullptr;

private:
    static void FreeBlobArray(uint32_t* array, BlobAllocator& allocator)
    {
        if (array)
            allocator.Deallocate(array);
    }

    void Build()
    {
        using namespace animation;
        if (!human.Built())
            return;
        const Skeleton& humanSkeleton = *human.skeleton;
        const uint32_t count = humanSkeleton.m_Count + 2;
        skeleton = NewSkeleton(count, 0, m_Allocator);
        if (!skeleton)
            return;
        skeleton->m_ID[0] = kAvatarRootID;
        for (uint32_t node = 0; node < humanSkeleton.m_Count; ++node) {
            const int32_t parent = humanSkeleton.m_Node[node].m_ParentId;
            skeleton->m_Node[node + 1].m_ParentId = parent < 0 ? 0 : AvatarNode(parent);
            skeleton->m_ID[node + 1] = humanSkeleton.m_ID[node];
        }
        skeleton->m_Node[count - 1].m_ParentId = AvatarNode(human.Node(human::kHips));
        skeleton->m_ID[count - 1] = kAvatarPropID;
        pose = NewSkeletonPose(*skeleton, m_Allocator);
        defaultPose = NewSkeletonPose(*skeleton, m_Allocator);
        if (!pose || !defaultPose)
            return;
        for (uint32_t node = 0; node < humanSkeleton.m_Count; ++node) {
            pose->m_X[node + 1] = human.defaultPose->m_X[node];
            defaultPose->m_X[node + 1] = human.defaultPose->m_X[node];
        }
        pose->m_X[count - 1].t = math::float4(0.0f, 0.1f, 0.2f, 0.0f);
        avatar = CreateAvatarConstant(skeleton, pose, defaultPose, human.record, nullptr, -1, xform(), m_Allocator);
        m_NameIDs = NewBlobElements<uint32_t>(m_Allocator, count);
        if (!avatar || !m_NameIDs)
            return;
        for (uint32_t node = 0; node < count; ++node)
            m_NameIDs[node] = skeleton->m_ID[node] + kAvatarNameOffset;
        avatar->m_SkeletonNameIDArray.Set(m_NameIDs);
        avatar->m_SkeletonNameIDCount = count;
    }

    BlobAllocator& m_Allocator;
    uint32_t* m_NameIDs = nullptr;
};

} // namespace avatar_fixture
