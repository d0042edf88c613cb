#include "Runtime/Physics/CharacterJoint.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"

using namespace JointValues;
using namespace PhysicsConversions;

namespace {
// A stored swing limit of 0 leaves the cone a quarter turn on that axis, which the locked motion then holds.
float ConeAngle(float degrees)
{
    return degrees == 0 ? 1.5707964f : Radians(degrees);
}
} // namespace

void CharacterJoint::RegisterClass()
{
    RegisterDerivedClass<CharacterJoint, Joint>("CharacterJoint", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(CharacterJoint)

void CharacterJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    ClampTwistPair(m_LowTwistLimit, m_HighTwistLimit, true);
    ClampSwingLimit(m_Swing1Limit);
    ClampSwingLimit(m_Swing2Limit);
    ClampSpring(m_TwistLimitSpring);
    ClampSpring(m_SwingLimitSpring);
    m_ProjectionDistance = ClampNonNegative(m_ProjectionDistance);
    m_ProjectionAngle = Clamp(m_ProjectionAngle, 0.0f, 180.0f);
}

void CharacterJoint::Reset()
{
    Joint::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20, 0, 0};
    m_HighTwistLimit = SoftJointLimit{70, 0, 0};
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit{40, 0, 0};
    m_Swing2Limit = SoftJointLimit{40, 0, 0};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180;
}

void CharacterJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    axis = UnitAxis(m_Axis);
    normal = IsFinite(m_SwingAxis) ? m_SwingAxis : Vector3f(0, 0, 0);
    OrthoNormalize(&axis, &normal);
    anchor = m_Anchor;
    if (const Transform* transform = TransformOf(*this)) {
        anchor = transform->TransformPoint(m_Anchor);
        axis = transform->TransformDirection(axis);
        normal = transform->TransformDirection(normal);
    }
}

void CharacterJoint::Create()
{
    if (!EnsureKitJoint(&PxD6JointCreate))
        return;
    PxD6Joint& d6 = *D6();
    for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ})
        d6.setMotion(axis, PxD6Motion::eLOCKED);
    for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
        d6.setMotion(axis, PxD6Motion::eLIMITED);
    ApplyProjection();
    // Through the setters' clamps: whatever path stored them, the kit only gets values in its ranges.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    SetTwistLimitSpring(m_TwistLimitSpring);
    ClampSpring(m_SwingLimitSpring);
    ApplySwingSpring();
    ConnectBodies(false);
}

void CharacterJoint::ApplyTwistEnd(bool low)
{
    if (!m_Joint)
        return;
    PxD6Joint& d6 = *D6();
    const SoftJointLimit& end = low ? m_LowTwistLimit : m_HighTwistLimit;
    PxJointAngularLimitPair limit = d6.getTwistLimit();
    limit.restitution = end.bounciness;
    // The other end as the kit has it may still lie on the wrong side of the new one (a joint just made).
    if (low) {
        limit.lower = Radians(end.limit);
        limit.upper = std::max(limit.upper, limit.lower);
    } else {
        limit.upper = Radians(end.limit);
        limit.lower = std::min(limit.lower, limit.upper);
    }
    limit.contactDistance = KitContactDistance(end.bounciness, end.contactDistance, true);
    d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    d6.setTwistLimit(limit);
    if (limit.lower == limit.upper)
        d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
    WakeKitActors();
}

void CharacterJoint::ApplyTwistSpring()
{
    if (!m_Joint)
        return;
    PxJointAngularLimitPair limit = D6()->getTwistLimit();
    limit.stiffness = m_TwistLimitSpring.spring;
    limit.damping = m_TwistLimitSpring.damper;
    limit.contactDistance = KitContactDistance(limit.restitution, m_LowTwistLimit.contactDistance, true);
    D6()->setTwistLimit(limit);
    WakeKitActors();
}

void CharacterJoint::ApplySwing(bool first)
{
    if (!m_Joint)
        return;
    PxD6Joint& d6 = *D6();
    const SoftJointLimit& swing = first ? m_Swing1Limit : m_Swing2Limit;
    const PxD6Axis::Enum axis = first ? PxD6Axis::eSWING1 : PxD6Axis::eSWING2;
    PxJointLimitCone cone = d6.getSwingLimit();
    cone.restitution = swing.bounciness;
    (first ? cone.yAngle : cone.zAngle) = ConeAngle(swing.limit);
    cone.contactDistance = KitContactDistance(swing.bounciness, swing.contactDistance, true);
    d6.setMotion(axis, PxD6Motion::eLIMITED);
    d6.setSwingLimit(cone);
    if (swing.limit == 0)
        d6.setMotion(axis, PxD6Motion::eLOCKED);
    WakeKitActors();
}

void CharacterJoint::ApplySwingSpring()
{
    if (!m_Joint)
        return;
    PxJointLimitCone cone = D6()->getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    D6()->setSwingLimit(cone);
    WakeKitActors();
}

void CharacterJoint::ApplyProjection()
{
    if (!m_Joint)
        return;
    D6()->setProjectionLinearTolerance(m_ProjectionDistance);
    D6()->setProjectionAngularTolerance(Radians(m_ProjectionAngle));
    m_Joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, m_EnableProjection);
}

// ---- setters ----

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    UpdateFrames(kRotationFrames);
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = limit;
    SoftJointLimit high = m_HighTwistLimit;
    ClampTwistPair(m_LowTwistLimit, high, true);
    ApplyTwistEnd(true);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = limit;
    SoftJointLimit low = m_LowTwistLimit;
    ClampTwistPair(low, m_HighTwistLimit, false);
    ApplyTwistEnd(false);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = limit;
    ClampSwingLimit(m_Swing1Limit);
    ApplySwing(true);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = limit;
    ClampSwingLimit(m_Swing2Limit);
    ApplySwing(false);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = spring;
    ClampSpring(m_TwistLimitSpring);
    ApplyTwistSpring();
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = spring;
    ClampSpring(m_SwingLimitSpring);
    ApplySwingSpring();
}

void CharacterJoint::SetEnableProjection(bool enable)
{
    m_EnableProjection = enable;
    if (m_Joint)
        m_Joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, enable);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampNonNegative(distance);
    if (m_Joint)
        D6()->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float degrees)
{
    m_ProjectionAngle = Clamp(degrees, 0.0f, 180.0f);
    if (m_Joint)
        D6()->setProjectionAngularTolerance(Radians(m_ProjectionAngle));
}
