#include "Runtime/Physics2D/Joint2D.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DerivedFieldRenames.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"

#include <cmath>
#include <cstdio>

namespace {
bool IsFiniteAnchor(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Below zero and NaN become 0; +infinity stays (never breaks).
float ClampBreakLimit(float value)
{
    return value >= 0.0f ? value : 0.0f;
}

Vector2f RotateByAngle(float angle, const Vector2f& v)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector2f(c * v.x - s * v.y, s * v.x + c * v.y);
}

Vector2f UnrotateByAngle(float angle, const Vector2f& v)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector2f(c * v.x + s * v.y, -s * v.x + c * v.y);
}

Vector2f LossyScale2D(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    if (!transform)
        return Vector2f(1, 1);
    const Vector3f scale = transform->GetLossyScale();
    return Vector2f(scale.x, scale.y);
}

// A division by a scale component that is 0 (or not finite) keeps the unscaled value.
float UnscaleAnchor(float value, float scale)
{
    const float result = value / scale;
    return std::isfinite(result) ? result : value;
}
} // namespace

// ---- Joint2D ----

Joint2D::Joint2D(int label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_BreakNode.joint = this;
}

Joint2D::~Joint2D()
{
    Joint2D::DestroyJoint(false);
    m_BreakNode.Unlink();
}

void Joint2D::RegisterClass()
{
    if (FindClassInfo(kClassID))
        return;
    if (!FindClassInfo(Behaviour::kClassID))
        Behaviour::RegisterClass();
    RegisterObjectClass(kClassID, Behaviour::kClassID, "Joint2D", static_cast<int>(sizeof(Joint2D)), &ProduceNothing,
                        true, false);
}

void Joint2D::InitializeClass()
{
    RegisterRenamedFieldForDerived("Joint2D", "m_EnableCollision", "m_CollideConnected");
}

void Joint2D::Reset()
{
    Behaviour::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
    m_BreakForce = kInfinity;
    m_BreakTorque = kInfinity;
    m_LastConnectedBody = 0;
}

void Joint2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_BreakForce = ClampBreakLimit(m_BreakForce);
    m_BreakTorque = ClampBreakLimit(m_BreakTorque);
}

bool Joint2D::IsLive() const
{
    return GetGameObjectPtr() && IsActive() && GetEnabled();
}

void Joint2D::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    if (mode == 0 || (mode & kAwakeCreatedByCode)) {
        m_CreatedInPlay = false;
        DestroyJoint(m_ConnectedRigidBody.GetInstanceID() != m_LastConnectedBody);
        if (IsLive())
            CreateJoint();
    }
    m_LastConnectedBody = m_ConnectedRigidBody.GetInstanceID();
    if (mode == 0 && GetGameObjectPtr()) {
        if (auto* own = static_cast<Rigidbody2D*>(GetGameObject().FindComponentExactClass(Rigidbody2D::kClassID)))
            own->RefilterAttachedColliders();
        if (Rigidbody2D* connected = m_ConnectedRigidBody.Resolve())
            connected->RefilterAttachedColliders();
    }
}

void Joint2D::Deactivate(DeactivateOperation operation)
{
    m_CreatedInPlay = false;
    DestroyJoint(operation == kDeactivateDestroyComponent || operation == kDeactivateDestroyHierarchy);
    Behaviour::Deactivate(operation);
}

void Joint2D::AddToManager()
{
    DestroyJoint(false);
    if (IsLive())
        CreateJoint();
}

void Joint2D::RemoveFromManager()
{
    DestroyJoint(false);
}

void Joint2D::DestroyJoint(bool)
{
    if (!m_Joint)
        return;
    m_CreatedInPlay = false;
    if (b2World* world = GetPhysics2DWorld())
        Box2DBackend::DestroyJoint(*world, m_Joint);
    m_Joint = nullptr;
}

void Joint2D::ReCreate(bool forget)
{
    DestroyJoint(forget);
    if (IsLive())
        CreateJoint();
}

bool Joint2D::CanCreate() const
{
    if (!GetGameObjectPtr() || !IsActive())
        return false;
    const Rigidbody2D* connected = m_ConnectedRigidBody.Resolve();
    return !connected || (connected->GetGameObjectPtr() && connected->IsActive());
}

b2Body* Joint2D::OwnBody() const
{
    if (!GetGameObjectPtr())
        return nullptr;
    auto* body = static_cast<Rigidbody2D*>(GetGameObject().FindComponentExactClass(Rigidbody2D::kClassID));
    if (!body)
        return nullptr;
    body->CreateBody();
    return body->GetBody();
}

b2Body* Joint2D::ConnectedLibraryBody() const
{
    if (Rigidbody2D* connected = m_ConnectedRigidBody.Resolve()) {
        connected->CreateBody();
        return connected->GetBody();
    }
    return GetPhysics2DGroundBody();
}

bool Joint2D::BeginCreate(b2Body*& own, b2Body*& connected) const
{
    own = connected = nullptr;
    if (!CanCreate() || !GetPhysics2DWorld())
        return false;
    own = OwnBody();
    connected = ConnectedLibraryBody();
    if (!own || !connected)
        return false;
    if (own == connected) {
        ReportWarning("Cannot create 2D joint on '%s' as it connects to itself.\n", GetGameObject().GetName());
        return false;
    }
    return true;
}

void Joint2D::ReportWarning(const char* format, const char* name) const
{
    char text[512];
    std::snprintf(text, sizeof(text), format, name);
    ReportMessage(text, 0, "", __LINE__, kReportWarning, GetInstanceID());
}

void Joint2D::FinishCreate(Physics2DJointDesc& desc, b2Body* own, b2Body* connected)
{
    b2World* world = GetPhysics2DWorld();
    if (!GetGameObjectPtr() || !IsActive() || !world || !own || !connected || own == connected)
        return;
    desc.bodyA = SwapsBodies() ? connected : own;
    desc.bodyB = SwapsBodies() ? own : connected;
    desc.collideConnected = m_EnableCollision;
    desc.userData = this;
    m_Joint = Box2DBackend::CreateJoint(*world, desc);
    if (m_Joint) {
        Box2DBackend::SetAwake(*own, true);
        Box2DBackend::SetAwake(*connected, true);
    }
    UpdateBreakableMembership();
    m_CreatedInPlay = IsInPlayMode();
}

void Joint2D::UpdateBreakableMembership()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!manager)
        return;
    if (IsBreakable())
        manager->AddJoint(*this);
    else
        manager->RemoveJoint(*this);
}

Rigidbody2D* Joint2D::GetConnectedBody() const
{
    return m_ConnectedRigidBody.Resolve();
}

void Joint2D::SetConnectedBody(Rigidbody2D* body)
{
    if (!SupportsConnectedBody()) {
        ReportWarning("The connected body for the '%s' type cannot be set.", ClassIDToName(GetClassIDVirtual()));
        return;
    }
    m_ConnectedRigidBody = body;
    m_LastConnectedBody = m_ConnectedRigidBody.GetInstanceID();
    ReCreate(true);
}

void Joint2D::SetEnableCollision(bool enable)
{
    if (!SupportsConnectedBody()) {
        ReportWarning("The enable collision flag for the '%s' type cannot be changed.",
                      ClassIDToName(GetClassIDVirtual()));
        return;
    }
    m_EnableCollision = enable;
    ReCreate(false);
}

void Joint2D::SetBreakForce(float force)
{
    m_BreakForce = ClampBreakLimit(force);
    UpdateBreakableMembership();
}

void Joint2D::SetBreakTorque(float torque)
{
    m_BreakTorque = ClampBreakLimit(torque);
    UpdateBreakableMembership();
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    if (!m_Joint || !(timeStep >= kMinTimeStep))
        return Vector2f();
    return Box2DBackend::GetReactionForce(*m_Joint, 1.0f / timeStep);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (!m_Joint || !(timeStep >= kMinTimeStep))
        return 0.0f;
    return Box2DBackend::GetReactionTorque(*m_Joint, 1.0f / timeStep);
}

float Joint2D::MotorOutput(float timeStep) const
{
    if (!m_Joint || !(timeStep >= kMinTimeStep))
        return 0.0f;
    return Box2DBackend::GetJointMotorOutput(*m_Joint, 1.0f / timeStep);
}

float Joint2D::RelativeAngularSpeed() const
{
    if (!m_Joint)
        return 0.0f;
    return Box2DBackend::GetAngularVelocity(*Box2DBackend::GetJointBodyB(*m_Joint)) -
           Box2DBackend::GetAngularVelocity(*Box2DBackend::GetJointBodyA(*m_Joint));
}

bool Joint2D::BreaksUnder(const Vector2f& force, float torque, float breakForce, float breakTorque)
{
    if (breakForce != kInfinity && std::sqrt(force.x * force.x + force.y * force.y) > breakForce)
        return true;
    // Signed: a torque the other way never breaks the joint.
    return breakTorque != kInfinity && torque > breakTorque;
}

bool Joint2D::ShouldBreak(float timeStep) const
{
    return BreaksUnder(GetReactionForce(timeStep), GetReactionTorque(timeStep), m_BreakForce, m_BreakTorque);
}

// ---- AnchoredJoint2D ----

void AnchoredJoint2D::RegisterClass()
{
    // Registration runs by class ID, and the base's is the higher one.
    if (!FindClassInfo(Joint2D::kClassID))
        Joint2D::RegisterClass();
    RegisterObjectClass(kClassID, Joint2D::kClassID, "AnchoredJoint2D", static_cast<int>(sizeof(AnchoredJoint2D)),
                        &ProduceNothing, true, false);
}

void AnchoredJoint2D::Reset()
{
    Joint2D::Reset();
    m_Anchor = Vector2f();
    m_ConnectedAnchor = Vector2f();
    m_AutoConfigureConnectedAnchor = true;
}

void AnchoredJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    if (!IsFiniteAnchor(m_Anchor))
        m_Anchor = Vector2f();
    if (!IsFiniteAnchor(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f();
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (GetJoint())
        ReCreate(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (GetJoint())
        ReCreate(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool autoConfigure)
{
    m_AutoConfigureConnectedAnchor = autoConfigure;
    if (GetJoint())
        ReCreate(false);
}

Vector2f Joint2D::OwnScale() const
{
    return LossyScale2D(*this);
}

Vector2f AnchoredJoint2D::ConnectedScale() const
{
    const Rigidbody2D* connected = m_ConnectedRigidBody.Resolve();
    return connected ? LossyScale2D(*connected) : Vector2f(1, 1);
}

Vector2f AnchoredJoint2D::WorldPoint(const b2Body& body, const Vector2f& local)
{
    return Box2DBackend::GetPosition(body) + RotateByAngle(Box2DBackend::GetAngle(body), local);
}

void AnchoredJoint2D::ComputeLibraryAnchors(b2Body& own, b2Body& connected, Vector2f& anchorA, Vector2f& anchorB)
{
    const Vector2f sA = OwnScale();
    anchorA = Vector2f(m_Anchor.x * sA.x, m_Anchor.y * sA.y);
    const Vector2f sB = ConnectedScale();
    if (!m_AutoConfigureConnectedAnchor || CreatedInPlay()) {
        anchorB = Vector2f(m_ConnectedAnchor.x * sB.x, m_ConnectedAnchor.y * sB.y);
        return;
    }
    const Vector2f world = WorldPoint(own, anchorA);
    if (m_ConnectedRigidBody.Resolve()) {
        anchorB = UnrotateByAngle(Box2DBackend::GetAngle(connected), world - Box2DBackend::GetPosition(connected));
        m_ConnectedAnchor = Vector2f(UnscaleAnchor(anchorB.x, sB.x), UnscaleAnchor(anchorB.y, sB.y));
    } else {
        anchorB = world;
        m_ConnectedAnchor = world;
    }
}

float AnchoredJoint2D::WorldAnchorDistance(const b2Body& own, const b2Body& connected, const Vector2f& anchorA,
                                           const Vector2f& anchorB)
{
    const Vector2f d = WorldPoint(connected, anchorB) - WorldPoint(own, anchorA);
    return std::sqrt(d.x * d.x + d.y * d.y);
}
