#include "Runtime/Physics2D/ConstantForce2D.h"

#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>

namespace {
constexpr float kPushTorqueToRadians = 0.017453292f;
constexpr int kPushForceMode = 0;

bool IsFinitePush(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ConstantForce2D)

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(int label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

void PhysicsUpdateBehaviour2D::RegisterClass()
{
    RegisterDerivedClass<PhysicsUpdateBehaviour2D, Behaviour>("PhysicsUpdateBehaviour2D", true);
}

void PhysicsUpdateBehaviour2D::AddToManager()
{
    if (BehaviourUpdateList* list = GetFixedUpdateBehaviourManager())
        list->AddBehaviour(m_FixedUpdateNode, kFixedUpdateOrder);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    BehaviourUpdateList::RemoveBehaviour(m_FixedUpdateNode);
}

void ConstantForce2D::RegisterClass()
{
    RegisterDerivedClass<ConstantForce2D, PhysicsUpdateBehaviour2D>("ConstantForce2D", false);
}

void ConstantForce2D::Reset()
{
    PhysicsUpdateBehaviour2D::Reset();
    m_Force = m_RelativeForce = Vector2f();
    m_Torque = 0.0f;
}

void ConstantForce2D::SetForce(const Vector2f& force)
{
    m_Force = IsFinitePush(force) ? force : Vector2f();
}

void ConstantForce2D::SetRelativeForce(const Vector2f& force)
{
    m_RelativeForce = IsFinitePush(force) ? force : Vector2f();
}

void ConstantForce2D::SetTorque(float torque)
{
    m_Torque = std::isfinite(torque) ? torque : 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    PhysicsUpdateBehaviour2D::CheckConsistency();
    if (!IsFinitePush(m_Force))
        m_Force = Vector2f();
    if (!IsFinitePush(m_RelativeForce))
        m_RelativeForce = Vector2f();
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

void ConstantForce2D::FixedUpdate()
{
    GameObject* gameObject = GetGameObjectPtr();
    auto* body =
        gameObject ? static_cast<Rigidbody2D*>(gameObject->FindComponentExactClass(Rigidbody2D::kClassID)) : nullptr;
    if (!body)
        return;
    // A script may store a value that is not finite: it pushes nothing rather than a refusal every step. A push
    // wakes the body whatever its size, so once one was made a zero push adds nothing (and a zero relative force
    // saves turning it by the body's angle).
    bool pushed = false;
    if (IsFinitePush(m_Force)) {
        body->AddForce(m_Force, kPushForceMode);
        pushed = true;
    }
    if (IsFinitePush(m_RelativeForce) && (!pushed || m_RelativeForce.x != 0.0f || m_RelativeForce.y != 0.0f)) {
        body->AddRelativeForce(m_RelativeForce, kPushForceMode);
        pushed = true;
    }
    const float torque = m_Torque * kPushTorqueToRadians;
    if (std::isfinite(torque) && (!pushed || torque != 0.0f))
        body->AddTorque(torque, kPushForceMode);
}
