#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Blob/RefuseField.h"

namespace human {
namespace {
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

bool ValidateHuman(const Human& record, const char** failedField)
{
    using animation::RefuseField;
    if (record.m_HandlesCount > 0 && record.m_Handles.IsNull())
        return RefuseField(failedField, "m_Handles");
    if (record.m_ColliderCount > 0 && record.m_ColliderArray.IsNull())
        return RefuseField(failedField, "m_ColliderArray");
    if (!IndicesWithin(record.m_ColliderIndex, record.m_ColliderCount))
        return RefuseField(failedField, "m_ColliderIndex");

    // Without a skeleton the human is absent: it may map nothing.
    const animation::Skeleton* skeleton = record.m_Skeleton.Get();
    if (skeleton && !animation::ValidateSkeleton(*skeleton))
        return RefuseField(failedField, "m_Skeleton");
    const uint32_t nodeCount = skeleton ? skeleton->m_Count : 0;
    if (!IndicesWithin(record.m_HumanBoneIndex, nodeCount))
        return RefuseField(failedField, "m_HumanBoneIndex");
    if (const Hand* hand = record.m_LeftHand.Get(); hand && !IndicesWithin(hand->m_HandBoneIndex, nodeCount))
        return RefuseField(failedField, "m_LeftHand");
    if (const Hand* hand = record.m_RightHand.Get(); hand && !IndicesWithin(hand->m_HandBoneIndex, nodeCount))
        return RefuseField(failedField, "m_RightHand");

    const animation::SkeletonPose* pose = record.m_SkeletonPose.Get();
    const uint32_t poseCount = pose ? pose->m_Count : 0;
    if (poseCount != nodeCount || (poseCount > 0 && pose->m_X.IsNull()))
        return RefuseField(failedField, "m_SkeletonPose");
    return true;
}
} // namespace human
