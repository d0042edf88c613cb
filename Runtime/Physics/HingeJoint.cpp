#include "Runtime/Physics/HingeJoint.h"

#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsConversions.h"

#include <algorithm>
#include <cmath>

using namespace PhysicsConversions;
using namespace JointValues;

namespace {
constexpr float kDegreesPerRadian = 180.0f / kPi;

void ClampMotor(JointMotor& motor)
{
    motor.targetVelocity = ClampSigned(motor.targetVelocity);
    motor.force = ClampNonNegative(motor.force);
}

void ClampLimits(JointLimits& limits)
{
    const float a = ClampSigned(limits.min), b = ClampSigned(limits.max);
    limits.min = std::min(a, b);
    limits.max = std::max(a, b);
    limits.bounciness = ClampNonNegative(limits.bounciness);
    limits.bounceMinVelocity = ClampNonNegative(limits.bounceMinVelocity);
    limits.contactDistance = ClampNonNegative(limits.contactDistance);
}

void ClampSpring(JointSpring& spring)
{
    spring.spring = ClampNonNegative(spring.spring);
    spring.damper = ClampNonNegative(spring.damper);
    spring.targetPosition = Clamp(spring.targetPosition, -180.0f, 180.0f);
}

Quaternionf RotationOf(const PxRigidActor* actor)
{
    return actor ? FromKit(actor->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
}
} // namespace

void HingeJoint::RegisterClass()
{
    RegisterDerivedClass<HingeJoint, Joint>("HingeJoint", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(HingeJoint)

void HingeJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    ClampMotor(m_Motor);
    ClampLimits(m_Limits);
    ClampSpring(m_Spring);
}

PxRevoluteJoint* HingeJoint::Revolute() const
{
    return m_Joint && !UsesD6() ? static_cast<PxRevoluteJoint*>(m_Joint) : nullptr;
}

PxD6Joint* HingeJoint::D6() const
{
    return UsesD6() ? static_cast<PxD6Joint*>(m_Joint) : nullptr;
}

bool HingeJoint::UsesD6() const
{
    return m_Joint && m_Joint->getConcreteType() == static_cast<PxConcreteType::Enum>(PxJointConcreteType::eD6);
}

// ---- creation ----

void HingeJoint::Create()
{
    Rebuild();
    Quaternionf own, connected;
    ActorRotations(own, connected);
    m_StartRotation = connected * Conjugate(own);
}

void HingeJoint::Rebuild()
{
    m_SpringInEffect = m_UseSpring && !m_UseMotor;
    PxTransform frame0, frame1;
    if (m_Joint) {
        frame0 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR0);
        frame1 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
    }
    RecreateJoint();
    if (!m_Joint)
        return;
    ApplyAll(frame0, frame1);
    ConnectBodies(false);
}

void HingeJoint::RecreateJoint()
{
    PxRigidActor* before[2] = {nullptr, nullptr};
    if (m_Joint) {
        m_Joint->getActors(before[0], before[1]);
        m_Joint->release();
        m_Joint = nullptr;
    }
    PxRigidActor* own = nullptr;
    PxRigidActor* connected = nullptr;
    if (!PrepareActors(own, connected))
        return;
    PxPhysics& physics = *GetDynamicsSDK();
    if (m_SpringInEffect) {
        PxD6Joint* d6 = PxD6JointCreate(physics, own, PxTransform(), connected, PxTransform());
        if (d6) {
            for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
                d6->setMotion(axis, PxD6Motion::eLOCKED);
            d6->setMotion(PxD6Axis::eTWIST, m_UseLimits ? PxD6Motion::eLIMITED : PxD6Motion::eFREE);
        }
        m_Joint = d6;
    } else {
        m_Joint = PxRevoluteJointCreate(physics, own, PxTransform(), connected, PxTransform());
    }
    if (!m_Joint)
        return;
    m_Joint->userData = static_cast<Joint*>(this);
    PxRigidActor* after[2] = {nullptr, nullptr};
    m_Joint->getActors(after[0], after[1]);
    if (after[0] != before[0] || after[1] != before[1])
        m_FramesDirty = true;
    WakeKitActors();
}

void HingeJoint::ApplyAll(const PxTransform& frame0, const PxTransform& frame1)
{
    ApplyUseLimits();
    if (m_UseLimits)
        ApplyLimits();
    if (m_SpringInEffect)
        ApplySpring();
    if (m_UseMotor) {
        if (PxRevoluteJoint* revolute = Revolute())
            revolute->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        WakeKitActors();
    }
    if (Revolute())
        ApplyMotor();
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR0, frame0);
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR1, frame1);
    WakeKitActors();
}

// ---- the kit's settings ----

void HingeJoint::KitLimitAngles(const JointLimits& limits, float& lower, float& upper)
{
    lower = Radians(Clamp(-limits.max, -kLimitRange, kLimitRange));
    upper = Radians(Clamp(-limits.min, -kLimitRange, kLimitRange));
}

float HingeJoint::KitContactDistance(const JointLimits& limits, float lower, float upper)
{
    if (limits.bounciness > 0)
        return 1e-5f;
    const float stored = limits.contactDistance > 0 ? Clamp(Radians(limits.contactDistance), 0.0f, upper - lower) : 0;
    return std::max(0.2f, stored);
}

void HingeJoint::ApplyLimits()
{
    // Clamped again on the way: whatever path stored them, the kit only gets values in its ranges.
    JointLimits limits = m_Limits;
    ClampLimits(limits);
    float lower = 0, upper = 0;
    KitLimitAngles(limits, lower, upper);
    PxJointAngularLimitPair limit(lower, upper, KitContactDistance(limits, lower, upper));
    limit.restitution = limits.bounciness;
    limit.bounceThreshold = limits.bounceMinVelocity;
    if (PxD6Joint* d6 = D6()) {
        SetTwistMotionFromLimits();
        d6->setTwistLimit(limit);
    } else if (PxRevoluteJoint* revolute = Revolute()) {
        revolute->setLimit(limit);
    }
    WakeKitActors();
}

void HingeJoint::SetTwistMotionFromLimits()
{
    JointLimits limits = m_Limits;
    ClampLimits(limits);
    float lower = 0, upper = 0;
    KitLimitAngles(limits, lower, upper);
    if (PxD6Joint* d6 = D6())
        d6->setMotion(PxD6Axis::eTWIST, lower != upper ? PxD6Motion::eLIMITED : PxD6Motion::eLOCKED);
}

void HingeJoint::ApplyUseLimits()
{
    if (PxRevoluteJoint* revolute = Revolute())
        revolute->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
    else if (m_UseLimits)
        SetTwistMotionFromLimits();
    else if (PxD6Joint* d6 = D6())
        d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
    WakeKitActors();
}

void HingeJoint::ApplyUseMotor()
{
    if (PxRevoluteJoint* revolute = Revolute())
        revolute->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, m_UseMotor);
    WakeKitActors();
}

void HingeJoint::ApplyMotor()
{
    PxRevoluteJoint* revolute = Revolute();
    if (!revolute)
        return;
    JointMotor motor = m_Motor;
    ClampMotor(motor);
    revolute->setDriveVelocity(-Radians(motor.targetVelocity));
    revolute->setDriveForceLimit(motor.force);
    revolute->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, motor.freeSpin != 0);
    WakeKitActors();
}

void HingeJoint::ApplySpring()
{
    PxD6Joint* d6 = D6();
    if (!d6)
        return;
    if (m_SpringInEffect) {
        JointSpring spring = m_Spring;
        ClampSpring(spring);
        d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(spring.spring, spring.damper, kNoLimit, false));
        // A turn by -targetPosition about the joint's x axis.
        const float half = -Radians(spring.targetPosition) / 2;
        d6->setDrivePosition(PxTransform(PxVec3(0, 0, 0), PxQuat(std::sin(half), 0, 0, std::cos(half))));
    } else {
        d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(0, 0, kNoLimit, false));
    }
    WakeKitActors();
}

void HingeJoint::SwitchKind(bool motorChanged)
{
    m_SpringInEffect = m_UseSpring && !m_UseMotor;
    if (!m_Joint)
        return;
    const bool d6 = UsesD6();
    // With neither the motor nor the spring in effect the current kit joint stays, whatever its kind.
    if ((m_UseMotor || m_SpringInEffect) && m_SpringInEffect != d6) {
        Rebuild();
        return;
    }
    if (motorChanged && !d6)
        ApplyUseMotor();
    else if (!motorChanged && d6)
        ApplySpring();
}

// ---- setters ----

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = motor;
    ClampMotor(m_Motor);
    if (Revolute())
        ApplyMotor();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = limits;
    ClampLimits(m_Limits);
    if (!m_Joint)
        return;
    ApplyLimits();
    ApplyUseLimits();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = spring;
    ClampSpring(m_Spring);
    if (D6())
        ApplySpring();
}

void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint)
        ApplyUseLimits();
}

void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    SwitchKind(true);
}

void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    SwitchKind(false);
}

// ---- the angle ----

void HingeJoint::ActorRotations(Quaternionf& own, Quaternionf& connected) const
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    if (m_Joint)
        m_Joint->getActors(actors[0], actors[1]);
    own = RotationOf(actors[0]);
    connected = RotationOf(actors[1]);
}

float HingeJoint::GetAngle() const
{
    if (!m_Joint)
        return 0.0f;
    Quaternionf own, connected;
    ActorRotations(own, connected);
    const Quaternionf r = own * Conjugate(connected) * m_StartRotation;
    const Vector3f vector(r.x, r.y, r.z);
    if (SqrMagnitude(vector) < 1e-16f)
        return 0.0f;
    const float length = Magnitude(vector);
    const float angle = std::fabs(r.w) < 1e-8f ? kPi : 2.0f * std::atan2(length, r.w);
    float degrees = angle * kDegreesPerRadian;
    if (Dot(vector / length, RotateByQuaternion(own, UnitAxis(m_Axis))) < 0)
        degrees = 360.0f - degrees;
    if (degrees > 180.0f)
        degrees -= 360.0f;
    return degrees;
}

float HingeJoint::GetVelocity() const
{
    if (!m_Joint)
        return 0.0f;
    PxRigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    const auto spinOf = [](const PxRigidActor* actor) {
        return actor && actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC
                   ? FromKit(static_cast<const PxRigidDynamic*>(actor)->getAngularVelocity())
                   : Vector3f(0, 0, 0);
    };
    // Along the unit axis, so that a stored axis of another length still gives degrees per second.
    const Vector3f axis = RotateByQuaternion(RotationOf(actors[0]), UnitAxis(m_Axis));
    return Dot(spinOf(actors[0]) - spinOf(actors[1]), axis) * kDegreesPerRadian;
}
