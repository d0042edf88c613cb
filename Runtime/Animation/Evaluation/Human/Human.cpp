#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Blob/RefuseField.h"
#include "Runtime/Foundation/Logging/Assert.h"

#include <algorithm>
#include <cstring>

namespace human {
namespace {
// Refusals are spelled as the avatar names the human's fields ("m_Human.m_Scale"); a human checked on its own
// names the field without the prefix.
constexpr char kAvatarPrefix[] = "m_Human.";

bool RefuseHumanField(const char** failedField, const char* avatarPath, HumanFieldNames names)
{
    ORBEL_ASSERT(std::strncmp(avatarPath, kAvatarPrefix, sizeof(kAvatarPrefix) - 1) == 0);
    return animation::RefuseField(
        failedField, names == HumanFieldNames::kInAvatar ? avatarPath : avatarPath + sizeof(kAvatarPrefix) - 1);
}

template <size_t N> void FillIndices(StaticArray<int32_t, N>& indices)
{
    for (int32_t& index : indices.m_Data)
        index = -1;
}

// Every entry is -1 or below limit.
template <size_t N> bool IndicesWithin(const StaticArray<int32_t, N>& indices, uint32_t limit)
{
    for (int32_t index : indices.m_Data)
        if (index < -1 || (index >= 0 && static_cast<uint32_t>(index) >= limit))
            return false;
    return true;
}
} // namespace

Hand::Hand()
{
    FillIndices(m_HandBoneIndex);
}

Human::Human()
{
    FillIndices(m_HumanBoneIndex);
    FillIndices(m_ColliderIndex);
    float total = 0.0f;
    for (const BoneInfo& bone : kBoneTable)
        total += bone.defaultMass;
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
        m_HumanBoneMass[size_t(bone)] = kBoneTable[bone].defaultMass / total;
}

bool ValidateHuman(const Human& record, const char** failedField, HumanFieldNames names)
{
    const auto refuse = [&](const char* avatarPath) { return RefuseHumanField(failedField, avatarPath, names); };
    if (record.m_HandlesCount > 0 && record.m_Handles.IsNull())
        return refuse("m_Human.m_Handles");
    if (record.m_ColliderCount > 0 && record.m_ColliderArray.IsNull())
        return refuse("m_Human.m_ColliderArray");
    if (!IndicesWithin(record.m_ColliderIndex, record.m_ColliderCount))
        return refuse("m_Human.m_ColliderIndex");

    // Without a skeleton the human is absent: it may map nothing.
    const animation::Skeleton* skeleton = record.m_Skeleton.Get();
    if (skeleton && !animation::ValidateSkeleton(*skeleton))
        return refuse("m_Human.m_Skeleton");
    const uint32_t nodeCount = skeleton ? skeleton->m_Count : 0;
    if (!IndicesWithin(record.m_HumanBoneIndex, nodeCount))
        return refuse("m_Human.m_HumanBoneIndex");
    if (const Hand* hand = record.m_LeftHand.Get(); hand && !IndicesWithin(hand->m_HandBoneIndex, nodeCount))
        return refuse("m_Human.m_LeftHand");
    if (const Hand* hand = record.m_RightHand.Get(); hand && !IndicesWithin(hand->m_HandBoneIndex, nodeCount))
        return refuse("m_Human.m_RightHand");

    const animation::SkeletonPose* pose = record.m_SkeletonPose.Get();
    const uint32_t poseCount = pose ? pose->m_Count : 0;
    if (poseCount != nodeCount || (poseCount > 0 && pose->m_X.IsNull()))
        return refuse("m_Human.m_SkeletonPose");
    // Measured positions are divided by the scale, and the poses built on the reference pose by its scales.
    if (nodeCount > 0 && record.m_Scale == 0.0f)
        return refuse("m_Human.m_Scale");
    if (poseCount > 0 && std::any_of(pose->m_X.Get(), pose->m_X.Get() + poseCount, animation::HasZeroScale))
        return refuse("m_Human.m_SkeletonPose");
    return true;
}
} // namespace human
