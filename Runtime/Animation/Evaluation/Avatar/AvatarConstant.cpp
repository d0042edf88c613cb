#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"

#include "Runtime/Animation/Evaluation/Blob/RefuseField.h"
#include "Runtime/Animation/Evaluation/Controller/OffsetArray.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

namespace animation {

namespace {

uint32_t AvatarNodeCount(const OffsetPtr<Skeleton>& skeleton)
{
    return skeleton.IsNull() ? 0 : skeleton->m_Count;
}

// A zero-filled index array of count entries; false when the allocator refuses (the field stays empty).
bool NewAvatarIndexArray(OffsetPtr<int32_t>& array, uint32_t& count, uint32_t entries, BlobAllocator& allocator)
{
    array.Reset();
    count = 0;
    if (entries == 0)
        return true;
    int32_t* elements = NewBlobElements<int32_t>(allocator, entries);
    if (!elements)
        return false;
    array.Set(elements);
    count = entries;
    return true;
}

// For each source node, the first target node with the same ID (-1 when none).
bool BuildAvatarIndexMap(OffsetPtr<int32_t>& array, uint32_t& count, const Skeleton& source, const Skeleton* target,
                         BlobAllocator& allocator)
{
    if (!NewAvatarIndexArray(array, count, source.m_Count, allocator))
        return false;
    if (target)
        human::NodesFromIDs(array.Get(), source.m_ID.Get(), count, *target);
    else
        for (uint32_t node = 0; node < count; ++node)
            array[node] = -1;
    return true;
}

// The reverse human map from the forward one: -1, then entry k = i for each human node i mapped to k (later wins).
bool BuildAvatarReverseMap(AvatarConstant& avatar, BlobAllocator& allocator)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (!NewAvatarIndexArray(avatar.m_HumanSkeletonReverseIndexArray, avatar.m_HumanSkeletonReverseIndexCount,
                             AvatarNodeCount(avatar.m_AvatarSkeleton), allocator))
        return false;
    if (skeleton && skeleton->m_Count > 0)
        human::InvertIndexArray(avatar.m_HumanSkeletonReverseIndexArray.Get(), avatar.m_HumanSkeletonIndexArray.Get(),
                                avatar.m_HumanSkeletonIndexArray.IsNull() ? 0 : avatar.m_HumanSkeletonIndexCount,
                                *skeleton);
    return true;
}

// A pose for a skeleton of count nodes: one transform per node; null only when the skeleton is empty.
bool PoseFitsSkeleton(const OffsetPtr<SkeletonPose>& pose, uint32_t count)
{
    if (pose.IsNull())
        return count == 0;
    return pose->m_Count == count && (count == 0 || !pose->m_X.IsNull());
}

// length entries when the array is there, each -1 or below limit.
bool IndexArrayFits(const OffsetPtr<int32_t>& array, uint32_t arrayCount, uint32_t length, uint32_t limit)
{
    const uint32_t stored = array.IsNull() ? 0 : arrayCount;
    if (stored != length)
        return false;
    for (uint32_t entry = 0; entry < stored; ++entry)
        if (array[entry] < -1 || (array[entry] >= 0 && static_cast<uint32_t>(array[entry]) >= limit))
            return false;
    return true;
}

bool SkeletonMayBeWalked(const OffsetPtr<Skeleton>& skeleton)
{
    return skeleton.IsNull() || ValidateSkeleton(*skeleton);
}

// The avatar nodes the human hangs from: its root's node and that node's parents short of node 0, whose transform
// the avatar's own replaces. Writing the human back divides by their reference scales.
bool HumanRootChainScaled(const AvatarConstant& avatar)
{
    if (avatar.m_HumanSkeletonIndexCount == 0 || avatar.m_HumanSkeletonIndexArray.IsNull())
        return true;
    const Skeleton& skeleton = *avatar.m_AvatarSkeleton;
    const SkeletonPose& pose = *avatar.m_AvatarSkeletonPose;
    for (int32_t node = avatar.m_HumanSkeletonIndexArray[0]; node > 0; node = skeleton.m_Node[node].m_ParentId)
        if (HasZeroScale(pose.m_X[node]))
            return false;
    return true;
}

} // namespace

bool AvatarHasHuman(const AvatarConstant& avatar)
{
    return !avatar.m_Human.IsNull() && !avatar.m_Human->m_Skeleton.IsNull() && avatar.m_Human->m_Skeleton->m_Count > 0;
}

AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                     human::Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const xform& rootMotionBoneX, BlobAllocator& allocator)
{
    AvatarConstant* avatar = NewBlobElements<AvatarConstant>(allocator, 1);
    if (!avatar)
        return nullptr;
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_AvatarSkeletonPose.Set(skeletonPose);
    avatar->m_DefaultPose.Set(defaultPose);
    avatar->m_Human.Set(human);
    avatar->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    avatar->m_RootMotionBoneIndex = rootMotionBoneIndex;
    avatar->m_RootMotionBoneX = rootMotionBoneX;

    bool complete = true;
    if (human) {
        if (!human->m_Skeleton.IsNull())
            complete = BuildAvatarIndexMap(avatar->m_HumanSkeletonIndexArray, avatar->m_HumanSkeletonIndexCount,
                                           *human->m_Skeleton, skeleton, allocator);
        complete = complete && BuildAvatarReverseMap(*avatar, allocator);
    } else if (rootMotionBoneIndex != -1 && rootMotionSkeleton) {
        complete = BuildAvatarIndexMap(avatar->m_RootMotionSkeletonIndexArray, avatar->m_RootMotionSkeletonIndexCount,
                                       *rootMotionSkeleton, skeleton, allocator);
    }
    if (!complete) {
        DestroyAvatarConstant(avatar, allocator);
        return nullptr;
    }
    return avatar;
}

void DestroyAvatarConstant(AvatarConstant* avatar, BlobAllocator& allocator)
{
    FreeBlobRecord(avatar, allocator, &AvatarConstant::m_HumanSkeletonIndexArray,
                   &AvatarConstant::m_HumanSkeletonReverseIndexArray, &AvatarConstant::m_RootMotionSkeletonIndexArray);
}

bool ValidateAvatarConstant(const AvatarConstant& avatar, const char** failedField)
{
    if (!SkeletonMayBeWalked(avatar.m_AvatarSkeleton))
        return RefuseField(failedField, "m_AvatarSkeleton");
    if (!SkeletonMayBeWalked(avatar.m_RootMotionSkeleton))
        return RefuseField(failedField, "m_RootMotionSkeleton");
    if (!avatar.m_Human.IsNull() &&
        !human::ValidateHuman(*avatar.m_Human, failedField, human::HumanFieldNames::kInAvatar))
        return false;

    const uint32_t nodes = AvatarNodeCount(avatar.m_AvatarSkeleton);
    if (!PoseFitsSkeleton(avatar.m_AvatarSkeletonPose, nodes))
        return RefuseField(failedField, "m_AvatarSkeletonPose");
    if (!PoseFitsSkeleton(avatar.m_DefaultPose, nodes))
        return RefuseField(failedField, "m_DefaultPose");
    if ((avatar.m_SkeletonNameIDArray.IsNull() ? 0 : avatar.m_SkeletonNameIDCount) != nodes)
        return RefuseField(failedField, "m_SkeletonNameIDArray");

    const uint32_t humanNodes = AvatarHasHuman(avatar) ? avatar.m_Human->m_Skeleton->m_Count : 0;
    if (!IndexArrayFits(avatar.m_HumanSkeletonIndexArray, avatar.m_HumanSkeletonIndexCount, humanNodes, nodes))
        return RefuseField(failedField, "m_HumanSkeletonIndexArray");
    if (!HumanRootChainScaled(avatar))
        return RefuseField(failedField, "m_AvatarSkeletonPose");
    // A generic avatar may leave the reverse map out.
    const bool reverseStored = !avatar.m_HumanSkeletonReverseIndexArray.IsNull();
    if (!IndexArrayFits(avatar.m_HumanSkeletonReverseIndexArray, avatar.m_HumanSkeletonReverseIndexCount,
                        humanNodes == 0 && !reverseStored ? 0 : nodes, humanNodes))
        return RefuseField(failedField, "m_HumanSkeletonReverseIndexArray");

    if (avatar.m_RootMotionBoneIndex < -1 || avatar.m_RootMotionBoneIndex >= static_cast<int64_t>(nodes))
        return RefuseField(failedField, "m_RootMotionBoneIndex");
    const uint32_t rootNodes = AvatarNodeCount(avatar.m_RootMotionSkeleton);
    // Created avatars leave the root-motion pose null; a stored one holds a transform per node.
    if (!avatar.m_RootMotionSkeletonPose.IsNull() && !PoseFitsSkeleton(avatar.m_RootMotionSkeletonPose, rootNodes))
        return RefuseField(failedField, "m_RootMotionSkeletonPose");
    if (!IndexArrayFits(avatar.m_RootMotionSkeletonIndexArray, avatar.m_RootMotionSkeletonIndexCount, rootNodes, nodes))
        return RefuseField(failedField, "m_RootMotionSkeletonIndexArray");
    return true;
}

bool RepairAvatarHumanSkeletonIndex(AvatarConstant& avatar, BlobAllocator& allocator)
{
    if (!AvatarHasHuman(avatar) || !ValidateSkeleton(*avatar.m_Human->m_Skeleton) ||
        !SkeletonMayBeWalked(avatar.m_AvatarSkeleton))
        return true;
    const Skeleton& humanSkeleton = *avatar.m_Human->m_Skeleton;
    const uint32_t stored = avatar.m_HumanSkeletonIndexArray.IsNull() ? 0 : avatar.m_HumanSkeletonIndexCount;
    if (stored == humanSkeleton.m_Count)
        return true;
    return BuildAvatarIndexMap(avatar.m_HumanSkeletonIndexArray, avatar.m_HumanSkeletonIndexCount, humanSkeleton,
                               avatar.m_AvatarSkeleton.Get(), allocator);
}

void UpgradeAvatarConstantFromVersion1(AvatarConstant& avatar, BlobAllocator& allocator)
{
    // Copy only a skeleton that can be walked; a broken one stays for ValidateAvatarConstant to refuse.
    if (avatar.m_RootMotionBoneIndex == -1 || avatar.m_AvatarSkeleton.IsNull() ||
        !ValidateSkeleton(*avatar.m_AvatarSkeleton))
        return;
    const Skeleton& source = *avatar.m_AvatarSkeleton;
    Skeleton* skeleton = NewSkeleton(source.m_Count, source.m_AxesCount, allocator);
    SkeletonPose* pose = skeleton ? NewSkeletonPose(*skeleton, allocator) : nullptr;
    const uint32_t indexCount = source.m_Count;
    int32_t* indices = indexCount > 0 ? NewBlobElements<int32_t>(allocator, indexCount) : nullptr;
    if (!pose || (indexCount > 0 && !indices)) {
        FreeSkeletonPose(pose, allocator);
        FreeSkeleton(skeleton, allocator);
        return;
    }
    human::CopySkeleton(source, *skeleton);
    if (!avatar.m_AvatarSkeletonPose.IsNull() && !avatar.m_AvatarSkeletonPose->m_X.IsNull())
        human::CopyPose(*avatar.m_AvatarSkeletonPose, *pose);
    for (uint32_t node = 0; node < indexCount; ++node)
        indices[node] = static_cast<int32_t>(node);
    avatar.m_RootMotionSkeleton.Set(skeleton);
    avatar.m_RootMotionSkeletonPose.Set(pose);
    avatar.m_RootMotionSkeletonIndexArray.Set(indices);
    avatar.m_RootMotionSkeletonIndexCount = indexCount;
}

void UpgradeAvatarConstantFromVersion2(AvatarConstant& avatar, BlobAllocator& allocator)
{
    if (AvatarHasHuman(avatar))
        BuildAvatarReverseMap(avatar, allocator);
}

void RegisterAvatarRenamedFields()
{
    RegisterRenamedField("AvatarConstant", "m_AvatarSkeleton", "m_Skeleton");
    RegisterRenamedField("AvatarConstant", "m_AvatarSkeletonPose", "m_SkeletonPose");
}

namespace {
void RegisterAvatarRenamedFieldsAtStartup(void*)
{
    RegisterAvatarRenamedFields();
}

StartupRegistrar g_AvatarRenamedFieldsRegistrar(RegisterAvatarRenamedFieldsAtStartup, nullptr);
} // namespace

} // namespace animation
