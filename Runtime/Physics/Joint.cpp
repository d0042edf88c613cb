#include "Runtime/Physics/Joint.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"

using namespace PhysicsConversions;

namespace {
// The rotation whose columns are x, n and x x n.
Quaternionf FrameRotation(const Vector3f& x, const Vector3f& n)
{
    Matrix3x3f m;
    m.SetAxes(x, n, Cross(x, n));
    return Normalize(MatrixToQuaternion(m));
}

// The frame of a world point and axes in a body's transform: the offset and axes turned into its space, without
// its scale (the kit's actors carry none).
PxTransform LocalFrame(const Transform& transform, const Vector3f& point, const Vector3f& axis, const Vector3f& normal,
                       const PxTransform& current, int flags)
{
    PxTransform frame = current;
    if (flags & Joint::kPositionFrames)
        frame.p = ToKit(transform.InverseTransformDirection(point - transform.GetPosition()));
    if (flags & Joint::kRotationFrames)
        frame.q = ToKit(
            FrameRotation(transform.InverseTransformDirection(axis), transform.InverseTransformDirection(normal)));
    return frame;
}

Transform* TransformOfBody(const Rigidbody* body)
{
    return body ? TransformOf(*body) : nullptr;
}
} // namespace

void Joint::RegisterClass()
{
    // Abstract: registered without a factory.
    if (!FindClassInfo(Component::kClassID))
        Component::RegisterClass();
    RegisterObjectClass(kClassID, Component::kClassID, "Joint", static_cast<int>(sizeof(Joint)), &ProduceNothing, true,
                        false);
}

Rigidbody* Joint::GetOwnRigidbody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject ? static_cast<Rigidbody*>(gameObject->FindComponentExactClass(Rigidbody::kClassID)) : nullptr;
}

Rigidbody* Joint::AttachableConnectedBody() const
{
    Rigidbody* body = m_ConnectedBody.Resolve();
    return body && body->GetGameObjectPtr() && body->IsActive() ? body : nullptr;
}

// ---- life cycle ----

void Joint::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    if (GetGameObjectPtr() && IsActive())
        Create();
    else
        ReleaseKitJoint();
}

void Joint::Deactivate(DeactivateOperation operation)
{
    ReleaseKitJoint();
    Component::Deactivate(operation);
}

void Joint::PrepareForDeletion()
{
    ReleaseKitJoint();
    Component::PrepareForDeletion();
}

void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    const Rigidbody* own = GetOwnRigidbody();
    if (own && m_ConnectedBody.GetInstanceID() == own->GetInstanceID())
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::Reset()
{
    Component::Reset();
    // The top of the renderers' bounds belongs to the renderer module, which sits above physics: the anchor starts
    // at the origin.
    m_Anchor = Vector3f(0, 0, 0);
    m_ConnectedAnchor = Vector3f(0, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1, 0, 0);
}

void Joint::ReleaseKitJoint()
{
    if (!m_Joint)
        return;
    // The bodies by the kit joint's actors, not by the game object: when a scene's objects are deleted, the game
    // object and the connected body may already be gone (a released actor has left the kit joint by then).
    PxRigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    m_Joint->release();
    m_Joint = nullptr;
    m_FramesDirty = true;
    WakeUpDynamicActor(actors[1]);
    WakeUpDynamicActor(actors[0]);
}

bool Joint::PrepareActors(PxRigidActor*& own, PxRigidActor*& connected) const
{
    Rigidbody* body = GetOwnRigidbody();
    if (!body || !GetDynamicsSDK())
        return false;
    body->Create(true);
    own = body->GetActor();
    connected = nullptr;
    if (Rigidbody* other = AttachableConnectedBody()) {
        other->Create(true);
        connected = other->GetActor();
    }
    return own != nullptr && own != connected;
}

void Joint::WakeKitActors() const
{
    if (!m_Joint)
        return;
    PxRigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    for (PxRigidActor* actor : actors)
        WakeUpDynamicActor(actor);
}

// ---- connecting ----

void Joint::ConnectBodies(bool swap)
{
    if (!m_Joint)
        return;
    m_Joint->setBreakForce(JointValues::KitBreakLimit(m_BreakForce), JointValues::KitBreakLimit(m_BreakTorque));
    m_Joint->userData = this;
    m_Joint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !m_EnablePreprocessing);
    m_Joint->getConstraint()->setMinResponseThreshold(m_EnablePreprocessing ? 0.0f : 1e-8f);
    m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    m_Joint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION, false);

    PxRigidActor* slots[2] = {nullptr, nullptr};
    m_Joint->getActors(slots[0], slots[1]);
    const int ownSlot = swap ? 1 : 0;
    bool changed = false;
    if (Rigidbody* own = GetOwnRigidbody()) {
        own->Create(true);
        own->SyncPoseFromTransform();
        if (own->GetActor() && slots[ownSlot] != own->GetActor()) {
            slots[ownSlot] = own->GetActor();
            changed = true;
        }
    }
    PxRigidActor* other = nullptr;
    if (Rigidbody* connected = AttachableConnectedBody()) {
        connected->Create(true);
        connected->SyncPoseFromTransform();
        other = connected->GetActor();
    }
    if (slots[1 - ownSlot] != other) {
        slots[1 - ownSlot] = other;
        changed = true;
    }
    if (changed)
        m_Joint->setActors(slots[0], slots[1]);
    if (changed || m_FramesDirty) {
        SetupAxes(kAllFrames);
        m_FramesDirty = false;
    }
}

Vector3f Joint::UnitAxis(const Vector3f& axis)
{
    if (!IsFinite(axis) || SqrMagnitude(axis) < 1e-5f)
        return Vector3f(1, 0, 0);
    // Robustly: a stored axis of 1e30 must not overflow on the way.
    float reciprocal = 0;
    return NormalizeRobust(axis, reciprocal);
}

void Joint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Vector3f localAxis = UnitAxis(m_Axis);
    Vector3f localNormal = Cross(-m_Anchor, localAxis);
    OrthoNormalize(&localAxis, &localNormal);
    const Transform* transform = TransformOf(*this);
    if (!transform) {
        anchor = m_Anchor, axis = localAxis, normal = localNormal;
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(localAxis);
    normal = transform->TransformDirection(localNormal);
}

Vector3f Joint::GetWorldConnectedAnchor(bool autoConfigure)
{
    const Transform* connected = TransformOfBody(m_ConnectedBody.Resolve());
    if (autoConfigure) {
        const Transform* own = TransformOf(*this);
        const Vector3f point = own ? own->TransformPoint(m_Anchor) : m_Anchor;
        if (!connected) {
            m_ConnectedAnchor = point;
            return point;
        }
        m_ConnectedAnchor = connected->InverseTransformPoint(point);
    }
    return connected ? connected->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::SetupAxes(int flags)
{
    const Transform* own = TransformOf(*this);
    if (!m_Joint || !own)
        return;
    Vector3f anchor, axis, normal;
    CalculateGlobalHingeSpace(anchor, axis, normal);
    const Vector3f connectedAnchor = GetWorldConnectedAnchor(m_AutoConfigureConnectedAnchor);
    const PxTransform frame0 =
        LocalFrame(*own, anchor, axis, normal, m_Joint->getLocalPose(PxJointActorIndex::eACTOR0), flags);
    // A connected body the kit does not tie (its game object is inactive) leaves the world as actor 1: its frame
    // is then a world frame, at the connected anchor.
    PxTransform frame1 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
    if (const Transform* connected = TransformOfBody(AttachableConnectedBody())) {
        frame1 = LocalFrame(*connected, connectedAnchor, axis, normal, frame1, flags);
    } else {
        if (flags & kPositionFrames)
            frame1.p = ToKit(connectedAnchor);
        if (flags & kRotationFrames)
            frame1.q = ToKit(FrameRotation(axis, normal));
    }
    // Both frames or neither: one kept while the other turned would start the bodies apart.
    if (!PxJoint::isValidLocalPose(frame0) || !PxJoint::isValidLocalPose(frame1)) {
        ReportMessage("Infinity or NaN floating point numbers (or numbers too large) appear when calculating the "
                      "frames of a Joint: it keeps the frames it had.",
                      0, "", __LINE__, kReportError, GetInstanceID());
        return;
    }
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR0, frame0);
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR1, frame1);
}

void Joint::UpdateFrames(int flags)
{
    if (m_Joint && GetGameObjectPtr() && IsActive())
        SetupAxes(flags);
}

// ---- setters ----

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(kRotationFrames);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(kPositionFrames);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    UpdateFrames(kPositionFrames);
}

void Joint::SetAutoConfigureConnectedAnchor(bool autoConfigure)
{
    m_AutoConfigureConnectedAnchor = autoConfigure;
    UpdateFrames(kAllFrames);
}

void Joint::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    if (m_Joint)
        m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, enable);
}

void Joint::SetConnectedBody(int instanceID)
{
    if (instanceID != m_ConnectedBody.GetInstanceID()) {
        const Rigidbody* own = GetOwnRigidbody();
        if (instanceID != 0 && own && instanceID == own->GetInstanceID())
            ReportMessage("It is illegal for a joint to connect a rigid body to itself.", 0, "", __LINE__,
                          kReportError);
        else
            m_ConnectedBody = PPtr<Rigidbody>(instanceID);
    }
    if (GetGameObjectPtr() && IsActive())
        Create();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (m_Joint)
        m_Joint->setBreakForce(JointValues::KitBreakLimit(m_BreakForce), JointValues::KitBreakLimit(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (m_Joint)
        m_Joint->setBreakForce(JointValues::KitBreakLimit(m_BreakForce), JointValues::KitBreakLimit(m_BreakTorque));
}

void Joint::SetEnablePreprocessing(bool enable)
{
    m_EnablePreprocessing = enable;
    if (!m_Joint)
        return;
    m_Joint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !enable);
    m_Joint->getConstraint()->setMinResponseThreshold(enable ? 0.0f : 1e-8f);
}

void Joint::GetCurrentForces(Vector3f& linear, Vector3f& angular) const
{
    linear = angular = Vector3f(0, 0, 0);
    if (!m_Joint)
        return;
    PxVec3 force, torque;
    m_Joint->getConstraint()->getForce(force, torque);
    linear = FromKit(force);
    angular = FromKit(torque);
}
