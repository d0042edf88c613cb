#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Human/HumanTables.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"
#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"

#include <cstddef>
#include <cstdint>

// The humanoid description of an avatar: which nodes of its skeleton are the body bones and hand phalanges, their
// masses, the twist and stretch settings of retargeting and IK, attachment handles and bone colliders. All four
// records are blobs; indices are in the order of the human tables.
namespace human {

// The 15 phalanges of one hand as node indices of the human's skeleton, -1 where absent.
struct Hand
{
    static const char* GetTypeString() { return "Hand"; }
    Hand();
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_HandBoneIndex, "m_HandBoneIndex");
    }

    StaticArray<int32_t, kHandPhalangeCount> m_HandBoneIndex;
};

// An attachment point, relative to the body bone it hangs from.
struct Handle
{
    static const char* GetTypeString() { return "Handle"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(m_ID, "m_ID");
    }

    animation::xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;
};

// The shape attached to a body bone; a record of the human, not a physics component.
struct Collider
{
    static const char* GetTypeString() { return "Collider"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_XMotionType, "m_XMotionType");
        transfer.Transfer(m_YMotionType, "m_YMotionType");
        transfer.Transfer(m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }

    animation::xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;
};

// A new human maps nothing (every index -1), weighs its bones by the default masses divided by their total, and has
// twists 0.5, stretches 0.05 and scale 1. Read a stored one only after ValidateHuman.
struct Human
{
    static const char* GetTypeString() { return "Human"; }
    Human();
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    animation::xform m_RootX;
    OffsetPtr<animation::Skeleton> m_Skeleton;
    OffsetPtr<animation::SkeletonPose> m_SkeletonPose; // the reference pose of m_Skeleton
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<Collider> m_ColliderArray;
    StaticArray<int32_t, kBoneCount> m_HumanBoneIndex; // node of each body bone in m_Skeleton
    StaticArray<float, kBoneCount> m_HumanBoneMass;
    StaticArray<int32_t, kBoneCount> m_ColliderIndex; // entry of m_ColliderArray for each body bone
    float m_Scale = 1.0f;                             // multiplies root-motion translation
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;
};

static_assert(sizeof(Hand) == 60 && alignof(Hand) == 4, "stored blobs keep the Hand layout");
static_assert(sizeof(Handle) == 64 && alignof(Handle) == 16, "stored blobs keep the Handle layout");
static_assert(offsetof(Handle, m_ParentHumanIndex) == 48 && offsetof(Handle, m_ID) == 52,
              "stored blobs keep the Handle layout");
static_assert(sizeof(Collider) == 80 && alignof(Collider) == 16, "stored blobs keep the Collider layout");
static_assert(offsetof(Collider, m_Type) == 48 && offsetof(Collider, m_ZMotionType) == 60 &&
                  offsetof(Collider, m_MinLimitX) == 64 && offsetof(Collider, m_MaxLimitZ) == 76,
              "stored blobs keep the Collider layout");
static_assert(sizeof(Human) == 416 && alignof(Human) == 16, "stored blobs keep the Human layout");
static_assert(offsetof(Human, m_Skeleton) == 48 && offsetof(Human, m_SkeletonPose) == 52 &&
                  offsetof(Human, m_LeftHand) == 56 && offsetof(Human, m_RightHand) == 60 &&
                  offsetof(Human, m_HandlesCount) == 64 && offsetof(Human, m_Handles) == 68 &&
                  offsetof(Human, m_ColliderCount) == 72 && offsetof(Human, m_ColliderArray) == 76,
              "stored blobs keep the Human layout");
static_assert(offsetof(Human, m_HumanBoneIndex) == 80 && offsetof(Human, m_HumanBoneMass) == 176 &&
                  offsetof(Human, m_ColliderIndex) == 272 && offsetof(Human, m_Scale) == 368 &&
                  offsetof(Human, m_FeetSpacing) == 396 && offsetof(Human, m_HasLeftHand) == 400 &&
                  offsetof(Human, m_HasRightHand) == 401 && offsetof(Human, m_HasTDoF) == 402,
              "stored blobs keep the Human layout");

// A single target a reader fills: given its defaults first when null, so data that lacks the field (an older type
// tree) still leaves a default record behind. Writers get theirs from the OffsetPtr transfer itself.
template <typename TransferFunction, typename T>
void TransferDefaultedTarget(TransferFunction& transfer, OffsetPtr<T>& target, const char* name)
{
    if constexpr (TransferFunction::kIsReading) {
        if (BlobAllocator* allocator = BlobAllocatorOf(transfer); allocator && target.IsNull())
            target.Set(NewBlobElements<T>(*allocator, 1));
    }
    transfer.Transfer(target, name);
}

// The stored form keeps no counts: the handle and collider counts take the stored lengths of their arrays. Null
// skeleton, pose and hand targets get default records (empty, or every index -1) before they are read or written.
template <typename TransferFunction> void Human::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    TransferDefaultedTarget(transfer, m_Skeleton, "m_Skeleton");
    TransferDefaultedTarget(transfer, m_SkeletonPose, "m_SkeletonPose");
    TransferDefaultedTarget(transfer, m_LeftHand, "m_LeftHand");
    TransferDefaultedTarget(transfer, m_RightHand, "m_RightHand");
    TransferBlobCount(transfer, m_HandlesCount, "m_HandlesCount");
    TransferBlobArray(transfer, m_Handles, m_HandlesCount, "m_Handles");
    TransferBlobCount(transfer, m_ColliderCount, "m_ColliderCount");
    TransferBlobArray(transfer, m_ColliderArray, m_ColliderCount, "m_ColliderArray");
    transfer.Transfer(m_HumanBoneIndex, "m_HumanBoneIndex");
    transfer.Transfer(m_HumanBoneMass, "m_HumanBoneMass");
    transfer.Transfer(m_ColliderIndex, "m_ColliderIndex");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_ArmTwist, "m_ArmTwist");
    transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
    transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
    transfer.Transfer(m_LegTwist, "m_LegTwist");
    transfer.Transfer(m_ArmStretch, "m_ArmStretch");
    transfer.Transfer(m_LegStretch, "m_LegStretch");
    transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
    transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
    transfer.Transfer(m_HasRightHand, "m_HasRightHand");
    transfer.Transfer(m_HasTDoF, "m_HasTDoF");
    transfer.Align();
}

// How ValidateHuman names a field: as the human's own ("m_Scale") or as the avatar's ("m_Human.m_Scale").
enum class HumanFieldNames
{
    kOwn,
    kInAvatar,
};

// Whether a human read from stored data can be walked: its skeleton passes ValidateSkeleton (a human without one
// maps no body bone), every body bone and phalange index is -1 or a node of that skeleton, every collider index is
// -1 or inside the collider array, the reference pose holds one transform per node, and no array is null under a
// non-zero count. A present human (one with nodes) also has what retargeting divides by: a scale other than 0 and
// no reference transform scaled by 0 in x, y or z. failedField (when given) names the field at fault.
bool ValidateHuman(const Human& record, const char** failedField = nullptr,
                   HumanFieldNames names = HumanFieldNames::kOwn);

// The fold of missing neck, chest and shoulder muscles for this human's bones.
inline void HumanPoseFoldMissingMuscles(const Human& record, HumanPose& pose)
{
    HumanPoseFoldMissingMuscles(record.m_HumanBoneIndex.m_Data, pose);
}

} // namespace human
