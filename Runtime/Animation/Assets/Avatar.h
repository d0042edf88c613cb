#pragma once

#include "Runtime/Animation/Assets/HashStringTable.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"

#include <cstdint>

namespace animation {
struct AvatarConstant;
}

// Transform path hash -> path below the avatar's top transform ("" for the top itself).
using AvatarPathTable = HashStringTable;

// Which transforms of a hierarchy an Animator drives and which of them play human bones (class 90): one
// AvatarConstant blob in the avatar's own blocks, the paths of its skeleton's node IDs, and the users (Animators)
// told "OnDidModifyAvatar" when it changes or goes. A stored blob that fails the load check is reported and
// dropped: the avatar stays empty (IsValid false) and every query gives its neutral answer.
class Avatar : public NamedObject
{
public:
    static constexpr int kClassID = 90;

    Avatar(int label, ObjectCreationMode mode);
    ~Avatar() override;

    int GetClassIDVirtual() const override { return kClassID; }
    // Drops the blob and the paths, then tells the users (so none rebinds to them), then drops every link.
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override { RepairHumanSkeletonIndex(); }

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Holds a one-block copy of constant (which may live in any allocator) and, unless paths is this avatar's own
    // table, of paths; then tells the users. False, with the avatar empty, when no block can be had.
    bool AssignConstant(const animation::AvatarConstant& constant, const AvatarPathTable& paths);

    const animation::AvatarConstant* GetConstant() const { return m_Avatar; }
    const AvatarPathTable& GetPathTable() const { return m_TOS; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    BlobBlockAllocator& GetBlobAllocator() { return m_BlobAllocator; }
    UserList& GetUserList() { return m_Users; }

    bool IsValid() const { return m_Avatar != nullptr; }
    // A human whose skeleton has at least one node.
    bool IsHuman() const;
    bool HasRootMotion() const;
    // The human's scale; 1 without a human.
    float GetHumanScale() const;
    // The ankle height of the left or right foot; 0 without a human.
    float GetFeetBottomHeight(bool left) const;
    // The human skeleton node of human bone boneID (0-23 body, 24-38 left fingers, 39-53 right fingers); -1 outside
    // 0-53, without a human, or for a bone it does not map.
    int32_t GetHumanBoneSkeletonIndex(int32_t boneID) const;
    // Whether body bone boneID (0-23) of the human has a collider.
    bool HasCollider(int32_t boneID) const;

    // Retargeting queries of human bone boneID (0-53) on its axes record; a bone without node or axes gives 0,
    // the identity rotation or (1, 1, 1). Rotations come back normalized.
    float GetAxisLength(int32_t boneID) const;
    Quaternionf GetPreRotation(int32_t boneID) const;
    Quaternionf GetPostRotation(int32_t boneID) const;
    Vector3f GetLimitSign(int32_t boneID) const;
    // The twist-then-swing rotation of muscle values uvw in the bone's axes frame.
    Quaternionf GetZYRoll(int32_t boneID, const Vector3f& uvw) const;
    // Rotation q under parent rotation parentQ with its twist taken out, then the post-rotation applied.
    Quaternionf GetZYPostQ(int32_t boneID, const Quaternionf& parentQ, const Quaternionf& q) const;
    // Edits the blob in place and tells nobody: the range, in degrees, of the one degree of freedom of the muscle;
    // parameter index 0-6 (arm twist, forearm twist, upper leg twist, leg twist, arm stretch, leg stretch, feet
    // spacing). Anything out of range, a generic avatar or an empty one change nothing.
    void SetMuscleMinMax(int32_t muscleID, float minDegrees, float maxDegrees);
    void SetParameter(int32_t index, float value);

    // Blobs stored without the human skeleton index get it back: one entry per human node, the avatar node of the
    // same ID (-1 none). Nothing happens when the count already fits or there is no human.
    void RepairHumanSkeletonIndex();

    static void RegisterClass();

private:
    void ReleaseBlob();
    void NotifyUsers();
    template <typename TransferFunction> void FinishReading(TransferFunction& transfer);

    BlobBlockAllocator m_BlobAllocator{4096};
    animation::AvatarConstant* m_Avatar = nullptr;
    AvatarPathTable m_TOS;
    uint32_t m_AvatarSize = 0;
    UserList m_Users;
};

// The human bone and muscle names, by ID.
constexpr int32_t kHumanBoneNameCount = 54;
constexpr int32_t kHumanMuscleNameCount = 92;

// "Left " or "Right ", then the finger of fingerBone / 3 and its phalanx: "Left Middle Intermediate". A bone
// outside 0-14 gives the side alone.
EngineString BuildFingerBoneName(int32_t fingerBone, bool left);
// "Left " or "Right ", then the finger of fingerMuscle / 4 and its degree of freedom: "Right Index Spread". A
// muscle outside 0-19 gives the side alone.
EngineString BuildFingerMuscleName(int32_t fingerMuscle, bool left);
// The body bone's name for 0-23, else "".
const char* GetBodyBoneName(int32_t boneID);

// The name lists, built by the Animator class's initialise callback and freed by its clean-up; empty outside.
void BuildHumanNameLists();
void FreeHumanNameLists();
// The 92 muscle names in muscle-ID order and the 54 bone names in bone-ID order.
const EngineStringList& GetMuscleNameList();
const EngineStringList& GetBoneNameList();
