// Stand-in until the root motion steps land.
#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

void Animator::ComputeRootMotionResults() {}
void Animator::WriteBackPose()
{
    Transform* root = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (root && m_ControllerSet.bindings && m_AvatarSet.workspace && m_AvatarSet.workspace->m_Values)
        animation::WriteTransformValues(*m_ControllerSet.bindings, *m_AvatarSet.workspace->m_Values, *root);
}
void Animator::ApplyRootMotion() {}
void Animator::ApplyBuiltinRootMotion() {}
Vector3f Animator::GetRootPosition() const { return Vector3f(0, 0, 0); }
void Animator::SetRootPosition(const Vector3f&) {}
Quaternionf Animator::GetRootRotation() const { return Quaternionf::Identity(); }
void Animator::SetRootRotation(const Quaternionf&) {}
float Animator::GetPivotWeight() const { return 0; }
float Animator::GetFeetPivotActive() const { return 0; }
void Animator::SetFeetPivotActive(float) {}
bool Animator::GetStabilizeFeet() const { return false; }
void Animator::SetStabilizeFeet(bool) {}
bool Animator::GetLayersAffectMassCenter() const { return false; }
void Animator::SetLayersAffectMassCenter(bool) {}
float Animator::GetGravityWeight() const { return 0; }
bool Animator::IsRootPositionOrRotationControlledByCurves() const { return false; }
void Animator::SetTarget(int32_t, float) {}
Quaternionf Animator::GetTargetRotation() const { return m_TargetRotation; }
void Animator::MatchTarget(const Vector3f&, const Quaternionf&, int32_t, const MatchTargetWeightMask&, float, float) {}
void Animator::InterruptMatchTarget(bool) {}
void Animator::ApplyTargetMatching() {}
