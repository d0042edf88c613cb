#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace PhysicsConversions;

namespace {
// A stored vector that is not finite pushes with nothing, like a zero one: the kit would refuse it every step.
Vector3f FiniteOrZero(const Vector3f& v)
{
    return IsFinite(v) ? v : Vector3f(0, 0, 0);
}
} // namespace

ConstantForce::ConstantForce(int label, ObjectCreationMode mode) : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

void ConstantForce::RegisterClass()
{
    RegisterDerivedClass<ConstantForce, Behaviour>("ConstantForce", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ConstantForce)

void ConstantForce::Reset()
{
    Behaviour::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0, 0, 0);
}

void ConstantForce::AddToManager()
{
    if (BehaviourUpdateList* list = GetFixedUpdateBehaviourManager())
        list->AddBehaviour(m_FixedUpdateNode, kFixedUpdateOrder);
}

void ConstantForce::RemoveFromManager()
{
    BehaviourUpdateList::RemoveBehaviour(m_FixedUpdateNode);
}

void ConstantForce::FixedUpdate()
{
    GameObject* gameObject = GetGameObjectPtr();
    auto* body =
        gameObject ? static_cast<Rigidbody*>(gameObject->FindComponentExactClass(Rigidbody::kClassID)) : nullptr;
    if (!body) {
        ReportMessage("ConstantForce requires a Rigidbody component, but non is present.", 0, "", __LINE__,
                      kReportError, GetInstanceID());
        return;
    }
    body->AddForce(FiniteOrZero(m_Force), 0);
    body->AddRelativeForce(FiniteOrZero(m_RelativeForce), 0);
    body->AddTorque(FiniteOrZero(m_Torque), 0);
    body->AddRelativeTorque(FiniteOrZero(m_RelativeTorque), 0);
}
