// How scripts and animators move a 2D body: forces, velocities, teleports, moves over one fixed step, frame
// conversions and root motion.
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kToRadians = 0.017453292f;
constexpr float kToDegrees = 57.29578f;

const Transform* TransformOfBody(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject ? gameObject->QueryTransform() : nullptr;
}

// Infinities clamp; NaN stays for the adapter to refuse.
float ClampTeleport(float value)
{
    return std::isnan(value) ? value : std::clamp(value, -Rigidbody2D::kMaxValue, Rigidbody2D::kMaxValue);
}

Vector2f Rotate(float angle, const Vector2f& v)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector2f(c * v.x - s * v.y, s * v.x + c * v.y);
}

bool IsFinite2(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// 1 / the fixed step in double, rounded to single; the time manager keeps the step within [0.0001, 10].
float InverseFixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerObject();
    const double step = time ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedDeltaTime;
    return step > 0.0 ? static_cast<float>(1.0 / step) : 0.0f;
}
} // namespace

// ---- forces ----

void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (!m_Body || Box2DBackend::GetBodyType(*m_Body) != Physics2DBodyType::Dynamic)
        return;
    if (mode == kForce)
        Box2DBackend::ApplyForce(*m_Body, force);
    else
        Box2DBackend::ApplyImpulse(*m_Body, force);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int mode)
{
    if (m_Body)
        AddForce(Rotate(Box2DBackend::GetAngle(*m_Body), force), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode)
{
    if (!m_Body || Box2DBackend::GetBodyType(*m_Body) != Physics2DBodyType::Dynamic)
        return;
    if (mode == kForce)
        Box2DBackend::ApplyForceAtPoint(*m_Body, force, position);
    else
        Box2DBackend::ApplyImpulseAtPoint(*m_Body, force, position);
}

void Rigidbody2D::AddTorque(float torque, int mode)
{
    if (!m_Body || Box2DBackend::GetBodyType(*m_Body) != Physics2DBodyType::Dynamic)
        return;
    if (mode == kForce)
        Box2DBackend::ApplyTorque(*m_Body, torque);
    else
        Box2DBackend::ApplyAngularImpulse(*m_Body, torque);
}

// ---- frames ----

Vector2f Rigidbody2D::GetPoint(const Vector2f& worldPoint) const
{
    if (!m_Body)
        return Vector2f();
    return Rotate(-Box2DBackend::GetAngle(*m_Body), worldPoint - Box2DBackend::GetPosition(*m_Body));
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& bodyPoint) const
{
    if (!m_Body)
        return Vector2f();
    return Rotate(Box2DBackend::GetAngle(*m_Body), bodyPoint) + Box2DBackend::GetPosition(*m_Body);
}

Vector2f Rigidbody2D::GetVector(const Vector2f& worldVector) const
{
    return m_Body ? Rotate(-Box2DBackend::GetAngle(*m_Body), worldVector) : Vector2f();
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& bodyVector) const
{
    return m_Body ? Rotate(Box2DBackend::GetAngle(*m_Body), bodyVector) : Vector2f();
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& worldPoint) const
{
    if (!m_Body)
        return Vector2f();
    const Vector2f v = GetVelocity();
    const float w = GetAngularVelocity() * kToRadians;
    const Vector2f c = Box2DBackend::GetWorldCenter(*m_Body);
    return Vector2f(v.x - w * (worldPoint.y - c.y), v.y + w * (worldPoint.x - c.x));
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& bodyPoint) const
{
    return m_Body ? GetPointVelocity(GetRelativePoint(bodyPoint)) : Vector2f();
}

// ---- velocities ----

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_InterpolationRecord.movePositionPending)
        return m_InterpolationRecord.savedLinearVelocity;
    return m_Body ? Box2DBackend::GetLinearVelocity(*m_Body) : Vector2f();
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    // A refused value must not wait in the saved velocity either.
    if (!Box2DBackend::AcceptFinite(&velocity.x, 2, "velocity"))
        return;
    if (m_InterpolationRecord.movePositionPending) {
        m_InterpolationRecord.savedLinearVelocity = velocity;
        return;
    }
    if (!m_Body || Box2DBackend::GetBodyType(*m_Body) == Physics2DBodyType::Static)
        return;
    if (Dot(velocity, velocity) > 0.0f)
        Box2DBackend::SetAwake(*m_Body, true);
    Box2DBackend::SetLinearVelocity(*m_Body, velocity);
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_InterpolationRecord.moveRotationPending)
        return m_InterpolationRecord.savedAngularVelocity * kToDegrees;
    return m_Body ? Box2DBackend::GetAngularVelocity(*m_Body) * kToDegrees : 0.0f;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    const float velocity = degreesPerSecond * kToRadians;
    if (!Box2DBackend::AcceptFinite(&velocity, 1, "angular velocity"))
        return;
    if (m_InterpolationRecord.moveRotationPending) {
        m_InterpolationRecord.savedAngularVelocity = velocity;
        return;
    }
    if (!m_Body || Box2DBackend::GetBodyType(*m_Body) == Physics2DBodyType::Static ||
        Box2DBackend::IsFixedRotation(*m_Body))
        return;
    if (velocity != 0.0f)
        Box2DBackend::SetAwake(*m_Body, true);
    Box2DBackend::SetAngularVelocity(*m_Body, velocity);
}

// ---- pose ----

Vector2f Rigidbody2D::GetPosition() const
{
    if (m_Body)
        return Box2DBackend::GetPosition(*m_Body);
    const Transform* transform = TransformOfBody(*this);
    if (!transform)
        return Vector2f();
    const Vector3f position = transform->GetPosition();
    return Vector2f(position.x, position.y);
}

float Rigidbody2D::GetRotation() const
{
    if (m_Body)
        return Box2DBackend::GetAngle(*m_Body) * kToDegrees;
    const Transform* transform = TransformOfBody(*this);
    return transform ? QuaternionToAngle2D(transform->GetRotation()) * kToDegrees : 0.0f;
}

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (!m_Body)
        return;
    const Vector2f clamped(ClampTeleport(position.x), ClampTeleport(position.y));
    if (!Box2DBackend::SetTransform(*m_Body, clamped, Box2DBackend::GetAngle(*m_Body)))
        return;
    Box2DBackend::SetAwake(*m_Body, true);
    FinishMovePosition();
    m_InterpolationRecord.Invalidate();
    RefreshAttachedJoints();
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (!m_Body)
        return;
    const float angle = ClampTeleport(degrees) * kToRadians;
    if (!Box2DBackend::SetTransform(*m_Body, Box2DBackend::GetPosition(*m_Body), angle))
        return;
    Box2DBackend::SetAwake(*m_Body, true);
    FinishMoveRotation();
    m_InterpolationRecord.Invalidate();
    RefreshAttachedJoints();
}

void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (!m_Body)
        return;
    // A target beyond the teleport range would carry the body out of it in one step.
    const Vector2f clamped(ClampTeleport(target.x), ClampTeleport(target.y));
    const Vector2f velocity = (clamped - Box2DBackend::GetPosition(*m_Body)) * InverseFixedDeltaTime();
    if (!Box2DBackend::AcceptFinite(&velocity.x, 2, "move target"))
        return;
    RigidbodyInterpolation2D& record = m_InterpolationRecord;
    if (!record.movePositionPending)
        record.savedLinearVelocity = Box2DBackend::GetLinearVelocity(*m_Body);
    if (Box2DBackend::GetBodyType(*m_Body) != Physics2DBodyType::Static) {
        if (Dot(velocity, velocity) > 0.0f)
            Box2DBackend::SetAwake(*m_Body, true);
        Box2DBackend::SetLinearVelocity(*m_Body, velocity);
    }
    record.movePositionPending = true;
    ApplyDamping();
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (!m_Body)
        return;
    const float difference = ClampTeleport(degrees) * kToRadians - Box2DBackend::GetAngle(*m_Body);
    // The shortest signed turn.
    const float turn = std::atan2(std::sin(difference), std::cos(difference));
    const float velocity = turn * InverseFixedDeltaTime();
    if (!Box2DBackend::AcceptFinite(&velocity, 1, "move angle"))
        return;
    RigidbodyInterpolation2D& record = m_InterpolationRecord;
    if (!record.moveRotationPending)
        record.savedAngularVelocity = Box2DBackend::GetAngularVelocity(*m_Body);
    if (Box2DBackend::GetBodyType(*m_Body) != Physics2DBodyType::Static && !Box2DBackend::IsFixedRotation(*m_Body)) {
        if (velocity * velocity > 0.0f)
            Box2DBackend::SetAwake(*m_Body, true);
        Box2DBackend::SetAngularVelocity(*m_Body, velocity);
    }
    record.moveRotationPending = true;
    ApplyDamping();
}

void Rigidbody2D::FinishMovePosition()
{
    RigidbodyInterpolation2D& record = m_InterpolationRecord;
    if (!record.movePositionPending)
        return;
    record.movePositionPending = false;
    if (m_Body && Box2DBackend::GetBodyType(*m_Body) != Physics2DBodyType::Static) {
        const Vector2f saved = record.savedLinearVelocity;
        if (Dot(saved, saved) > 0.0f)
            Box2DBackend::SetAwake(*m_Body, true);
        Box2DBackend::SetLinearVelocity(*m_Body, saved);
    }
    ApplyDamping();
}

void Rigidbody2D::FinishMoveRotation()
{
    RigidbodyInterpolation2D& record = m_InterpolationRecord;
    if (!record.moveRotationPending)
        return;
    record.moveRotationPending = false;
    if (m_Body && Box2DBackend::GetBodyType(*m_Body) != Physics2DBodyType::Static &&
        !Box2DBackend::IsFixedRotation(*m_Body)) {
        if (record.savedAngularVelocity != 0.0f)
            Box2DBackend::SetAwake(*m_Body, true);
        Box2DBackend::SetAngularVelocity(*m_Body, record.savedAngularVelocity);
    }
    ApplyDamping();
}

// ---- root motion ----

void Rigidbody2D::ApplyRootMotion(AnimatorMoveRecord& record, float inverseDeltaTime)
{
    if (!m_Body || record.applied)
        return;
    const float targetAngle = QuaternionToAngle2D(record.rotation);
    const Physics2DBodyType type = Box2DBackend::GetBodyType(*m_Body);
    if (type == Physics2DBodyType::Kinematic) {
        const Vector2f position = Box2DBackend::GetPosition(*m_Body);
        Box2DBackend::SetTransform(
            *m_Body, Vector2f(position.x + record.deltaPosition.x, position.y + record.deltaPosition.y), targetAngle);
    } else {
        const Transform* transform = TransformOfBody(*this);
        const Quaternionf r = transform ? transform->GetRotation() : Quaternionf::Identity();
        const Quaternionf inverse = Conjugate(r);
        const Vector2f velocity = GetVelocity();
        const Vector3f local = RotateByQuaternion(inverse, Vector3f(velocity.x, velocity.y, 0.0f));
        Vector3f root = RotateByQuaternion(inverse, record.deltaPosition * inverseDeltaTime);
        const float g = record.gravityWeight;
        root.y = (1.0f - g) * root.y + g * local.y;
        if (m_GravityScale > 0.0f && type == Physics2DBodyType::Dynamic) {
            Box2DBackend::SetAwake(*m_Body, true);
            const Physics2DSettings* settings = GetPhysics2DSettings();
            const b2World* world = GetPhysics2DWorld();
            const Vector2f gravity =
                settings ? settings->GetGravity() : (world ? Box2DBackend::GetGravity(*world) : Vector2f());
            // Gravity keeps only the share g of its pull.
            if (Box2DBackend::IsAwake(*m_Body) && g != 1.0f)
                Box2DBackend::ApplyForce(*m_Body, gravity * (-(1.0f - g) * m_GravityScale * m_Mass));
        }
        const Vector3f world = RotateByQuaternion(r, root);
        if (type != Physics2DBodyType::Static) {
            const Vector2f newVelocity(world.x, world.y);
            if (IsFinite2(newVelocity) && Dot(newVelocity, newVelocity) > 0.0f)
                Box2DBackend::SetAwake(*m_Body, true);
            Box2DBackend::SetLinearVelocity(*m_Body, newVelocity);
        }
        MoveRotation(targetAngle * kToDegrees);
    }
    Box2DBackend::SetAwake(*m_Body, true);
    record.applied = true;
}
