// An avatar comes from game data: read the bytes as a whole Avatar in both byte orders and through its layout with
// the blob stamped with every stored version, then ask every query. An accepted blob must pass the load check
// again after its consistency step, be walkable as far as its counts say, copy into a blob of its own, and read
// back from what this player writes.
#include "FuzzSupport.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
using namespace animation;

int64_t g_Sink = 0;

void WalkSkeleton(const Skeleton* skeleton)
{
    if (!skeleton)
        return;
    for (uint32_t node = 0; node < skeleton->m_Count; ++node)
        g_Sink += skeleton->m_Node[node].m_ParentId + skeleton->m_Node[node].m_AxesId + int64_t(skeleton->m_ID[node]);
    for (uint32_t axes = 0; axes < skeleton->m_AxesCount; ++axes)
        g_Sink += std::bit_cast<uint32_t>(skeleton->m_AxesArray[axes].m_Length);
}

void WalkPose(const SkeletonPose* pose)
{
    if (!pose)
        return;
    for (uint32_t node = 0; node < pose->m_Count; ++node)
        g_Sink += std::bit_cast<uint32_t>(pose->m_X[node].t.x()) + std::bit_cast<uint32_t>(pose->m_X[node].s.w());
}

template <typename T> void WalkArray(const OffsetPtr<T>& array, uint32_t count)
{
    if (array.IsNull())
        return;
    for (uint32_t index = 0; index < count; ++index)
        g_Sink += int64_t(array[index]);
}

void WalkConstant(const AvatarConstant& constant)
{
    WalkSkeleton(constant.m_AvatarSkeleton.Get());
    WalkPose(constant.m_AvatarSkeletonPose.Get());
    WalkPose(constant.m_DefaultPose.Get());
    WalkArray(constant.m_SkeletonNameIDArray, constant.m_SkeletonNameIDCount);
    WalkArray(constant.m_HumanSkeletonIndexArray, constant.m_HumanSkeletonIndexCount);
    WalkArray(constant.m_HumanSkeletonReverseIndexArray, constant.m_HumanSkeletonReverseIndexCount);
    WalkSkeleton(constant.m_RootMotionSkeleton.Get());
    WalkPose(constant.m_RootMotionSkeletonPose.Get());
    WalkArray(constant.m_RootMotionSkeletonIndexArray, constant.m_RootMotionSkeletonIndexCount);
    if (const human::Human* record = constant.m_Human.Get()) {
        WalkSkeleton(record->m_Skeleton.Get());
        WalkPose(record->m_SkeletonPose.Get());
    }
}

void AskEveryQuery(Avatar& avatar)
{
    g_Sink += avatar.IsValid() + avatar.IsHuman() + avatar.HasRootMotion();
    g_Sink += std::bit_cast<uint32_t>(avatar.GetHumanScale()) +
              std::bit_cast<uint32_t>(avatar.GetFeetBottomHeight(true)) +
              std::bit_cast<uint32_t>(avatar.GetFeetBottomHeight(false));
    for (int32_t bone = -2; bone <= kHumanBoneNameCount; ++bone)
        g_Sink += avatar.GetHumanBoneSkeletonIndex(bone) + avatar.HasCollider(bone);
    for (const auto& [hash, path] : avatar.GetPathTable().entries)
        g_Sink += int64_t(hash) + int64_t(path.size());
}

void ExerciseLoadedAvatar(Avatar& avatar)
{
    avatar.CheckConsistency();
    AskEveryQuery(avatar);
    const AvatarConstant* constant = avatar.GetConstant();
    if (!constant)
        return;
    if (!ValidateAvatarConstant(*constant))
        __builtin_trap();
    WalkConstant(*constant);

    // A copy through the blob image is the same avatar.
    Avatar* copy =
        static_cast<Avatar*>(ProduceObject(Avatar::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!copy)
        return;
    if (!copy->AssignConstant(*constant, avatar.GetPathTable()) || !ValidateAvatarConstant(*copy->GetConstant()) ||
        copy->IsHuman() != avatar.IsHuman() || copy->HasRootMotion() != avatar.HasRootMotion())
        __builtin_trap();
    // What this player writes it reads back, as valid.
    dynamic_array<uint8_t> written(kMemTempAlloc);
    if (!WriteObjectToBuffer(avatar, written))
        __builtin_trap();
    if (!ReadObjectFromBuffer(*copy, written) || !copy->IsValid() ||
        copy->GetPathTable().entries.size() != avatar.GetPathTable().entries.size())
        __builtin_trap();
    DeleteObject(copy);
    volatile int64_t keep = g_Sink;
    (void)keep;
}

// The avatar's own layout with its blob's node stamped with a stored version, so older blobs' upgrades run.
void ReadThroughEveryBlobVersion(Avatar& avatar, const dynamic_array<uint8_t>& buffer)
{
    TypeTree tree;
    GenerateTypeTree(avatar, tree);
    TypeTreeIterator blob = TypeTreeIterator(&tree, 0).FindChildByPath("m_Avatar");
    if (blob.IsNull())
        __builtin_trap();
    for (int16_t version = 1; version <= AvatarConstant::kLayoutVersion; ++version) {
        tree.Nodes()[blob.Index()].m_Version = version;
        ReadObjectWithTypeTree(avatar, tree, buffer);
        ExerciseLoadedAvatar(avatar);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(&RegisterAnimationClasses);
    ReadObjectInBothByteOrders<Avatar>(Avatar::kClassID, data, size, &ExerciseLoadedAvatar,
                                       &ReadThroughEveryBlobVersion);
    return 0;
}
