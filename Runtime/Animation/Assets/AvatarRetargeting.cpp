#include "Runtime/Animation/Assets/Avatar.h"

#include "Runtime/Animation/Components/AnimatorValues.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Human/HumanTrait.h"
#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"
#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"

#include <cstdint>

namespace avatar_retargeting {
namespace {
constexpr float kDegreesToRadians = 0.017453292f;

// The axes record of a human bone, null when the bone has no node or the node no axes.
animation::Axes* BoneAxes(const Avatar& avatar, int32_t boneID)
{
    const int32_t node = avatar.GetHumanBoneSkeletonIndex(boneID);
    if (node < 0)
        return nullptr;
    animation::Skeleton& skeleton = *avatar.GetConstant()->m_Human->m_Skeleton;
    if (static_cast<uint32_t>(node) >= skeleton.m_Count)
        return nullptr;
    const int32_t axesId = skeleton.m_Node[size_t(node)].m_AxesId;
    if (axesId < 0 || static_cast<uint32_t>(axesId) >= skeleton.m_AxesCount)
        return nullptr;
    return &skeleton.m_AxesArray[size_t(axesId)];
}

math::float4 WithLane(const math::float4& v, int32_t lane, float value)
{
    float lanes[4] = {v.x(), v.y(), v.z(), v.w()};
    lanes[lane] = value;
    return math::float4(lanes[0], lanes[1], lanes[2], lanes[3]);
}
} // namespace
} // namespace avatar_retargeting

using animatorvalues::ToFloat4;
using animatorvalues::ToQuaternion;
using avatar_retargeting::BoneAxes;

float Avatar::GetAxisLength(int32_t boneID) const
{
    const animation::Axes* axes = BoneAxes(*this, boneID);
    return axes ? axes->m_Length : 0.0f;
}

Quaternionf Avatar::GetPreRotation(int32_t boneID) const
{
    const animation::Axes* axes = BoneAxes(*this, boneID);
    return axes ? ToQuaternion(math::normalize(axes->m_PreQ)) : Quaternionf::Identity();
}

Quaternionf Avatar::GetPostRotation(int32_t boneID) const
{
    const animation::Axes* axes = BoneAxes(*this, boneID);
    return axes ? ToQuaternion(math::normalize(axes->m_PostQ)) : Quaternionf::Identity();
}

Vector3f Avatar::GetLimitSign(int32_t boneID) const
{
    const animation::Axes* axes = BoneAxes(*this, boneID);
    return axes ? Vector3f(axes->m_Sgn.x(), axes->m_Sgn.y(), axes->m_Sgn.z()) : Vector3f(1.0f, 1.0f, 1.0f);
}

Quaternionf Avatar::GetZYRoll(int32_t boneID, const Vector3f& uvw) const
{
    const animation::Axes* axes = BoneAxes(*this, boneID);
    if (!axes)
        return Quaternionf::Identity();
    return ToQuaternion(human::ZYRollFromMuscles(math::float4(uvw.x, uvw.y, uvw.z, 0.0f), *axes));
}

Quaternionf Avatar::GetZYPostQ(int32_t boneID, const Quaternionf& parentQ, const Quaternionf& q) const
{
    const animation::Axes* axes = BoneAxes(*this, boneID);
    if (!axes)
        return Quaternionf::Identity();
    const math::float4 parent = ToFloat4(parentQ);
    const math::float4 local = math::normalize(math::QuatProduct(math::QuatConjugate(parent), ToFloat4(q)));
    const math::float4 values = human::MusclesFromRotation(local, *axes);
    const math::float4 untwisted(0.0f, values.y(), values.z(), 0.0f);
    const math::float4 rotation = human::RotationFromMuscles(untwisted, *axes);
    return ToQuaternion(math::normalize(math::QuatProduct(math::QuatProduct(parent, rotation), axes->m_PostQ)));
}

void Avatar::SetMuscleMinMax(int32_t muscleID, float minDegrees, float maxDegrees)
{
    const int32_t dof = HumanTrait::DoFFromMuscle(muscleID);
    animation::Axes* axes = dof >= 0 ? BoneAxes(*this, HumanTrait::BoneFromMuscle(muscleID)) : nullptr;
    if (!axes)
        return;
    axes->m_Limit.m_Min =
        avatar_retargeting::WithLane(axes->m_Limit.m_Min, dof, minDegrees * avatar_retargeting::kDegreesToRadians);
    axes->m_Limit.m_Max =
        avatar_retargeting::WithLane(axes->m_Limit.m_Max, dof, maxDegrees * avatar_retargeting::kDegreesToRadians);
}

void Avatar::SetParameter(int32_t index, float value)
{
    if (!IsHuman())
        return;
    human::Human& record = *m_Avatar->m_Human;
    float* const fields[] = {&record.m_ArmTwist,   &record.m_ForeArmTwist, &record.m_UpperLegTwist, &record.m_LegTwist,
                             &record.m_ArmStretch, &record.m_LegStretch,   &record.m_FeetSpacing};
    if (index >= 0 && index < static_cast<int32_t>(sizeof(fields) / sizeof(fields[0])))
        *fields[index] = value;
}
