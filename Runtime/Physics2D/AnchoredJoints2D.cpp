#include "Runtime/Physics2D/AnchoredJoints2D.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kJointToRadians = 0.017453292f;
constexpr float kJointToDegrees = 57.29578f;
constexpr float kJointMaxValue = 1000000.0f;
constexpr float kMinDistance = 0.005f;
// The awake mode in which a kind writes its settings into the live joint again.
constexpr int kAwakeReapply = 16;

float ClampJointValue(float value, float low, float high)
{
    return ClampJoint2DValue(value, low, high);
}

float ClampJointDistance(float distance)
{
    return ClampJointValue(distance, kMinDistance, kJointMaxValue);
}

float ClampJointSigned(float value)
{
    return ClampJointValue(value, -kJointMaxValue, kJointMaxValue);
}

float ClampJointUnit(float value)
{
    return ClampJointValue(value, 0.0f, 1.0f);
}

float ClampJointPositive(float value)
{
    return ClampJointValue(value, 0.0f, kJointMaxValue);
}

JointMotor2D ClampJointMotor(const JointMotor2D& motor)
{
    JointMotor2D clamped;
    clamped.m_MotorSpeed = ClampJointSigned(motor.m_MotorSpeed);
    clamped.m_MaximumMotorForce = ClampJointPositive(motor.m_MaximumMotorForce);
    return clamped;
}

Vector2f ScaledAnchor(const Vector2f& v, const Vector2f& scale)
{
    return Vector2f(v.x * scale.x, v.y * scale.y);
}

// The stored motor and limits into the live joint (the setters turn both on), then both flags as they were.
template <typename Joint> void ReapplyMotorAndLimits(Joint& joint)
{
    const bool useMotor = joint.GetUseMotor(), useLimits = joint.GetUseLimits();
    const auto motor = joint.GetMotor();
    const auto limits = joint.GetLimits();
    joint.SetMotor(motor);
    joint.SetLimits(limits);
    joint.SetUseMotor(useMotor);
    joint.SetUseLimits(useLimits);
}

// A stored value scripts or data may have made non-finite is not pushed into the library.
bool IsFiniteSetting(float value)
{
    return std::isfinite(value);
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(DistanceJoint2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(SpringJoint2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(HingeJoint2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(SliderJoint2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(WheelJoint2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(FixedJoint2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(FrictionJoint2D)

// ---- the saved reference angle ----

void ReferenceAngleJoint2D::DestroyJoint(bool forget)
{
    if (forget) {
        m_HasSavedReference = false;
    } else if (b2Joint* joint = GetJoint()) {
        m_SavedReferenceAngle = Box2DBackend::GetJointReferenceAngle(*joint);
        m_HasSavedReference = true;
    }
    AnchoredJoint2D::DestroyJoint(forget);
}

float ReferenceAngleJoint2D::ReferenceAngleFor(const b2Body& own, const b2Body& connected) const
{
    if (m_HasSavedReference)
        return m_SavedReferenceAngle;
    return Box2DBackend::GetAngle(connected) - Box2DBackend::GetAngle(own);
}

float ReferenceAngleJoint2D::GetReferenceAngle() const
{
    return GetJoint() ? Box2DBackend::GetJointReferenceAngle(*GetJoint()) * kJointToDegrees : 0.0f;
}

// ---- distance ----

void DistanceJoint2D::RegisterClass()
{
    RegisterDerivedClass<DistanceJoint2D, AnchoredJoint2D>("DistanceJoint2D", false);
}

void DistanceJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampJointDistance(m_Distance);
}

void DistanceJoint2D::CreateJoint()
{
    b2Body *own, *connected;
    if (!BeginCreate(own, connected))
        return;
    Physics2DJointDesc desc;
    ComputeLibraryAnchors(*own, *connected, desc.localAnchorA, desc.localAnchorB);
    if (m_AutoConfigureDistance && !CreatedInPlay())
        m_Distance = ClampJointDistance(WorldAnchorDistance(*own, *connected, desc.localAnchorA, desc.localAnchorB));
    desc.type = m_MaxDistanceOnly ? Physics2DJointType::Rope : Physics2DJointType::Distance;
    desc.length = ClampJointDistance(m_Distance);
    desc.frequency = 0.0f;
    desc.dampingRatio = 1.0f;
    FinishCreate(desc, own, connected);
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJointDistance(distance);
    if (GetJoint())
        Box2DBackend::SetJointLength(*GetJoint(), m_Distance);
}

void DistanceJoint2D::SetMaxDistanceOnly(bool value)
{
    if (value == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = value;
    ReCreate(false);
}

void DistanceJoint2D::AwakeAfterLoad(int mode)
{
    AnchoredJoint2D::AwakeAfterLoad(mode);
    if ((mode & kAwakeReapply) && GetJoint())
        SetDistance(m_Distance);
}

// ---- spring ----

void SpringJoint2D::RegisterClass()
{
    RegisterDerivedClass<SpringJoint2D, AnchoredJoint2D>("SpringJoint2D", false);
}

void SpringJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampJointDistance(m_Distance);
    m_DampingRatio = ClampJointUnit(m_DampingRatio);
    m_Frequency = ClampJointPositive(m_Frequency);
}

void SpringJoint2D::CreateJoint()
{
    b2Body *own, *connected;
    if (!BeginCreate(own, connected))
        return;
    Physics2DJointDesc desc;
    ComputeLibraryAnchors(*own, *connected, desc.localAnchorA, desc.localAnchorB);
    if (m_AutoConfigureDistance && !CreatedInPlay())
        m_Distance = ClampJointDistance(WorldAnchorDistance(*own, *connected, desc.localAnchorA, desc.localAnchorB));
    desc.type = Physics2DJointType::Distance;
    desc.length = ClampJointDistance(m_Distance);
    desc.frequency = ClampJointPositive(m_Frequency);
    desc.dampingRatio = ClampJointUnit(m_DampingRatio);
    FinishCreate(desc, own, connected);
}

void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJointDistance(distance);
    if (GetJoint())
        Box2DBackend::SetJointLength(*GetJoint(), m_Distance);
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJointUnit(ratio);
    if (GetJoint())
        Box2DBackend::SetJointSpring(*GetJoint(), m_Frequency, m_DampingRatio);
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJointPositive(frequency);
    if (GetJoint())
        Box2DBackend::SetJointSpring(*GetJoint(), m_Frequency, m_DampingRatio);
}

void SpringJoint2D::AwakeAfterLoad(int mode)
{
    AnchoredJoint2D::AwakeAfterLoad(mode);
    if ((mode & kAwakeReapply) && GetJoint()) {
        SetDistance(m_Distance);
        SetDampingRatio(m_DampingRatio);
        SetFrequency(m_Frequency);
    }
}

// ---- hinge ----

void HingeJoint2D::RegisterClass()
{
    RegisterDerivedClass<HingeJoint2D, AnchoredJoint2D>("HingeJoint2D", false);
}

void HingeJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
    ClearSavedReference();
}

void HingeJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampJointMotor(m_Motor);
    m_AngleLimits.m_LowerAngle = ClampJointSigned(m_AngleLimits.m_LowerAngle);
    m_AngleLimits.m_UpperAngle = ClampJointSigned(m_AngleLimits.m_UpperAngle);
}

void HingeJoint2D::CreateJoint()
{
    b2Body *own, *connected;
    if (!BeginCreate(own, connected))
        return;
    Physics2DJointDesc desc;
    desc.type = Physics2DJointType::Revolute;
    ComputeLibraryAnchors(*own, *connected, desc.localAnchorA, desc.localAnchorB);
    desc.referenceAngle = ReferenceAngleFor(*own, *connected);
    desc.enableLimit = m_UseLimits;
    const float lower = ClampJointSigned(m_AngleLimits.m_LowerAngle) * kJointToRadians;
    const float upper = ClampJointSigned(m_AngleLimits.m_UpperAngle) * kJointToRadians;
    desc.lower = std::min(lower, upper);
    desc.upper = std::max(lower, upper);
    desc.enableMotor = m_UseMotor;
    desc.motorSpeed = ClampJointSigned(m_Motor.m_MotorSpeed) * kJointToRadians;
    desc.maxMotor = ClampJointPositive(m_Motor.m_MaximumMotorForce);
    FinishCreate(desc, own, connected);
}

void HingeJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (GetJoint())
        Box2DBackend::EnableJointMotor(*GetJoint(), use);
}

void HingeJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (GetJoint())
        Box2DBackend::EnableJointLimit(*GetJoint(), use);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampJointMotor(motor);
    m_UseMotor = true;
    if (b2Joint* joint = GetJoint()) {
        Box2DBackend::EnableJointMotor(*joint, true);
        Box2DBackend::SetJointMotor(*joint, m_Motor.m_MotorSpeed * kJointToRadians, m_Motor.m_MaximumMotorForce);
    }
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = ClampJointSigned(limits.m_LowerAngle);
    m_AngleLimits.m_UpperAngle = ClampJointSigned(limits.m_UpperAngle);
    m_UseLimits = true;
    if (b2Joint* joint = GetJoint()) {
        const float lower = m_AngleLimits.m_LowerAngle * kJointToRadians;
        const float upper = m_AngleLimits.m_UpperAngle * kJointToRadians;
        Box2DBackend::EnableJointLimit(*joint, true);
        Box2DBackend::SetJointLimits(*joint, std::min(lower, upper), std::max(lower, upper));
    }
}

int HingeJoint2D::GetLimitState() const
{
    return GetJoint() ? Box2DBackend::GetJointLimitState(*GetJoint()) : kJointLimitInactive;
}

float HingeJoint2D::GetJointAngle() const
{
    const b2Joint* joint = GetJoint();
    if (!joint)
        return 0.0f;
    const float a = Box2DBackend::GetAngle(*Box2DBackend::GetJointBodyA(*joint));
    const float b = Box2DBackend::GetAngle(*Box2DBackend::GetJointBodyB(*joint));
    return (b - a - Box2DBackend::GetJointReferenceAngle(*joint)) * kJointToDegrees;
}

float HingeJoint2D::GetJointSpeed() const
{
    return RelativeAngularSpeed() * kJointToDegrees;
}

float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    return MotorOutput(timeStep);
}

void HingeJoint2D::AwakeAfterLoad(int mode)
{
    AnchoredJoint2D::AwakeAfterLoad(mode);
    if ((mode & kAwakeReapply) && GetJoint())
        ReapplyMotorAndLimits(*this);
}

// ---- slider ----

void SliderJoint2D::RegisterClass()
{
    RegisterDerivedClass<SliderJoint2D, AnchoredJoint2D>("SliderJoint2D", false);
}

void SliderJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
    ClearSavedReference();
}

void SliderJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Angle = ClampJointSigned(m_Angle);
    m_Motor = ClampJointMotor(m_Motor);
    m_TranslationLimits.m_LowerTranslation = ClampJointSigned(m_TranslationLimits.m_LowerTranslation);
    m_TranslationLimits.m_UpperTranslation =
        std::max(ClampJointSigned(m_TranslationLimits.m_UpperTranslation), m_TranslationLimits.m_LowerTranslation);
}

void SliderJoint2D::CreateJoint()
{
    b2Body *own, *connected;
    if (!BeginCreate(own, connected))
        return;
    Physics2DJointDesc desc;
    desc.type = Physics2DJointType::Prismatic;
    ComputeLibraryAnchors(*own, *connected, desc.localAnchorA, desc.localAnchorB);
    if (m_AutoConfigureAngle && !CreatedInPlay()) {
        const Vector2f d = WorldPoint(*connected, desc.localAnchorB) - WorldPoint(*own, desc.localAnchorA);
        m_Angle = ClampJointSigned(std::atan2(d.y, d.x) * kJointToDegrees);
    }
    const float theta = ClampJointSigned(m_Angle) * kJointToRadians;
    desc.localAxisA = Vector2f(std::cos(theta), std::sin(theta));
    desc.referenceAngle = ReferenceAngleFor(*own, *connected);
    desc.enableLimit = m_UseLimits;
    const float lower = ClampJointSigned(m_TranslationLimits.m_LowerTranslation);
    const float upper = ClampJointSigned(m_TranslationLimits.m_UpperTranslation);
    desc.lower = std::min(lower, upper);
    desc.upper = std::max(lower, upper);
    desc.enableMotor = m_UseMotor;
    desc.maxMotor = ClampJointPositive(m_Motor.m_MaximumMotorForce);
    desc.motorSpeed = ClampJointSigned(m_Motor.m_MotorSpeed);
    FinishCreate(desc, own, connected);
}

void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = ClampJointSigned(degrees);
    if (GetJoint())
        ReCreate(true);
}

void SliderJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (GetJoint())
        Box2DBackend::EnableJointMotor(*GetJoint(), use);
}

void SliderJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (GetJoint())
        Box2DBackend::EnableJointLimit(*GetJoint(), use);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampJointMotor(motor);
    m_UseMotor = true;
    if (b2Joint* joint = GetJoint()) {
        Box2DBackend::EnableJointMotor(*joint, true);
        Box2DBackend::SetJointMotor(*joint, m_Motor.m_MotorSpeed, m_Motor.m_MaximumMotorForce);
    }
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits.m_LowerTranslation = ClampJointSigned(limits.m_LowerTranslation);
    m_TranslationLimits.m_UpperTranslation =
        std::max(ClampJointSigned(limits.m_UpperTranslation), m_TranslationLimits.m_LowerTranslation);
    m_UseLimits = true;
    if (b2Joint* joint = GetJoint()) {
        Box2DBackend::EnableJointLimit(*joint, true);
        Box2DBackend::SetJointLimits(*joint, m_TranslationLimits.m_LowerTranslation,
                                     m_TranslationLimits.m_UpperTranslation);
    }
}

int SliderJoint2D::GetLimitState() const
{
    return GetJoint() ? Box2DBackend::GetJointLimitState(*GetJoint()) : kJointLimitInactive;
}

float SliderJoint2D::GetJointTranslation() const
{
    return GetJoint() ? Box2DBackend::GetJointTranslation(*GetJoint()) : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    return GetJoint() ? Box2DBackend::GetJointLinearSpeed(*GetJoint()) : 0.0f;
}

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    return MotorOutput(timeStep);
}

void SliderJoint2D::AwakeAfterLoad(int mode)
{
    AnchoredJoint2D::AwakeAfterLoad(mode);
    if ((mode & kAwakeReapply) && GetJoint())
        ReapplyMotorAndLimits(*this);
}

// ---- wheel ----

void WheelJoint2D::RegisterClass()
{
    RegisterDerivedClass<WheelJoint2D, AnchoredJoint2D>("WheelJoint2D", false);
}

void WheelJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Suspension.m_DampingRatio = ClampJointUnit(m_Suspension.m_DampingRatio);
    m_Suspension.m_Frequency = ClampJointPositive(m_Suspension.m_Frequency);
    m_Suspension.m_Angle = ClampJointSigned(m_Suspension.m_Angle);
    m_Motor = ClampJointMotor(m_Motor);
}

void WheelJoint2D::CreateJoint()
{
    // Never attached to the ground body.
    if (!m_ConnectedRigidBody.Resolve())
        return;
    b2Body *own, *connected;
    if (!BeginCreate(own, connected))
        return;
    // Script values are stored unclamped; the library takes only finite ones.
    const float values[] = {m_Suspension.m_Angle, m_Suspension.m_Frequency, m_Suspension.m_DampingRatio,
                            m_Motor.m_MotorSpeed, m_Motor.m_MaximumMotorForce};
    for (float value : values)
        if (!IsFiniteSetting(value))
            return;
    Physics2DJointDesc desc;
    desc.type = Physics2DJointType::Wheel;
    desc.localAnchorA = ScaledAnchor(m_Anchor, OwnScale());
    desc.localAnchorB = ScaledAnchor(m_ConnectedAnchor, ConnectedScale());
    const float theta = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    desc.localAxisA = Vector2f(std::cos(theta), std::sin(theta));
    desc.enableMotor = m_UseMotor;
    desc.maxMotor = std::max(m_Motor.m_MaximumMotorForce, 0.0f);
    desc.motorSpeed = m_Motor.m_MotorSpeed * kJointToRadians;
    desc.frequency = std::max(m_Suspension.m_Frequency, 0.0f);
    desc.dampingRatio = m_Suspension.m_DampingRatio;
    FinishCreate(desc, own, connected);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    ReCreate(false);
}

void WheelJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (GetJoint())
        Box2DBackend::EnableJointMotor(*GetJoint(), use);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    m_UseMotor = true;
    if (b2Joint* joint = GetJoint()) {
        Box2DBackend::EnableJointMotor(*joint, true);
        Box2DBackend::SetJointMotor(*joint, m_Motor.m_MotorSpeed * kJointToRadians,
                                    std::max(m_Motor.m_MaximumMotorForce, 0.0f));
    }
}

float WheelJoint2D::GetJointTranslation() const
{
    return GetJoint() ? Box2DBackend::GetJointTranslation(*GetJoint()) : 0.0f;
}

float WheelJoint2D::GetJointSpeed() const
{
    return RelativeAngularSpeed() * kJointToDegrees;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    return MotorOutput(timeStep);
}

void WheelJoint2D::AwakeAfterLoad(int mode)
{
    AnchoredJoint2D::AwakeAfterLoad(mode);
    b2Joint* joint = GetJoint();
    if (!(mode & kAwakeReapply) || !joint)
        return;
    const bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    m_UseMotor = useMotor;
    Box2DBackend::EnableJointMotor(*joint, useMotor);
}

// ---- fixed ----

void FixedJoint2D::RegisterClass()
{
    RegisterDerivedClass<FixedJoint2D, AnchoredJoint2D>("FixedJoint2D", false);
}

void FixedJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
    ClearSavedReference();
}

void FixedJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_DampingRatio = ClampJointUnit(m_DampingRatio);
    m_Frequency = ClampJointPositive(m_Frequency);
}

void FixedJoint2D::CreateJoint()
{
    b2Body *own, *connected;
    if (!BeginCreate(own, connected))
        return;
    Physics2DJointDesc desc;
    desc.type = Physics2DJointType::Weld;
    ComputeLibraryAnchors(*own, *connected, desc.localAnchorA, desc.localAnchorB);
    desc.referenceAngle = ReferenceAngleFor(*own, *connected);
    desc.frequency = ClampJointPositive(m_Frequency);
    desc.dampingRatio = ClampJointUnit(m_DampingRatio);
    FinishCreate(desc, own, connected);
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJointUnit(ratio);
    if (GetJoint())
        Box2DBackend::SetJointSpring(*GetJoint(), m_Frequency, m_DampingRatio);
}

void FixedJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJointPositive(frequency);
    if (GetJoint())
        Box2DBackend::SetJointSpring(*GetJoint(), m_Frequency, m_DampingRatio);
}

void FixedJoint2D::AwakeAfterLoad(int mode)
{
    AnchoredJoint2D::AwakeAfterLoad(mode);
    if ((mode & kAwakeReapply) && GetJoint()) {
        SetDampingRatio(m_DampingRatio);
        SetFrequency(m_Frequency);
    }
}

// ---- friction ----

void FrictionJoint2D::RegisterClass()
{
    RegisterDerivedClass<FrictionJoint2D, AnchoredJoint2D>("FrictionJoint2D", false);
}

void FrictionJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

void FrictionJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_MaxForce = ClampJointPositive(m_MaxForce);
    m_MaxTorque = ClampJointPositive(m_MaxTorque);
}

void FrictionJoint2D::CreateJoint()
{
    b2Body *own, *connected;
    if (!BeginCreate(own, connected))
        return;
    Physics2DJointDesc desc;
    desc.type = Physics2DJointType::Friction;
    ComputeLibraryAnchors(*own, *connected, desc.localAnchorA, desc.localAnchorB);
    desc.maxForce = ClampJointPositive(m_MaxForce);
    desc.maxTorque = ClampJointPositive(m_MaxTorque);
    FinishCreate(desc, own, connected);
}

void FrictionJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampJointPositive(force);
    if (GetJoint())
        Box2DBackend::SetJointMaxForceAndTorque(*GetJoint(), m_MaxForce, m_MaxTorque);
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampJointPositive(torque);
    if (GetJoint())
        Box2DBackend::SetJointMaxForceAndTorque(*GetJoint(), m_MaxForce, m_MaxTorque);
}

void FrictionJoint2D::AwakeAfterLoad(int mode)
{
    AnchoredJoint2D::AwakeAfterLoad(mode);
    if ((mode & kAwakeReapply) && GetJoint()) {
        SetMaxForce(m_MaxForce);
        SetMaxTorque(m_MaxTorque);
    }
}
