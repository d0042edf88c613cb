#include "Runtime/Physics/ConfigurableJoint.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"

#include <cmath>

using namespace JointValues;
using namespace PhysicsConversions;

namespace {
constexpr float kQuarterTurn = 1.5707964f;

// A linear limit of 0 stays 0 (its limited axes lock); any other within [0.001, M].
void ClampLinearLimit(SoftJointLimit& limit)
{
    ClampBounceAndContact(limit);
    if (limit.limit != 0)
        limit.limit = Clamp(limit.limit, 0.001f, kClampCeiling);
}

Vector3f ClampedVector(const Vector3f& v)
{
    return Vector3f(ClampSigned(v.x), ClampSigned(v.y), ClampSigned(v.z));
}

Quaternionf CheckedRotation(const Quaternionf& q)
{
    const bool finite = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    return finite ? q : Quaternionf(0, 0, 0, 1);
}

// Whatever path stored it: spring and damper within [0, M], the force up to the kit's no-limit value.
PxD6JointDrive KitDrive(const JointDrive& drive)
{
    return PxD6JointDrive(ClampNonNegative(drive.positionSpring), ClampNonNegative(drive.positionDamper),
                          Clamp(drive.maximumForce, 0.0f, kNoLimit));
}

PxD6Motion::Enum Motion(int value)
{
    return static_cast<PxD6Motion::Enum>(value);
}
} // namespace

void ConfigurableJoint::RegisterClass()
{
    RegisterDerivedClass<ConfigurableJoint, Joint>("ConfigurableJoint", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ConfigurableJoint)

void ConfigurableJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    ClampLinearLimit(m_LinearLimit);
    ClampTwistPair(m_LowAngularXLimit, m_HighAngularXLimit, true);
    ClampSwingLimit(m_AngularYLimit);
    ClampSwingLimit(m_AngularZLimit);
    ClampSpring(m_LinearLimitSpring);
    ClampSpring(m_AngularXLimitSpring);
    ClampSpring(m_AngularYZLimitSpring);
    for (JointDrive* drive : {&m_XDrive, &m_YDrive, &m_ZDrive, &m_AngularXDrive, &m_AngularYZDrive, &m_SlerpDrive})
        drive->Clamp();
    m_ProjectionDistance = ClampNonNegative(m_ProjectionDistance);
    m_ProjectionAngle = Clamp(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetRotation = CheckedRotation(m_TargetRotation);
    m_TargetPosition = ClampedVector(m_TargetPosition);
    m_TargetVelocity = ClampedVector(m_TargetVelocity);
    m_TargetAngularVelocity = ClampedVector(m_TargetAngularVelocity);
}

void ConfigurableJoint::Reset()
{
    Joint::Reset();
    m_XMotion = m_YMotion = m_ZMotion = 2;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = 2;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_XDrive = m_YDrive = m_ZDrive = m_AngularXDrive = m_AngularYZDrive = m_SlerpDrive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0, 0, 0);
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_SecondaryAxis = Vector3f(0, 1, 0);
}

void ConfigurableJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    axis = UnitAxis(m_Axis);
    normal = IsFinite(m_SecondaryAxis) ? m_SecondaryAxis : Vector3f(0, 0, 0);
    OrthoNormalize(&axis, &normal);
    anchor = m_Anchor;
    if (const Transform* transform = TransformOf(*this)) {
        anchor = transform->TransformPoint(m_Anchor);
        if (!m_ConfiguredInWorldSpace) {
            axis = transform->TransformDirection(axis);
            normal = transform->TransformDirection(normal);
        }
    }
}

void ConfigurableJoint::Create()
{
    if (!EnsureKitJoint(&PxD6JointCreate))
        return;
    ApplySettings();
    ConnectBodies(m_SwapBodies);
    // ConnectBodies recomputes the frames only after a change of actors: freshly computed, then exchanged, the
    // frames match the swapped actors either way.
    if (m_SwapBodies) {
        SetupAxes(kAllFrames);
        ExchangeFrames();
    }
}

void ConfigurableJoint::ExchangeFrames()
{
    if (!m_Joint)
        return;
    const PxTransform frame0 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR0);
    const PxTransform frame1 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR0, frame1);
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR1, frame0);
}

void ConfigurableJoint::SetupFramesForActors(int flags)
{
    if (!m_SwapBodies)
        return SetupAxes(flags);
    ExchangeFrames();
    SetupAxes(flags);
    ExchangeFrames();
}

void ConfigurableJoint::UpdateFrames(int flags)
{
    if (m_Joint && GetGameObjectPtr() && IsActive())
        SetupFramesForActors(flags);
}

void ConfigurableJoint::ApplySettings()
{
    if (!m_Joint)
        return;
    PxD6Joint& d6 = *D6();
    // Stored values may come from any path: the kit gets them clamped.
    SoftJointLimit linearLimit = m_LinearLimit, lowX = m_LowAngularXLimit, highX = m_HighAngularXLimit;
    SoftJointLimit yLimit = m_AngularYLimit, zLimit = m_AngularZLimit;
    SoftJointLimitSpring linearSpring = m_LinearLimitSpring, xSpring = m_AngularXLimitSpring;
    SoftJointLimitSpring yzSpring = m_AngularYZLimitSpring;
    ClampLinearLimit(linearLimit);
    ClampTwistPair(lowX, highX, true);
    ClampSwingLimit(yLimit);
    ClampSwingLimit(zLimit);
    for (SoftJointLimitSpring* spring : {&linearSpring, &xSpring, &yzSpring})
        ClampSpring(*spring);

    d6.setMotion(PxD6Axis::eX, Motion(m_XMotion));
    d6.setMotion(PxD6Axis::eY, Motion(m_YMotion));
    d6.setMotion(PxD6Axis::eZ, Motion(m_ZMotion));
    d6.setMotion(PxD6Axis::eSWING1, Motion(m_AngularYMotion));
    d6.setMotion(PxD6Axis::eSWING2, Motion(m_AngularZMotion));
    d6.setMotion(PxD6Axis::eTWIST, Motion(m_AngularXMotion));

    if (linearLimit.limit != 0) {
        PxJointLinearLimit limit(linearLimit.limit,
                                 KitContactDistance(linearLimit.bounciness, linearLimit.contactDistance, false));
        limit.restitution = linearLimit.bounciness;
        limit.bounceThreshold = 0;
        limit.stiffness = linearSpring.spring;
        limit.damping = linearSpring.damper;
        d6.setLinearLimit(limit);
    } else {
        const int motions[3] = {m_XMotion, m_YMotion, m_ZMotion};
        for (int axis = 0; axis < 3; ++axis)
            if (motions[axis] == PxD6Motion::eLIMITED)
                d6.setMotion(static_cast<PxD6Axis::Enum>(axis), PxD6Motion::eLOCKED);
    }

    PxJointLimitCone cone(yLimit.limit == 0 ? kQuarterTurn : Radians(yLimit.limit),
                          zLimit.limit == 0 ? kQuarterTurn : Radians(zLimit.limit),
                          KitContactDistance(yLimit.bounciness, yLimit.contactDistance, true));
    cone.restitution = yLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = yzSpring.spring;
    cone.damping = yzSpring.damper;
    d6.setSwingLimit(cone);
    if (yLimit.limit == 0 && m_AngularYMotion == PxD6Motion::eLIMITED)
        d6.setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
    if (zLimit.limit == 0 && m_AngularZMotion == PxD6Motion::eLIMITED)
        d6.setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);

    const float lower = Radians(lowX.limit), upper = Radians(highX.limit);
    const float contact = KitContactDistance(lowX.bounciness, lowX.contactDistance, true);
    // Within the range: a contact distance wider than the range leaves no room between its ends.
    PxJointAngularLimitPair twist(lower, upper, Clamp(contact, 0.0f, upper - lower));
    twist.restitution = lowX.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = xSpring.spring;
    twist.damping = xSpring.damper;
    d6.setTwistLimit(twist);
    if (lowX.limit == highX.limit && m_AngularXMotion == PxD6Motion::eLIMITED)
        d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);

    d6.setDrive(PxD6Drive::eX, KitDrive(m_XDrive));
    d6.setDrive(PxD6Drive::eY, KitDrive(m_YDrive));
    d6.setDrive(PxD6Drive::eZ, KitDrive(m_ZDrive));
    if (m_RotationDriveMode != 0) {
        d6.setDrive(PxD6Drive::eSLERP, KitDrive(m_SlerpDrive));
    } else {
        d6.setDrive(PxD6Drive::eTWIST, KitDrive(m_AngularXDrive));
        d6.setDrive(PxD6Drive::eSWING, KitDrive(m_AngularYZDrive));
    }

    d6.setDrivePosition(PxTransform(ToKit(ClampedVector(m_TargetPosition)), ToKit(CheckedRotation(m_TargetRotation))));
    d6.setDriveVelocity(ToKit(ClampedVector(m_TargetVelocity)), ToKit(ClampedVector(m_TargetAngularVelocity)));

    d6.setProjectionLinearTolerance(ClampNonNegative(m_ProjectionDistance));
    d6.setProjectionAngularTolerance(Radians(Clamp(m_ProjectionAngle, 0.0f, 180.0f)));
    m_Joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, m_ProjectionMode == 1);
    WakeKitActors();
}

// ---- setters ----

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    UpdateFrames(kRotationFrames);
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = limit;
    ClampLinearLimit(m_LinearLimit);
    ApplySettings();
}

void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    m_LowAngularXLimit = limit;
    SoftJointLimit high = m_HighAngularXLimit;
    ClampTwistPair(m_LowAngularXLimit, high, true);
    ApplySettings();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    m_HighAngularXLimit = limit;
    SoftJointLimit low = m_LowAngularXLimit;
    ClampTwistPair(low, m_HighAngularXLimit, false);
    ApplySettings();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    m_AngularYLimit = limit;
    ClampSwingLimit(m_AngularYLimit);
    ApplySettings();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    m_AngularZLimit = limit;
    ClampSwingLimit(m_AngularZLimit);
    ApplySettings();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    m_LinearLimitSpring = spring;
    ClampSpring(m_LinearLimitSpring);
    ApplySettings();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularXLimitSpring = spring;
    ClampSpring(m_AngularXLimitSpring);
    ApplySettings();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularYZLimitSpring = spring;
    ClampSpring(m_AngularYZLimitSpring);
    ApplySettings();
}

void ConfigurableJoint::SetDrive(JointDrive& field, const JointDrive& drive)
{
    field = drive;
    field.Clamp();
    ApplySettings();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampNonNegative(distance);
    ApplySettings();
}

void ConfigurableJoint::SetProjectionAngle(float degrees)
{
    m_ProjectionAngle = Clamp(degrees, 0.0f, 180.0f);
    ApplySettings();
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = ClampedVector(position);
    if (!m_Joint)
        return;
    PxTransform pose = D6()->getDrivePosition();
    pose.p = ToKit(m_TargetPosition);
    D6()->setDrivePosition(pose);
    WakeKitActors();
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = CheckedRotation(rotation);
    if (!m_Joint)
        return;
    PxTransform pose = D6()->getDrivePosition();
    pose.q = ToKit(m_TargetRotation);
    D6()->setDrivePosition(pose);
    WakeKitActors();
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = ClampedVector(velocity);
    if (!m_Joint)
        return;
    PxVec3 linear, angular;
    D6()->getDriveVelocity(linear, angular);
    D6()->setDriveVelocity(ToKit(m_TargetVelocity), angular);
    WakeKitActors();
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = ClampedVector(velocity);
    if (!m_Joint)
        return;
    PxVec3 linear, angular;
    D6()->getDriveVelocity(linear, angular);
    D6()->setDriveVelocity(linear, ToKit(m_TargetAngularVelocity));
    WakeKitActors();
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool worldSpace)
{
    m_ConfiguredInWorldSpace = worldSpace;
    if (GetGameObjectPtr() && IsActive())
        Create();
}

void ConfigurableJoint::SetSwapBodies(bool swap)
{
    m_SwapBodies = swap;
    if (GetGameObjectPtr() && IsActive())
        Create();
}
