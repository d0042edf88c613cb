#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace {
// NaN fails both tests and becomes the lower end.
float ClampValue(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

float ClampMass(float mass)
{
    return ClampValue(mass, Rigidbody2D::kMinMass, Rigidbody2D::kMaxValue);
}

float ClampDrag(float drag)
{
    return ClampValue(drag, 0.0f, Rigidbody2D::kMaxValue);
}

float ClampGravityScale(float scale)
{
    // NaN is no scale at all: the default.
    if (std::isnan(scale))
        return 1.0f;
    return ClampValue(scale, -Rigidbody2D::kMaxValue, Rigidbody2D::kMaxValue);
}

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject ? gameObject->QueryTransform() : nullptr;
}

Quaternionf Canonical(const Quaternionf& q)
{
    return q.w < 0.0f ? -q : q;
}

Quaternionf RotationZ(float angle)
{
    return Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle));
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Physics2DMassData DecideMassOf(void* owner, const Physics2DMassData& accumulated, bool fixedRotation)
{
    return static_cast<Rigidbody2D*>(owner)->DecideMass(accumulated, fixedRotation);
}

void MassResetDone(void* owner)
{
    static_cast<Rigidbody2D*>(owner)->RebuildConstraints();
}

void OnBodyTransformChanged(Component* component, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(component)->OnTransformChanged(data.GetInt());
}

void OnBodyAnimatorMove(Component* component, int, MessageData& data)
{
    const TimeManager* time = GetTimeManagerObject();
    if (auto* record = data.GetObject<AnimatorMoveRecord>())
        static_cast<Rigidbody2D*>(component)->ApplyRootMotion(*record, time ? time->GetInverseDeltaTime() : 0.0f);
}

void OnBodyLayersChanged(Component* component, int, MessageData&)
{
    b2Body* body = static_cast<Rigidbody2D*>(component)->GetBody();
    if (body && !Box2DBackend::IsAwake(*body))
        Box2DBackend::SetAwake(*body, true);
}
} // namespace

float QuaternionToAngle2D(const Quaternionf& rotation)
{
    const Quaternionf q = Canonical(rotation);
    return 2.0f * std::atan2(q.z, q.w);
}

Rigidbody2D* FindRigidbody2DInParents(GameObject& gameObject, const Rigidbody2D* excluded)
{
    for (Transform* walk = gameObject.QueryTransform(); walk; walk = walk->GetParent()) {
        GameObject* owner = walk->GetGameObjectPtr();
        if (!owner || !owner->IsActive())
            continue;
        auto* body = static_cast<Rigidbody2D*>(owner->FindComponentExactClass(Rigidbody2D::kClassID));
        if (body && body != excluded)
            return body;
    }
    return nullptr;
}

Rigidbody2D::Rigidbody2D(int label, ObjectCreationMode mode) : Component(label, mode)
{
    m_DepthNode.body = this;
    m_InterpolationRecord.owner = this;
}

Rigidbody2D::~Rigidbody2D()
{
    DestroyBody(kDeactivateDestroyComponent);
    m_DepthNode.Unlink();
    m_InterpolationRecord.Unlink();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Rigidbody2D)

void Rigidbody2D::RegisterClass()
{
    RegisterDerivedClass<Rigidbody2D, Component>("Rigidbody2D", false);
}

void Rigidbody2D::InitializeClass()
{
    Box2DBackend::SetMassRule(&DecideMassOf, &MassResetDone);
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnTransformChanged, &OnBodyTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kOnLayersChanged, &OnBodyLayersChanged, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kOnAnimatorMoveBuiltin, &OnBodyAnimatorMove, kMessageParameterAnimatorMove);
}

void Rigidbody2D::CleanupClass()
{
    Box2DBackend::SetMassRule(nullptr, nullptr);
}

void Rigidbody2D::Reset()
{
    Component::Reset();
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_IsKinematic = false;
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Component::CheckConsistency();
    m_Mass = ClampMass(m_Mass);
    m_LinearDrag = ClampDrag(m_LinearDrag);
    m_AngularDrag = ClampDrag(m_AngularDrag);
    m_GravityScale = ClampGravityScale(m_GravityScale);
    if (m_Interpolate > kExtrapolate)
        m_Interpolate = kInterpolateNone;
    if (m_SleepingMode > kStartAsleep)
        m_SleepingMode = kStartAwake;
    if (m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

void Rigidbody2D::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    if (GetGameObjectPtr() && IsActive() && !m_Body)
        CreateBody();
    if (m_Body && !(mode & (1 | kAwakeActivation)))
        ApplySettingsToBody();
    if (m_Body && (mode & kAwakeActivation))
        RecreateCollidersInChildren();
}

dynamic_array<Collider2D*> Rigidbody2D::GetAttachedColliders() const
{
    dynamic_array<Collider2D*> colliders;
    if (!m_Body)
        return colliders;
    for (b2Fixture* fixture = Box2DBackend::FirstFixture(*m_Body); fixture;
         fixture = Box2DBackend::NextFixture(*fixture))
        if (void* owner = Box2DBackend::GetFixtureUserData(*fixture))
            colliders.push_back(static_cast<Collider2D*>(owner));
    std::sort(colliders.begin(), colliders.end());
    colliders.resize_uninitialized(std::unique(colliders.begin(), colliders.end()) - colliders.begin());
    return colliders;
}

bool Rigidbody2D::IsTouching(const Collider2D* collider) const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    if (!collider || !manager)
        return false;
    for (const Collider2D* own : GetAttachedColliders())
        if (manager->IsTouching(own, collider))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingLayers(uint32_t layerMask) const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    if (!manager)
        return false;
    for (const Collider2D* own : GetAttachedColliders())
        if (manager->IsTouchingLayers(own, layerMask))
            return true;
    return false;
}

void Rigidbody2D::RecreateCollidersInChildren()
{
    if (!GetGameObjectPtr())
        return;
    dynamic_array<Collider2D*> colliders;
    WalkGameObjectSubtree(GetGameObject(), [&](GameObject& gameObject, int, int&) {
        if (!gameObject.IsActive())
            return false;
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Component* component = gameObject.GetComponentPtrAtIndex(i);
                component && IsDerivedFrom(*component, Collider2D::kClassID))
                colliders.push_back(static_cast<Collider2D*>(component));
        return true;
    });
    for (Collider2D* collider : colliders)
        if (collider->GetEnabled())
            collider->Recreate(false, nullptr);
}

void Rigidbody2D::Deactivate(DeactivateOperation operation)
{
    DestroyBody(operation);
    Component::Deactivate(operation);
}

// ---- the body ----

void Rigidbody2D::CreateBody()
{
    b2World* world = GetPhysics2DWorld();
    if (m_Body || !world)
        return;
    Physics2DBodyDesc desc;
    desc.type = m_IsKinematic ? Physics2DBodyType::Kinematic : Physics2DBodyType::Dynamic;
    // Stored data is clamped on load, but a script-built component may not have been.
    desc.gravityScale = ClampGravityScale(m_GravityScale);
    desc.allowSleep = m_SleepingMode != kNeverSleep;
    desc.awake = m_SleepingMode != kStartAsleep;
    desc.userData = this;
    Transform* transform = TransformOf(*this);
    if (transform && IsActive()) {
        Vector3f position = transform->GetPosition();
        Quaternionf rotation = transform->GetRotation();
        m_InterpolationRecord.writtenPosition = position;
        m_InterpolationRecord.writtenRotation = rotation;
        if (IsFinite(position) && std::isfinite(QuaternionToAngle2D(rotation))) {
            desc.position = Vector2f(position.x, position.y);
            desc.angle = QuaternionToAngle2D(rotation);
        }
    }
    m_Body = Box2DBackend::CreateBody(*world, desc);
    if (!m_Body)
        return;
    Box2DBackend::SetDamping(*m_Body, ClampDrag(m_LinearDrag), ClampDrag(m_AngularDrag));
    Box2DBackend::SetFixedRotation(*m_Body, (m_Constraints & kFreezeRotation) != 0);
    Box2DBackend::SetBullet(*m_Body, m_CollisionDetection == 1);
    Box2DBackend::ResetMassData(*m_Body);
    SetInterpolation(m_Interpolate);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddRigidbody(*this);
}

void Rigidbody2D::DestroyBody(DeactivateOperation operation)
{
    if (!m_Body)
        return;
    // The library would free the attached joints with the body behind their owners' backs.
    const bool forget = operation == kDeactivateDestroyComponent || operation == kDeactivateDestroyHierarchy;
    for (b2Joint* joint : Box2DBackend::GetBodyJoints(*m_Body))
        static_cast<Joint2D*>(Box2DBackend::GetJointUserData(*joint))->DestroyJoint(forget);
    const dynamic_array<Collider2D*> colliders = GetAttachedColliders();
    const bool stillActive = GetGameObjectPtr() && IsActive();
    for (Collider2D* collider : colliders) {
        if (stillActive)
            collider->Recreate(false, this);
        else
            collider->DestroyFixtures(false);
    }
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveRigidbodyContacts(*this);
    b2World* world = GetPhysics2DWorld();
    DestroyFreezeJoints();
    if (world)
        Box2DBackend::DestroyBody(*world, m_Body);
    m_Body = nullptr;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveRigidbody(*this);
}

void Rigidbody2D::ApplySettingsToBody()
{
    if (m_UseAutoMass)
        Box2DBackend::ResetMassData(*m_Body);
    else
        SetMass(m_Mass);
    SetDrag(m_LinearDrag);
    SetAngularDrag(m_AngularDrag);
    SetGravityScale(m_GravityScale);
    SetIsKinematic(m_IsKinematic);
    SetInterpolation(m_Interpolate);
    SetCollisionDetectionMode(m_CollisionDetection);
    SetSleepMode(m_SleepingMode);
}

Physics2DMassData Rigidbody2D::DecideMass(const Physics2DMassData& accumulated, bool fixedRotation)
{
    const float accumulatedMass = accumulated.mass > 0.0f ? accumulated.mass : 1.0f;
    if (m_UseAutoMass)
        m_Mass = ClampMass(accumulatedMass);
    Physics2DMassData result;
    result.mass = ClampMass(m_Mass);
    result.center = m_UseCustomCenterOfMass ? m_CustomCenterOfMass : accumulated.center;
    if (fixedRotation) {
        result.inertia = 0.0f;
    } else if (accumulated.inertia > 0.0f) {
        const float aboutCentre = accumulated.inertia - accumulated.mass * Dot(accumulated.center, accumulated.center);
        result.inertia = m_UseCustomInertia ? m_CustomInertia : aboutCentre * result.mass / accumulatedMass;
    } else {
        result.inertia = m_UseCustomInertia ? m_CustomInertia : 1.0f;
    }
    return result;
}

void Rigidbody2D::DestroyFreezeJoints()
{
    b2World* world = GetPhysics2DWorld();
    if (world) {
        Box2DBackend::DestroyJoint(*world, m_FreezeJointX);
        Box2DBackend::DestroyJoint(*world, m_FreezeJointY);
    }
    m_FreezeJointX = m_FreezeJointY = nullptr;
}

void Rigidbody2D::RebuildConstraints()
{
    // The fixed-rotation change below resets the mass, which rebuilds again.
    if (!m_Body || m_RebuildingConstraints)
        return;
    m_RebuildingConstraints = true;
    Box2DBackend::SetFixedRotation(*m_Body, (m_Constraints & kFreezeRotation) != 0);
    DestroyFreezeJoints();
    b2World* world = GetPhysics2DWorld();
    b2Body* ground = GetPhysics2DGroundBody();
    if (world && ground) {
        const Vector2f anchor = Box2DBackend::GetWorldCenter(*m_Body);
        if (m_Constraints & kFreezePositionX)
            m_FreezeJointX = Box2DBackend::CreateFreezeJoint(*world, *ground, *m_Body, anchor, Vector2f(0, 1));
        if (m_Constraints & kFreezePositionY)
            m_FreezeJointY = Box2DBackend::CreateFreezeJoint(*world, *ground, *m_Body, anchor, Vector2f(1, 0));
    }
    m_RebuildingConstraints = false;
}

void Rigidbody2D::RefreshAttachedJoints()
{
    if (!m_Body)
        return;
    for (b2Joint* joint : Box2DBackend::GetBodyJoints(*m_Body))
        static_cast<Joint2D*>(Box2DBackend::GetJointUserData(*joint))->ReCreate(false);
}

void Rigidbody2D::RefilterAttachedColliders()
{
    if (!m_Body)
        return;
    for (Collider2D* collider : GetAttachedColliders())
        collider->Refilter();
    Box2DBackend::SetAwake(*m_Body, true);
}

void Rigidbody2D::ResetBodyToOrigin()
{
    if (!m_Body)
        return;
    Box2DBackend::SetTransform(*m_Body, Vector2f(), 0.0f);
    if (Box2DBackend::GetBodyType(*m_Body) != Physics2DBodyType::Static) {
        Box2DBackend::SetLinearVelocity(*m_Body, Vector2f());
        // A fixed rotation keeps its spin, unless that went non-finite with the pose.
        if (!Box2DBackend::IsFixedRotation(*m_Body) || !std::isfinite(Box2DBackend::GetAngularVelocity(*m_Body)))
            Box2DBackend::SetAngularVelocity(*m_Body, 0.0f);
    }
    RefreshAttachedJoints();
}

// ---- settings ----

void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass) {
        ReportMessage("Mass cannot be set on the rigid-body when it is using auto-mass.", 0, "", __LINE__,
                      kReportWarning, GetInstanceID());
        return;
    }
    m_Mass = ClampMass(mass);
    if (m_Body)
        Box2DBackend::ResetMassData(*m_Body);
}

void Rigidbody2D::SetUseAutoMass(bool use)
{
    m_UseAutoMass = use;
    if (m_Body)
        Box2DBackend::ResetMassData(*m_Body);
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    return m_Body ? Box2DBackend::GetLocalCenter(*m_Body) : Vector2f();
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    return m_Body ? Box2DBackend::GetWorldCenter(*m_Body) : Vector2f();
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& centre)
{
    if (!m_Body || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return;
    m_CustomCenterOfMass = centre;
    m_UseCustomCenterOfMass = true;
    Box2DBackend::ResetMassData(*m_Body);
}

float Rigidbody2D::GetInertia() const
{
    if (!m_Body)
        return 0.0f;
    if (m_UseCustomInertia)
        return m_CustomInertia;
    const Physics2DMassData data = Box2DBackend::GetBodyMassData(*m_Body);
    // The library's figure is about the body origin.
    return data.inertia - data.mass * Dot(data.center, data.center);
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (!m_Body)
        return;
    m_CustomInertia = ClampValue(inertia, kMinMass, kMaxValue);
    m_UseCustomInertia = true;
    Box2DBackend::ResetMassData(*m_Body);
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = ClampDrag(drag);
    ApplyDamping();
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampDrag(drag);
    ApplyDamping();
}

void Rigidbody2D::ApplyDamping()
{
    if (!m_Body)
        return;
    const RigidbodyInterpolation2D& record = m_InterpolationRecord;
    Box2DBackend::SetDamping(*m_Body, record.movePositionPending ? 0.0f : ClampDrag(m_LinearDrag),
                             record.moveRotationPending ? 0.0f : ClampDrag(m_AngularDrag));
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampGravityScale(scale);
    if (!m_Body || std::fabs(Box2DBackend::GetGravityScale(*m_Body) - m_GravityScale) <= 0.000001f)
        return;
    Box2DBackend::SetGravityScale(*m_Body, m_GravityScale);
    if (m_GravityScale != 0.0f)
        Box2DBackend::SetAwake(*m_Body, true);
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (!m_Body)
        return;
    for (Collider2D* collider : GetAttachedColliders())
        collider->Recreate(true, nullptr);
    Box2DBackend::SetBodyType(*m_Body, kinematic ? Physics2DBodyType::Kinematic : Physics2DBodyType::Dynamic);
    if (!kinematic)
        return;
    RigidbodyInterpolation2D& record = m_InterpolationRecord;
    if (record.movePositionPending || record.moveRotationPending) {
        record.savedLinearVelocity = Vector2f();
        record.savedAngularVelocity = 0.0f;
        return;
    }
    // Setting a zero velocity leaves a sleeping body asleep.
    if (!(Box2DBackend::GetLinearVelocity(*m_Body) == Vector2f()))
        Box2DBackend::SetLinearVelocity(*m_Body, Vector2f());
    if (!Box2DBackend::IsFixedRotation(*m_Body))
        Box2DBackend::SetAngularVelocity(*m_Body, 0.0f);
}

void Rigidbody2D::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    RebuildConstraints();
}

void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    const int constraints = freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    SetConstraints(constraints);
}

void Rigidbody2D::SetInterpolation(int mode)
{
    m_Interpolate = static_cast<uint8_t>(mode >= 0 && mode <= kExtrapolate ? mode : kInterpolateNone);
    RigidbodyInterpolation2D& record = m_InterpolationRecord;
    record.previousPosition = record.currentPosition = record.writtenPosition;
    record.previousRotation = record.currentRotation = record.writtenRotation;
    record.valid = false;
}

void Rigidbody2D::SetSleepMode(int mode)
{
    m_SleepingMode = static_cast<uint8_t>(mode >= 0 && mode <= kStartAsleep ? mode : kStartAwake);
    if (!m_Body)
        return;
    Box2DBackend::SetSleepingAllowed(*m_Body, m_SleepingMode != kNeverSleep);
    if (m_SleepingMode == kNeverSleep)
        Box2DBackend::SetAwake(*m_Body, true);
}

void Rigidbody2D::SetCollisionDetectionMode(int mode)
{
    m_CollisionDetection = static_cast<uint8_t>(mode == 1 ? 1 : 0);
    if (m_Body)
        Box2DBackend::SetBullet(*m_Body, m_CollisionDetection == 1);
}

void Rigidbody2D::SetAsleep(bool sleep)
{
    if (m_Body)
        Box2DBackend::SetAwake(*m_Body, !sleep);
}

bool Rigidbody2D::IsSleeping() const
{
    return m_Body && !Box2DBackend::IsAwake(*m_Body);
}

bool Rigidbody2D::GetSimulated() const
{
    return m_Body && Box2DBackend::IsEnabled(*m_Body);
}

void Rigidbody2D::SetSimulated(bool simulated)
{
    if (m_Body)
        Box2DBackend::SetEnabled(*m_Body, simulated);
}

// ---- the transform ----

void Rigidbody2D::WritePoseToTransform()
{
    Transform* transform = TransformOf(*this);
    if (!m_Body || !transform)
        return;
    Vector2f position = Box2DBackend::GetPosition(*m_Body);
    float angle = Box2DBackend::GetAngle(*m_Body);
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(angle)) {
        ResetBodyToOrigin();
        position = Box2DBackend::GetPosition(*m_Body);
        angle = Box2DBackend::GetAngle(*m_Body);
    }
    const Vector3f current = transform->GetPosition();
    const Quaternionf tilt = Canonical(transform->GetRotation());
    const Vector3f newPosition(position.x, position.y, current.z);
    // The body angle replaces the rotation about z; the tilt about x and y stays. Without a tilt (the usual 2D
    // case) that is the body's own turn, unit length as it is, so neither the turn out of the old rotation nor a
    // second normalising in the transform is paid for.
    const Quaternionf newRotation = tilt.x == 0.0f && tilt.y == 0.0f
                                        ? RotationZ(angle)
                                        : Normalize(RotationZ(angle - QuaternionToAngle2D(tilt)) * tilt);
    RigidbodyInterpolation2D& record = m_InterpolationRecord;
    record.writing = true;
    transform->SetPositionAndRotationUnnormalized(newPosition, newRotation);
    record.writtenPosition = record.currentPosition = newPosition;
    record.writtenRotation = record.currentRotation = newRotation;
    record.writing = false;
}

bool Rigidbody2D::WasMovedFromOutside() const
{
    const Transform* transform = TransformOf(*this);
    if (!transform || !m_InterpolationRecord.valid || m_Interpolate != kInterpolate)
        return true;
    const Vector3f position = transform->GetPosition();
    const Vector3f& written = m_InterpolationRecord.writtenPosition;
    return !(std::fabs(position.x - written.x) <= 0.0001f && std::fabs(position.y - written.y) <= 0.0001f);
}

void Rigidbody2D::OnTransformChanged(int flags)
{
    constexpr int kPosition = 1, kRotation = 2, kParent = 32;
    Transform* transform = TransformOf(*this);
    Physics2DManager* manager = GetPhysics2DManager();
    if (!m_Body || !transform)
        return;
    const bool messagesEnabled = !manager || manager->GetTransformMessagesEnabled();
    if (!messagesEnabled &&
        (m_InterpolationRecord.writing ||
         (Box2DBackend::GetBodyType(*m_Body) != Physics2DBodyType::Kinematic && Box2DBackend::IsAwake(*m_Body))))
        return;
    if ((flags & kParent) && manager)
        manager->AddRigidbody(*this);
    const bool positionChanged = (flags & kPosition) != 0;
    const bool rotationChanged = (flags & kRotation) != 0;
    const bool moved = positionChanged && WasMovedFromOutside();
    if (positionChanged || rotationChanged) {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        m_InterpolationRecord.writtenPosition = position;
        m_InterpolationRecord.writtenRotation = rotation;
        Vector2f target = Box2DBackend::GetPosition(*m_Body);
        float angle = Box2DBackend::GetAngle(*m_Body);
        if (positionChanged)
            target = Vector2f(position.x, position.y);
        if (rotationChanged)
            angle = QuaternionToAngle2D(rotation);
        if (moved || rotationChanged) {
            Box2DBackend::SetTransform(*m_Body, target, angle);
            Box2DBackend::SetAwake(*m_Body, true);
            RebuildConstraints();
        }
        if (messagesEnabled) {
            if (moved)
                m_InterpolationRecord.ResetToWrittenPose();
            if (positionChanged)
                m_InterpolationRecord.movePositionPending = false;
            if (rotationChanged)
                m_InterpolationRecord.moveRotationPending = false;
        }
    }
    if (positionChanged || rotationChanged || (flags & kScaleChanged))
        RefreshAttachedJoints();
}
