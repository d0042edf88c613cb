#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"
#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"

#include <cstddef>
#include <cstdint>

namespace animation {

// The evaluation-side avatar: its whole skeleton with the reference and default poses, one name ID per node, the
// optional human with the index maps between the human skeleton and the avatar skeleton, and the optional
// root-motion bone with its own skeleton. Read a stored one only after ValidateAvatarConstant.
struct AvatarConstant
{
    static const char* GetTypeString() { return "AvatarConstant"; }
    static constexpr int kLayoutVersion = 3;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose; // local transforms
    OffsetPtr<SkeletonPose> m_DefaultPose;        // local transforms
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<human::Human> m_Human; // present when it has a skeleton with at least one node
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray; // avatar node of each human node, -1 when none
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray; // human node of each avatar node, -1 when none
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray; // avatar node of each root-motion node, -1 when none
};

static_assert(sizeof(AvatarConstant) == 112 && alignof(AvatarConstant) == 16,
              "stored blobs keep the AvatarConstant layout");
static_assert(offsetof(AvatarConstant, m_AvatarSkeletonPose) == 4 && offsetof(AvatarConstant, m_DefaultPose) == 8 &&
                  offsetof(AvatarConstant, m_SkeletonNameIDCount) == 12 &&
                  offsetof(AvatarConstant, m_SkeletonNameIDArray) == 16 && offsetof(AvatarConstant, m_Human) == 20 &&
                  offsetof(AvatarConstant, m_HumanSkeletonIndexCount) == 24 &&
                  offsetof(AvatarConstant, m_HumanSkeletonIndexArray) == 28 &&
                  offsetof(AvatarConstant, m_HumanSkeletonReverseIndexCount) == 32 &&
                  offsetof(AvatarConstant, m_HumanSkeletonReverseIndexArray) == 36,
              "stored blobs keep the AvatarConstant layout");
static_assert(offsetof(AvatarConstant, m_RootMotionBoneIndex) == 40 &&
                  offsetof(AvatarConstant, m_RootMotionBoneX) == 48 &&
                  offsetof(AvatarConstant, m_RootMotionSkeleton) == 96 &&
                  offsetof(AvatarConstant, m_RootMotionSkeletonPose) == 100 &&
                  offsetof(AvatarConstant, m_RootMotionSkeletonIndexCount) == 104 &&
                  offsetof(AvatarConstant, m_RootMotionSkeletonIndexArray) == 108,
              "stored blobs keep the AvatarConstant layout");

// Whether the avatar's human counts: not null and with at least one node.
bool AvatarHasHuman(const AvatarConstant& avatar);

// A new constant pointing at the given records (null stays null; they stay their creator's). With a human, the
// forward and reverse human index maps are built; otherwise, with a root-motion bone, the root-motion index map.
// Null when the allocator refuses.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                     human::Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const xform& rootMotionBoneX, BlobAllocator& allocator);
// Gives back the three index arrays and the record; null is ignored.
void DestroyAvatarConstant(AvatarConstant* avatar, BlobAllocator& allocator);

// Whether an avatar read from stored data can be walked: every skeleton passes ValidateSkeleton, the human passes
// ValidateHuman, each pose holds one transform per node of its skeleton, each index array has its skeleton's
// length and holds -1 or nodes of the target skeleton, the name IDs number the nodes, the nodes the human hangs
// from have no reference scale of 0, and the root-motion bone is -1 or a node. failedField (when given) names the
// field at fault; a field of the human as "m_Human.<field>".
bool ValidateAvatarConstant(const AvatarConstant& avatar, const char** failedField = nullptr);

// Refills m_HumanSkeletonIndexArray from the allocator when its count is not the human skeleton's node count (a
// blob stored without it): per human node, the avatar node with the same ID, -1 when none. Nothing happens without
// a human, or when either skeleton cannot be walked (ValidateAvatarConstant refuses those). False only when the
// allocator refuses; the array is then empty (and the check refuses the avatar).
bool RepairAvatarHumanSkeletonIndex(AvatarConstant& avatar, BlobAllocator& allocator);

// Older stored layouts, applied by readers after every field is read; the new records come from the allocator.
// Version 1 kept no root-motion skeleton: the whole avatar skeleton serves. Version 2 kept no reverse human map.
void UpgradeAvatarConstantFromVersion1(AvatarConstant& avatar, BlobAllocator& allocator);
void UpgradeAvatarConstantFromVersion2(AvatarConstant& avatar, BlobAllocator& allocator);

// Registers the old stored names of the avatar's fields; run by the area's start-up entry.
void RegisterAvatarRenamedFields();

// The stored form keeps no counts; null single targets get default records before they are read or written (an
// absent human becomes a default one with an empty skeleton, still absent).
template <typename TransferFunction> void AvatarConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kLayoutVersion);
    human::TransferDefaultedTarget(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
    human::TransferDefaultedTarget(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    human::TransferDefaultedTarget(transfer, m_DefaultPose, "m_DefaultPose");
    TransferBlobCount(transfer, m_SkeletonNameIDCount, "m_SkeletonNameIDCount");
    TransferBlobArray(transfer, m_SkeletonNameIDArray, m_SkeletonNameIDCount, "m_SkeletonNameIDArray");
    human::TransferDefaultedTarget(transfer, m_Human, "m_Human");
    TransferBlobCount(transfer, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexCount");
    TransferBlobArray(transfer, m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexArray");
    TransferBlobCount(transfer, m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexCount");
    TransferBlobArray(transfer, m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount,
                      "m_HumanSkeletonReverseIndexArray");
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    human::TransferDefaultedTarget(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
    human::TransferDefaultedTarget(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferBlobCount(transfer, m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexCount");
    TransferBlobArray(transfer, m_RootMotionSkeletonIndexArray, m_RootMotionSkeletonIndexCount,
                      "m_RootMotionSkeletonIndexArray");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading) {
        if (BlobAllocator* allocator = BlobAllocatorOf(transfer)) {
            if (transfer.IsStoredVersionAtMost(1))
                UpgradeAvatarConstantFromVersion1(*this, *allocator);
            if (transfer.IsStoredVersionAtMost(2))
                UpgradeAvatarConstantFromVersion2(*this, *allocator);
        }
    }
}

} // namespace animation
