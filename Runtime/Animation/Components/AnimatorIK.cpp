// The humanoid IK goals, hints and look-at that scripts steer during the IK passes, the body's place, bone rotations
// for the next solve, and the skeleton pose the skinning of an optimised hierarchy reads.
#include "Runtime/Animation/Components/Animator.h"

#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Components/AnimatorValues.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"

using math::float4;
using namespace animatorvalues;

namespace {

bool IsGoalIndex(int32_t goal)
{
    return goal >= 0 && goal < human::kGoalCount;
}

// What a look-at weight component means in the stored four.
enum LookAtWeight : int
{
    kLookAtClamp = 0,
    kLookAtBody = 1,
    kLookAtHead = 2,
    kLookAtEyes = 3,
};

} // namespace

// ---- IK goals, hints and look-at (during the IK passes only) ----

human::HumanPose* Animator::IKPose() const
{
    if (!(m_AnimatorFlags & kAnimatorInIKPass) || !IsInitialized() || !m_EvaluationContext.isHuman)
        return nullptr;
    return m_AvatarSet.workspace ? m_AvatarSet.workspace->m_HumanPose : nullptr;
}

human::HumanGoal* Animator::IKGoal(int32_t goal) const
{
    human::HumanPose* pose = IsGoalIndex(goal) ? IKPose() : nullptr;
    return pose ? &pose->m_GoalArray[goal] : nullptr;
}

bool Animator::IsInIKPass() const
{
    return (m_AnimatorFlags & kAnimatorInIKPass) != 0;
}

Vector3f Animator::GetIKPosition(int32_t goal) const
{
    const human::HumanGoal* record = IKGoal(goal);
    return record ? ToVector3(record->m_X.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetIKPosition(int32_t goal, const Vector3f& position)
{
    if (human::HumanGoal* record = IKGoal(goal))
        record->m_X.t = ToFloat4(position);
}

Quaternionf Animator::GetIKRotation(int32_t goal) const
{
    const human::HumanGoal* record = IKGoal(goal);
    if (!record)
        return Quaternionf::Identity();
    return ToQuaternion(math::normalize(math::QuatProduct(record->m_X.q, human::GoalRotationOffset(goal))));
}

void Animator::SetIKRotation(int32_t goal, const Quaternionf& rotation)
{
    if (human::HumanGoal* record = IKGoal(goal))
        record->m_X.q = math::normalize(
            math::QuatProduct(ToFloat4(rotation), math::QuatConjugate(human::GoalRotationOffset(goal))));
}

float Animator::GetIKPositionWeight(int32_t goal) const
{
    const human::HumanGoal* record = IKGoal(goal);
    return record ? record->m_WeightT : 0.0f;
}

void Animator::SetIKPositionWeight(int32_t goal, float weight)
{
    if (human::HumanGoal* record = IKGoal(goal))
        record->m_WeightT = weight;
}

float Animator::GetIKRotationWeight(int32_t goal) const
{
    const human::HumanGoal* record = IKGoal(goal);
    return record ? record->m_WeightR : 0.0f;
}

void Animator::SetIKRotationWeight(int32_t goal, float weight)
{
    if (human::HumanGoal* record = IKGoal(goal))
        record->m_WeightR = weight;
}

Vector3f Animator::GetIKHintPosition(int32_t hint) const
{
    const human::HumanGoal* record = IKGoal(hint);
    return record ? ToVector3(record->m_HintT) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetIKHintPosition(int32_t hint, const Vector3f& position)
{
    if (human::HumanGoal* record = IKGoal(hint))
        record->m_HintT = ToFloat4(position);
}

float Animator::GetIKHintPositionWeight(int32_t hint) const
{
    const human::HumanGoal* record = IKGoal(hint);
    return record ? record->m_HintWeightT : 0.0f;
}

void Animator::SetIKHintPositionWeight(int32_t hint, float weight)
{
    if (human::HumanGoal* record = IKGoal(hint))
        record->m_HintWeightT = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (human::HumanPose* pose = IKPose())
        pose->m_LookAtPosition = ToFloat4(position);
}

void Animator::SetLookAtWeightComponent(int32_t component, float value)
{
    human::HumanPose* pose = IKPose();
    if (!pose || component < 0 || component > kLookAtEyes)
        return;
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, pose->m_LookAtWeight.v);
    lanes[component] = value;
    pose->m_LookAtWeight = float4(_mm_load_ps(lanes));
}

void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight)
{
    SetLookAtWeightComponent(kLookAtBody, weight * bodyWeight);
    SetLookAtWeightComponent(kLookAtHead, weight * headWeight);
    SetLookAtWeightComponent(kLookAtEyes, weight * eyesWeight);
    SetLookAtWeightComponent(kLookAtClamp, clampWeight);
}

// ---- Body and bones ----

human::HumanPose* Animator::HumanPoseOfBinding() const
{
    if (!IsInitialized() || !m_EvaluationContext.isHuman || !m_AvatarSet.workspace)
        return nullptr;
    return m_AvatarSet.workspace->m_HumanPose;
}

Vector3f Animator::GetBodyPosition() const
{
    const human::HumanPose* pose = HumanPoseOfBinding();
    return pose ? ToVector3(pose->m_RootX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (human::HumanPose* pose = HumanPoseOfBinding())
        pose->m_RootX.t = ToFloat4(position);
}

Quaternionf Animator::GetBodyRotation() const
{
    const human::HumanPose* pose = HumanPoseOfBinding();
    return pose ? ToQuaternion(math::normalize(pose->m_RootX.q)) : Quaternionf::Identity();
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (human::HumanPose* pose = HumanPoseOfBinding())
        pose->m_RootX.q = ToFloat4(rotation);
}

void Animator::SetBoneLocalRotation(int32_t humanBoneId, const Quaternionf& rotation)
{
    const animation::AvatarOutput* output = m_AvatarSet.output;
    const Avatar* avatar = HumanPoseOfBinding() ? GetAvatar() : nullptr;
    animation::SkeletonPose* pose = output ? output->m_SkeletonPose0.Get() : nullptr;
    if (!avatar || !pose || pose->m_X.IsNull())
        return;
    // The bone's node in the human's skeleton, which the IK solve starts from.
    const int32_t node = avatar->GetHumanBoneSkeletonIndex(humanBoneId);
    if (node >= 0 && static_cast<uint32_t>(node) < pose->m_Count)
        pose->m_X[node].q = ToFloat4(rotation);
}

// ---- Skeleton pose for skinning ----

const animation::AffinePose* Animator::GetGlobalSkeletonPose(animation::AffinePose*& owned) const
{
    owned = nullptr;
    const animation::AvatarWorkspace* workspace = m_AvatarSet.workspace;
    const animation::AffinePose* global = workspace ? workspace->m_AvatarMatrices : nullptr;
    if (!global)
        return nullptr;
    if (m_AvatarSet.writeBackDone)
        return global;
    // Not written back this frame: the avatar's default pose below the root, made for the caller.
    const animation::AvatarConstant* avatar = m_AvatarSet.constant;
    const animation::Skeleton* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (!skeleton || skeleton->m_Count == 0 || !m_AvatarSet.memory)
        return nullptr;
    const animation::SkeletonPose* reference =
        avatar->m_DefaultPose.IsNull() ? avatar->m_AvatarSkeletonPose.Get() : avatar->m_DefaultPose.Get();
    BlobRegionAllocator allocator;
    animation::AffinePose* pose = animation::NewAffinePose(*skeleton, allocator);
    if (!pose)
        return nullptr;
    if (reference && !reference->m_X.IsNull())
        animation::PoseToAffine(*reference, *pose);
    pose->m_X[0] = animation::XformToAffine(m_AvatarSet.memory->m_AvatarX);
    animation::AffinePoseToGlobal(*skeleton, *pose, *pose);
    owned = pose;
    return pose;
}

void Animator::FreeGlobalSkeletonPose(animation::AffinePose* pose)
{
    BlobRegionAllocator allocator;
    animation::FreeSkeletonPose(pose, allocator);
}
