#include "Runtime/Physics2D/RelativeTargetJoints2D.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <cmath>

namespace {
constexpr float kOffsetToRadians = 0.017453292f;
constexpr float kOffsetToDegrees = 57.29578f;
constexpr float kMaxFreeJointSetting = 1000000.0f;
// The awake mode in which a kind writes its settings into the live joint again.
constexpr int kAwakeReapplySettings = 16;

float ClampFreeJointPositive(float value)
{
    return ClampJoint2DValue(value, 0.0f, kMaxFreeJointSetting);
}

float ClampFreeJointUnit(float value)
{
    return ClampJoint2DValue(value, 0.0f, 1.0f);
}

Vector2f FiniteVectorOrZero(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) ? v : Vector2f();
}

Vector2f TransformPositionOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    if (!transform)
        return Vector2f();
    const Vector3f position = transform->GetPosition();
    return Vector2f(position.x, position.y);
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(RelativeJoint2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(TargetJoint2D)

// ---- relative ----

void RelativeJoint2D::RegisterClass()
{
    RegisterDerivedClass<RelativeJoint2D, Joint2D>("RelativeJoint2D", false);
}

void RelativeJoint2D::Reset()
{
    Joint2D::Reset();
    m_MaxForce = m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_LinearOffset = Vector2f();
    m_AngularOffset = 0.0f;
    m_AutoConfigureOffset = true;
}

void RelativeJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    m_MaxForce = ClampFreeJointPositive(m_MaxForce);
    m_MaxTorque = ClampFreeJointPositive(m_MaxTorque);
    m_CorrectionScale = ClampFreeJointUnit(m_CorrectionScale);
    m_LinearOffset = FiniteVectorOrZero(m_LinearOffset);
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

void RelativeJoint2D::CreateJoint()
{
    b2Body *own, *connected;
    if (!BeginCreate(own, connected))
        return;
    if (m_AutoConfigureOffset && !CreatedInPlay()) {
        const float a = Box2DBackend::GetAngle(*own);
        const Vector2f d = Box2DBackend::GetPosition(*connected) - Box2DBackend::GetPosition(*own);
        const float c = std::cos(a), s = std::sin(a);
        m_LinearOffset = Vector2f(c * d.x + s * d.y, -s * d.x + c * d.y);
        m_AngularOffset = (Box2DBackend::GetAngle(*connected) - a) * kOffsetToDegrees;
    }
    Physics2DJointDesc desc;
    desc.type = Physics2DJointType::Motor;
    desc.linearOffset = m_LinearOffset;
    desc.angularOffset = m_AngularOffset * kOffsetToRadians;
    desc.maxForce = ClampFreeJointPositive(m_MaxForce);
    desc.maxTorque = ClampFreeJointPositive(m_MaxTorque);
    desc.correctionFactor = ClampFreeJointUnit(m_CorrectionScale);
    FinishCreate(desc, own, connected);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampFreeJointPositive(force);
    if (GetJoint())
        Box2DBackend::SetJointMaxForceAndTorque(*GetJoint(), m_MaxForce, m_MaxTorque);
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampFreeJointPositive(torque);
    if (GetJoint())
        Box2DBackend::SetJointMaxForceAndTorque(*GetJoint(), m_MaxForce, m_MaxTorque);
}

void RelativeJoint2D::SetCorrectionScale(float scale)
{
    m_CorrectionScale = ClampFreeJointUnit(scale);
    if (GetJoint())
        Box2DBackend::SetJointCorrectionFactor(*GetJoint(), m_CorrectionScale);
}

Vector2f RelativeJoint2D::GetLinearOffset() const
{
    return GetJoint() ? Box2DBackend::GetJointLinearOffset(*GetJoint()) : m_LinearOffset;
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    m_LinearOffset = offset;
    if (GetJoint())
        Box2DBackend::SetJointOffsets(*GetJoint(), m_LinearOffset, Box2DBackend::GetJointAngularOffset(*GetJoint()));
}

float RelativeJoint2D::GetAngularOffset() const
{
    return GetJoint() ? Box2DBackend::GetJointAngularOffset(*GetJoint()) * kOffsetToDegrees : m_AngularOffset;
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    m_AngularOffset = degrees;
    if (GetJoint())
        Box2DBackend::SetJointOffsets(*GetJoint(), Box2DBackend::GetJointLinearOffset(*GetJoint()),
                                      m_AngularOffset * kOffsetToRadians);
}

Vector2f RelativeJoint2D::GetTarget() const
{
    if (!GetJoint())
        return Vector2f();
    const b2Body& connected = *Box2DBackend::GetJointBodyB(*GetJoint());
    const Vector2f offset = Box2DBackend::GetJointLinearOffset(*GetJoint());
    const float phi = Box2DBackend::GetAngle(connected) - Box2DBackend::GetJointAngularOffset(*GetJoint());
    const float c = std::cos(phi), s = std::sin(phi);
    return Box2DBackend::GetPosition(connected) - Vector2f(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
}

void RelativeJoint2D::AwakeAfterLoad(int mode)
{
    Joint2D::AwakeAfterLoad(mode);
    if ((mode & kAwakeReapplySettings) && GetJoint()) {
        SetMaxForce(m_MaxForce);
        SetMaxTorque(m_MaxTorque);
        SetCorrectionScale(m_CorrectionScale);
        Box2DBackend::SetJointOffsets(*GetJoint(), m_LinearOffset, m_AngularOffset * kOffsetToRadians);
    }
}

// ---- target ----

void TargetJoint2D::RegisterClass()
{
    RegisterDerivedClass<TargetJoint2D, Joint2D>("TargetJoint2D", false);
}

void TargetJoint2D::Reset()
{
    Joint2D::Reset();
    m_Anchor = m_Target = Vector2f();
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
    m_AutoConfigureTarget = true;
    DropConnection();
}

void TargetJoint2D::ResetWithScript()
{
    Joint2D::ResetWithScript();
    if (GetGameObjectPtr())
        m_Target = TransformPositionOf(*this);
}

void TargetJoint2D::DropConnection()
{
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
}

void TargetJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    m_Anchor = FiniteVectorOrZero(m_Anchor);
    m_Target = FiniteVectorOrZero(m_Target);
    m_MaxForce = ClampFreeJointPositive(m_MaxForce);
    m_DampingRatio = ClampFreeJointUnit(m_DampingRatio);
    m_Frequency = ClampFreeJointPositive(m_Frequency);
    DropConnection();
}

void TargetJoint2D::CreateJoint()
{
    if (!GetGameObjectPtr() || !IsActive())
        return;
    if (m_AutoConfigureTarget && !CreatedInPlay())
        m_Target = TransformPositionOf(*this);
    DropConnection();
    b2Body *own, *ground;
    if (!BeginCreate(own, ground))
        return;
    Physics2DJointDesc desc;
    desc.type = Physics2DJointType::Mouse;
    desc.target = m_Target;
    const Vector2f scale = OwnScale();
    desc.localAnchorB = Vector2f(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    desc.maxForce = ClampFreeJointPositive(m_MaxForce);
    desc.frequency = ClampFreeJointPositive(m_Frequency);
    desc.dampingRatio = ClampFreeJointUnit(m_DampingRatio);
    FinishCreate(desc, own, ground);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (GetJoint())
        ReCreate(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    m_Target = target;
    if (GetJoint())
        Box2DBackend::SetJointTarget(*GetJoint(), m_Target);
}

void TargetJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampFreeJointPositive(force);
    if (GetJoint())
        Box2DBackend::SetJointMaxForceAndTorque(*GetJoint(), m_MaxForce, 0.0f);
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampFreeJointUnit(ratio);
    if (GetJoint())
        Box2DBackend::SetJointSpring(*GetJoint(), m_Frequency, m_DampingRatio);
}

void TargetJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampFreeJointPositive(frequency);
    if (GetJoint())
        Box2DBackend::SetJointSpring(*GetJoint(), m_Frequency, m_DampingRatio);
}

void TargetJoint2D::AwakeAfterLoad(int mode)
{
    Joint2D::AwakeAfterLoad(mode);
    if ((mode & kAwakeReapplySettings) && GetJoint()) {
        SetTarget(m_Target);
        SetMaxForce(m_MaxForce);
        SetDampingRatio(m_DampingRatio);
        SetFrequency(m_Frequency);
    }
}
