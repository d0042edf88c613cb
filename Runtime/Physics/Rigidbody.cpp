#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace PhysicsConversions;

namespace {
constexpr float kMinInertia = 1.1920929e-7f;

float ClampMass(float mass)
{
    if (!(mass >= Rigidbody::kMinMass))
        return Rigidbody::kMinMass; // NaN too
    return mass > Rigidbody::kMaxMass ? Rigidbody::kMaxMass : mass;
}

Vector3f ZeroAxes(Vector3f v, int constraints, int firstBit)
{
    for (int axis = 0; axis < 3; ++axis)
        if (constraints & (firstBit << axis))
            v[axis] = 0.0f;
    return v;
}

void BroadcastForceRecreateCollider(GameObject& root)
{
    WalkGameObjectSubtree(root, [](GameObject& gameObject, int, int&) {
        MessageData data;
        gameObject.SendMessage(kForceRecreateCollider, data);
        return true;
    });
}

// A concave mesh collider in the body's hierarchy: its shape depends on whether the body is kinematic.
bool HasConcaveMeshCollider(GameObject& root)
{
    bool found = false;
    WalkGameObjectSubtree(root, [&found](GameObject& gameObject, int, int&) {
        const auto* collider =
            static_cast<const MeshCollider*>(gameObject.FindComponentExactClass(MeshCollider::kClassID));
        found = found || (collider && !collider->GetConvex());
        return !found;
    });
    return found;
}

void OnRigidbodyTransformChanged(Component* component, int, MessageData& data)
{
    static_cast<Rigidbody*>(component)->TransformChanged(static_cast<uint32_t>(data.GetInt()));
}

void OnAnimatorMoveBuiltin(Component* component, int, MessageData& data)
{
    if (auto* record = data.GetObject<AnimatorMoveRecord>())
        static_cast<Rigidbody*>(component)->ApplyRootMotion(*record);
}

bool IsUnitRotation(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

bool CheckRotation(const Rigidbody& body, const Quaternionf& rotation)
{
    if (IsUnitRotation(rotation))
        return true;
    ReportMessage("Rotation quaternions must be unit length.", 0, "", __LINE__, kReportError, body.GetInstanceID());
    return false;
}
} // namespace

Rigidbody::Rigidbody(int label, ObjectCreationMode mode) : Component(label, mode)
{
    m_DepthNode.body = this;
}

Rigidbody::~Rigidbody()
{
    m_DepthNode.Unlink();
    if (m_Interpolation) {
        m_Interpolation->Unlink();
        delete m_Interpolation;
    }
}

void Rigidbody::RegisterClass()
{
    RegisterDerivedClass<Rigidbody, Component>("Rigidbody", false);
}

void Rigidbody::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnTransformChanged, &OnRigidbodyTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kOnAnimatorMoveBuiltin, &OnAnimatorMoveBuiltin, kMessageParameterAnimatorMove);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Rigidbody)

template <typename Visit> void Rigidbody::ForEachShape(Visit&& visit) const
{
    if (!m_Actor)
        return;
    // The shape list on the stack while it needs under 2000 bytes (with room for alignment), else in temporary
    // memory: the visit may change the actor's shapes, so it walks a copy.
    constexpr size_t kStackBytes = 2000;
    constexpr size_t kAlignmentSlack = 15;
    constexpr size_t kStackShapes = (kStackBytes - kAlignmentSlack) / sizeof(PxShape*);
    const PxU32 count = m_Actor->getNbShapes();
    PxShape* onStack[kStackShapes];
    dynamic_array<PxShape*> inTemp(kMemTempAlloc);
    PxShape** shapes = onStack;
    if (count * sizeof(PxShape*) + kAlignmentSlack >= kStackBytes) {
        inTemp.resize_uninitialized(count);
        shapes = inTemp.data();
    }
    const PxU32 read = m_Actor->getShapes(shapes, count);
    for (PxU32 i = 0; i < read; ++i)
        visit(*shapes[i]);
}

// ---- the actor ----

void Rigidbody::Create(bool inScene)
{
    if (m_Actor && m_InScene == inScene)
        return;
    PxPhysics* physics = GetDynamicsSDK();
    PxScene* scene = GetDynamicsScene();
    if (!physics || (inScene && !scene))
        return;
    PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform());
    // Without an actor the body stays without one; its colliders report it.
    if (!actor)
        return;
    const PhysicsManager* manager = GetPhysicsManager();
    actor->setSolverIterationCounts(manager ? manager->GetSolverIterationCount() : 6, 1);
    actor->setSleepThreshold(manager ? manager->GetSleepThreshold() : 0.005f);
    actor->userData = this;

    if (PxRigidDynamic* old = m_Actor) {
        const PxTransform massFrame = old->getCMassLocalPose();
        const PxVec3 inertia = old->getMassSpaceInertiaTensor();
        const Vector3f velocity = FromKit(old->getLinearVelocity());
        const Vector3f spin = FromKit(old->getAngularVelocity());
        const PxTransform pose = old->getGlobalPose();
        PxU32 positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old->getSleepThreshold();
        ReleaseActor(true);
        m_Actor = actor;
        m_InScene = inScene;
        actor->setGlobalPose(pose, false);
        if (!m_AutomaticInertia) {
            actor->setCMassLocalPose(PxTransform(actor->getCMassLocalPose().p, massFrame.q));
            actor->setMassSpaceInertiaTensor(inertia);
        }
        if (!m_AutomaticCentre)
            actor->setCMassLocalPose(PxTransform(massFrame.p, actor->getCMassLocalPose().q));
        actor->setLinearVelocity(ToKit(ZeroAxes(velocity, m_Constraints, kFreezePositionX)), true);
        actor->setAngularVelocity(ToKit(ZeroAxes(spin, m_Constraints, kFreezeRotationX)), true);
        actor->setSolverIterationCounts(positionIterations, 1);
        actor->setSleepThreshold(sleepThreshold);
        if (inScene)
            scene->addActor(*actor);
        ApplySettings();
    } else {
        m_Actor = actor;
        m_InScene = inScene;
        actor->setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
        actor->setMass(ClampMass(m_Mass));
        actor->setLinearDamping(m_Drag >= 0 && std::isfinite(m_Drag) ? m_Drag : 0.0f);
        actor->setAngularDamping(m_AngularDrag >= 0 && std::isfinite(m_AngularDrag) ? m_AngularDrag : 0.0f);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
        if (inScene)
            scene->addActor(*actor);
    }
    if (inScene && GetGameObjectPtr())
        SupportedMessagesChanged(GetGameObject().GetSupportedMessages());
    UpdateInterpolationState();
}

void Rigidbody::ApplySettings()
{
    SetIsKinematic(m_IsKinematic);
    ApplyStoredMass();
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    SetUseGravity(m_UseGravity);
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
}

void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (PxRigidDynamic* actor = m_Actor) {
        const std::vector<Collider*> colliders = CollectColliders();
        for (Collider* collider : colliders)
            collider->Cleanup();
        if (m_InScene && actor->getScene())
            actor->getScene()->removeActor(*actor);
        m_Actor = nullptr;
        m_InScene = false;
        actor->release();
        if (recreateColliders)
            for (Collider* collider : colliders)
                collider->CreateIgnoringRigidbody(this);
    }
    if (m_Interpolation) {
        m_Interpolation->Unlink();
        delete m_Interpolation;
        m_Interpolation = nullptr;
    }
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_DepthNode.Unlink();
}

int Rigidbody::GetHierarchyDepth() const
{
    int depth = 0;
    for (const Transform* node = TransformOf(*this); node && node->GetParent(); node = node->GetParent())
        ++depth;
    return depth;
}

void Rigidbody::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    const bool active = GetGameObjectPtr() && IsActive();
    Create(active);
    if (!(mode & 1) && m_Actor)
        ApplySettings();
    UpdateInterpolationState();
    if (active && m_Actor) {
        SyncPoseFromTransform();
        if (!m_IsKinematic)
            m_PoseFlags &= ~kPoseFromTransform;
    }
    if ((mode & kAwakeActivation) && GetGameObjectPtr())
        BroadcastForceRecreateCollider(GetGameObject());
    m_DepthNode.Unlink();
    if (m_InScene)
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->AddRigidbodyAtDepth(GetHierarchyDepth(), m_DepthNode);
}

void Rigidbody::Deactivate(DeactivateOperation operation)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetTriggerPairsOfRigidbody(*this);
    if (operation != kDeactivateDestroyHierarchy)
        Create(false);
    m_DepthNode.Unlink();
    Component::Deactivate(operation);
}

void Rigidbody::PrepareForDeletion()
{
    ReleaseActor(false);
    Component::PrepareForDeletion();
}

void Rigidbody::CheckConsistency()
{
    Component::CheckConsistency();
    if (!(m_Mass > kMinMass))
        m_Mass = kMinMass;
}

void Rigidbody::Reset()
{
    Component::Reset();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_Interpolate = 0;
    if (!m_Actor) {
        m_Constraints = 0;
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
        return;
    }
    ApplyStoredMass();
    SetDrag(0.0f);
    SetAngularDrag(0.05f);
    m_Constraints = 0;
    UpdateMassDistribution();
    SetIsKinematic(false);
    WakeUp();
    SetUseGravity(true);
    SetCollisionDetectionMode(0);
    UpdateInterpolationState();
}

// ---- mass ----

void Rigidbody::ApplyStoredMass()
{
    m_Mass = ClampMass(m_Mass);
    if (!m_Actor)
        return;
    if (m_AutomaticInertia)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    ApplyStoredMass();
}

float Rigidbody::GetMass() const
{
    return m_Actor ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::UpdateMassDistribution()
{
    if (!m_Actor)
        return;
    if (m_IsKinematic || (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC)) {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_AutomaticInertia && !m_AutomaticCentre)
        return;
    bool solid = false;
    ForEachShape([&](PxShape& shape) { solid = solid || !(shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE); });
    if (solid) {
        const PxTransform saved = m_Actor->getCMassLocalPose();
        const PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_AutomaticCentre ? nullptr : &saved.p);
        if (!m_AutomaticInertia) {
            m_Actor->setCMassLocalPose(PxTransform(m_Actor->getCMassLocalPose().p, saved.q));
            m_Actor->setMassSpaceInertiaTensor(inertia);
        }
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    if (m_AutomaticCentre)
        m_Actor->setCMassLocalPose(PxTransform(PxVec3(0, 0, 0), m_Actor->getCMassLocalPose().q));
    if (m_AutomaticInertia) {
        m_Actor->setMass(m_Mass);
        m_Actor->setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
        if (m_Constraints != 0)
            ApplyConstraints();
    }
}

void Rigidbody::SetInertiaTensor(const Vector3f& inertia)
{
    m_AutomaticInertia = false;
    if (!m_Actor)
        return;
    if (inertia.x > kMinInertia && inertia.y > kMinInertia && inertia.z > kMinInertia && IsFinite(inertia))
        m_Actor->setMassSpaceInertiaTensor(ToKit(inertia));
    else
        ReportMessage("Inertia tensor must be larger then zero in all coordinates.", 0, "", __LINE__, kReportError,
                      GetInstanceID());
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor ? FromKit(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(1, 1, 1);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_AutomaticInertia = false;
    if (m_Actor && IsUnitRotation(rotation))
        m_Actor->setCMassLocalPose(PxTransform(m_Actor->getCMassLocalPose().p, ToKit(Normalize(rotation))));
}

void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    if (!IsFinite(centre))
        return;
    if (m_Actor)
        m_Actor->setCMassLocalPose(PxTransform(ToKit(centre), m_Actor->getCMassLocalPose().q));
    m_AutomaticCentre = false;
    UpdateMassDistribution();
}

void Rigidbody::SetDensity(float density)
{
    if (m_Actor)
        PxRigidBodyExt::updateMassAndInertia(*m_Actor, density);
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return m_Actor ? FromKit(m_Actor->getCMassLocalPose().q) : Quaternionf::Identity();
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    return m_Actor ? FromKit(PxRigidBodyExt::getVelocityAtPos(*m_Actor, ToKit(worldPoint))) : Vector3f(0, 0, 0);
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    // The offset is added to the actor's position as it is, not turned by the actor's rotation.
    return m_Actor ? GetPointVelocity(FromKit(m_Actor->getGlobalPose().p) + offset) : Vector3f(0, 0, 0);
}

int Rigidbody::GetSolverIterationCount() const
{
    PxU32 positionIterations = 0, velocityIterations = 0;
    if (m_Actor)
        m_Actor->getSolverIterationCounts(positionIterations, velocityIterations);
    return static_cast<int>(positionIterations);
}

void Rigidbody::SetSolverIterationCount(int count)
{
    if (m_Actor)
        m_Actor->setSolverIterationCounts(count < 0 ? 0u : static_cast<PxU32>(count), 1);
}

float Rigidbody::GetSleepThreshold() const
{
    return m_Actor ? m_Actor->getSleepThreshold() : 0.0f;
}

void Rigidbody::SetSleepThreshold(float threshold)
{
    if (m_Actor)
        m_Actor->setSleepThreshold(threshold);
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return m_Actor ? m_Actor->getMaxAngularVelocity() : 0.0f;
}

void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    if (m_Actor)
        m_Actor->setMaxAngularVelocity(velocity);
}

float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return m_Actor ? m_Actor->getMaxDepenetrationVelocity() : 0.0f;
}

void Rigidbody::SetMaxDepenetrationVelocity(float velocity)
{
    if (m_Actor)
        m_Actor->setMaxDepenetrationVelocity(velocity);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor ? FromKit(m_Actor->getCMassLocalPose().p) : Vector3f(0, 0, 0);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (!m_Actor)
        return Vector3f(0, 0, 0);
    const PxTransform pose = m_Actor->getGlobalPose();
    return FromKit(pose.p) + RotateByQuaternion(FromKit(pose.q), GetCenterOfMass());
}

void Rigidbody::ResetCenterOfMass()
{
    m_AutomaticCentre = true;
    UpdateMassDistribution();
}

void Rigidbody::ResetInertiaTensor()
{
    m_AutomaticInertia = true;
    UpdateMassDistribution();
}

// ---- settings ----

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor && drag >= 0.0f && std::isfinite(drag))
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetDrag() const
{
    return m_Actor ? m_Actor->getLinearDamping() : m_Drag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor && drag >= 0.0f && std::isfinite(drag))
        m_Actor->setAngularDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor ? m_Actor->getAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor) {
        if (use)
            WakeUp();
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !use);
    }
    m_UseGravity = use;
}

bool Rigidbody::GetUseGravity() const
{
    return m_Actor ? !(m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) : m_UseGravity;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (!m_Actor || ((m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0) == kinematic)
        return;
    // Concave mesh colliders are refused under a moving body: they go before it moves and come back after it
    // stopped.
    const bool concave = m_InScene && HasConcaveMeshCollider(GetGameObject());
    if (concave && !kinematic)
        BroadcastForceRecreateCollider(GetGameObject());
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
    UpdateInterpolationState();
    UpdateMassDistribution();
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    m_PoseFlags &= ~kPoseFromTransform;
    if (!m_IsKinematic && m_Actor->getScene())
        m_Actor->wakeUp();
    if (concave && m_IsKinematic)
        BroadcastForceRecreateCollider(GetGameObject());
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    if (m_Constraints & ~constraints)
        WakeUp();
    m_Constraints = constraints;
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

std::vector<Collider*> Rigidbody::CollectColliders() const
{
    std::vector<Collider*> colliders;
    ForEachShape([&](PxShape& shape) {
        if (auto* collider = static_cast<Collider*>(shape.userData))
            colliders.push_back(collider);
    });
    return colliders;
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    for (Collider* collider : CollectColliders())
        collider->ReCreate();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    for (Collider* collider : CollectColliders())
        collider->ReCreate();
}

void Rigidbody::SetInterpolation(int interpolation)
{
    m_Interpolate = static_cast<uint8_t>(interpolation);
    UpdateInterpolationState();
}

void Rigidbody::UpdateInterpolationState()
{
    if (m_Interpolate != 0 && m_InScene && m_Actor) {
        if (!m_Interpolation) {
            m_Interpolation = new InterpolationRecord();
            m_Interpolation->body = this;
            m_Interpolation->skip = 1;
            if (PhysicsManager* manager = GetPhysicsManager())
                manager->AddInterpolationRecord(*m_Interpolation);
        }
        return;
    }
    if (m_Interpolation) {
        m_Interpolation->Unlink();
        delete m_Interpolation;
        m_Interpolation = nullptr;
    }
}

void Rigidbody::SupportedMessagesChanged(uint32_t mask)
{
    if (!m_Actor)
        return;
    const uint32_t bits = ColliderFilter::ReportBits(mask) << 8;
    if (mask & kTriggerStayMessage) {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->TrackTriggerStaysOfRigidbody(*this);
    }
    ForEachShape([&](PxShape& shape) {
        PxFilterData data = shape.getSimulationFilterData();
        data.word0 = (data.word0 & 0xFF) + bits;
        shape.setSimulationFilterData(data);
    });
}

// ---- velocities and forces ----

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor ? FromKit(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor && IsFinite(velocity))
        m_Actor->setLinearVelocity(ToKit(ZeroAxes(velocity, m_Constraints, kFreezePositionX)), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor ? FromKit(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor && IsFinite(velocity))
        m_Actor->setAngularVelocity(ToKit(ZeroAxes(velocity, m_Constraints, kFreezeRotationX)), true);
}

PxForceMode::Enum Rigidbody::ConvertForceMode(int mode, Vector3f& vector) const
{
    switch (mode) {
    case 1:
        return PxForceMode::eIMPULSE;
    case 2:
        vector = vector * m_Mass;
        return PxForceMode::eIMPULSE;
    case 5:
        vector = vector * m_Mass;
        return PxForceMode::eFORCE;
    default:
        return PxForceMode::eFORCE;
    }
}

bool Rigidbody::CanTakeForce(const Vector3f& vector) const
{
    return m_Actor && m_InScene && !(vector.x == 0.0f && vector.y == 0.0f && vector.z == 0.0f) &&
           !(m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC);
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (!CanTakeForce(force))
        return;
    Vector3f vector = force;
    const PxForceMode::Enum kitMode = ConvertForceMode(mode, vector);
    m_Actor->addForce(ToKit(vector), kitMode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (!CanTakeForce(torque))
        return;
    const PxForceMode::Enum kitMode = mode == 1   ? PxForceMode::eIMPULSE
                                      : mode == 2 ? PxForceMode::eVELOCITY_CHANGE
                                      : mode == 5 ? PxForceMode::eACCELERATION
                                                  : PxForceMode::eFORCE;
    m_Actor->addTorque(ToKit(torque), kitMode, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (!CanTakeForce(force))
        return;
    Vector3f vector = force;
    const PxForceMode::Enum kitMode = ConvertForceMode(mode, vector);
    // At the centre of mass, so no torque.
    m_Actor->addForce(ToKit(RotateByQuaternion(FromKit(m_Actor->getGlobalPose().q), vector)), kitMode, true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor)
        AddTorque(RotateByQuaternion(FromKit(m_Actor->getGlobalPose().q), torque), mode);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (!CanTakeForce(force) || !IsFinite(position))
        return;
    Vector3f vector = force;
    const PxForceMode::Enum kitMode = ConvertForceMode(mode, vector);
    PxRigidBodyExt::addForceAtPos(*m_Actor, ToKit(vector), ToKit(position), kitMode, true);
}

Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& point, float& sqrDistance) const
{
    const Vector3f centre = GetWorldCenterOfMass();
    Vector3f best = centre;
    sqrDistance = SqrMagnitude(point - centre);
    if (!m_Actor || m_Actor->getNbShapes() == 0)
        return best;
    sqrDistance = std::numeric_limits<float>::infinity();
    ForEachShape([&](PxShape& shape) {
        PxVec3 low, high;
        shape.getWorldBounds(low, high, 1.0f);
        Vector3f closest = point;
        for (int axis = 0; axis < 3; ++axis)
            closest[axis] = std::clamp(point[axis], FromKit(low)[axis], FromKit(high)[axis]);
        const float distance = SqrMagnitude(point - closest);
        if (distance < sqrDistance) {
            sqrDistance = distance;
            best = closest;
        }
    });
    return best;
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                                  int mode)
{
    if (!m_Actor || !m_InScene)
        return;
    const Vector3f centre = position - Vector3f(0, upwardsModifier, 0);
    float sqrDistance = 0.0f;
    ClosestPointOnBounds(position, sqrDistance);
    float ignored = 0.0f;
    const Vector3f closest = ClosestPointOnBounds(centre, ignored);
    float falloff = 1.0f;
    if (radius > 1e-5f)
        falloff = 1.0f - std::clamp(std::sqrt(sqrDistance) / radius, 0.0f, 1.0f);
    Vector3f direction = closest - centre;
    const float length = Magnitude(direction);
    if (length > 1e-5f) {
        direction = direction / length;
    } else {
        // Inside the bounds: towards the centre of mass, as a unit direction so that the push does not grow with
        // the distance.
        direction = GetWorldCenterOfMass() - centre;
        const float toCentre = Magnitude(direction);
        direction = toCentre > 1e-5f ? direction / toCentre : Vector3f(0, 1, 0);
    }
    AddForceAtPosition(direction * (falloff * force), closest, mode);
}

// ---- moves ----

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor ? FromKit(m_Actor->getGlobalPose().p) : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor ? FromKit(m_Actor->getGlobalPose().q) : Quaternionf::Identity();
}

void Rigidbody::SetKinematicTarget(const PxTransform& pose, bool position, bool rotation)
{
    if (!m_InScene)
        return;
    PxTransform target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    if (position)
        target.p = pose.p;
    if (rotation)
        target.q = pose.q;
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (!m_Actor || !IsFinite(position))
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToKit(position);
    if (m_IsKinematic) {
        SetKinematicTarget(pose, true, false);
        m_PoseFlags &= ~kPoseFromTransform;
    } else if (m_Interpolation) {
        m_Interpolation->skip = 1;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!m_Actor || !CheckRotation(*this, rotation))
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToKit(Normalize(rotation));
    if (m_IsKinematic) {
        SetKinematicTarget(pose, false, true);
        m_PoseFlags &= ~kPoseFromTransform;
    } else if (m_Interpolation) {
        m_Interpolation->skip = 1;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (!m_Actor || !IsFinite(position))
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToKit(position);
    if (m_IsKinematic) {
        SetKinematicTarget(pose, true, false);
        m_PoseFlags &= ~kPoseFromTransform;
    } else {
        m_Actor->setGlobalPose(pose, true);
    }
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!m_Actor || !CheckRotation(*this, rotation))
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToKit(Normalize(rotation));
    if (m_IsKinematic) {
        SetKinematicTarget(pose, false, true);
        m_PoseFlags &= ~kPoseFromTransform;
    } else {
        m_Actor->setGlobalPose(pose, true);
    }
}

void Rigidbody::Sleep()
{
    if (m_Actor && m_InScene)
        m_Actor->putToSleep();
}

bool Rigidbody::IsSleeping() const
{
    return !m_Actor || m_Actor->isSleeping();
}

void Rigidbody::WakeUp()
{
    WakeUpDynamicActor(m_Actor);
}

void WakeUpDynamicActor(PxRigidActor* actor)
{
    if (!actor || actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC || !actor->getScene())
        return;
    auto* dynamic = static_cast<PxRigidDynamic*>(actor);
    if (!(dynamic->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
        dynamic->wakeUp();
}

// ---- transform sync ----

void Rigidbody::TransformChanged(uint32_t flags)
{
    if (!m_Actor)
        return;
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager && !manager->GetColliderTransformMessagesEnabled() && !m_IsKinematic && !m_Actor->isSleeping())
        return;
    const Transform* transform = TransformOf(*this);
    if (!transform)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    if (!IsFinite(position) || !IsUnitRotation(rotation))
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    const bool both = (flags & 3) == 3 || (flags & kScaleChanged);
    if (both) {
        pose = PxTransform(ToKit(position), ToKit(Normalize(rotation)));
    } else if (flags & kRotationChanged) {
        pose.q = ToKit(Normalize(rotation));
    } else if (flags & kPositionChanged) {
        pose.p = ToKit(position);
    } else {
        return;
    }
    if (m_IsKinematic) {
        if (!(flags & 0x10))
            m_Actor->setGlobalPose(pose, true);
        SetKinematicTarget(pose, both || (flags & kPositionChanged), both || (flags & kRotationChanged));
        m_PoseFlags |= kPoseFromTransform;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    if (m_Interpolation)
        m_Interpolation->skip = 1;
}

void Rigidbody::SyncPoseFromTransform()
{
    const Transform* transform = TransformOf(*this);
    if (!m_Actor || !transform)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    if (!IsFinite(position) || !IsUnitRotation(rotation))
        return;
    const PxTransform pose(ToKit(position), ToKit(Normalize(rotation)));
    if (m_IsKinematic) {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_PoseFlags |= kPoseFromTransform;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::ApplyRootMotion(AnimatorMoveRecord& record)
{
    if (!m_Actor || record.applied)
        return;
    if (m_IsKinematic) {
        SetPosition(FromKit(m_Actor->getGlobalPose().p) + record.deltaPosition);
        SetRotation(record.rotation);
    } else {
        const Quaternionf q0 = FromKit(m_Actor->getGlobalPose().q);
        const Quaternionf inverse = Conjugate(q0);
        const TimeManager* time = GetTimeManagerObject();
        const float inverseDelta = time && time->GetDeltaTime() > 0.0f ? 1.0f / time->GetDeltaTime() : 0.0f;
        const Vector3f localVelocity = RotateByQuaternion(inverse, GetVelocity());
        Vector3f wanted = RotateByQuaternion(inverse, record.deltaPosition * inverseDelta);
        const float weight = record.gravityWeight;
        wanted.y = (1.0f - weight) * wanted.y + weight * localVelocity.y;
        const PhysicsManager* manager = GetPhysicsManager();
        // The compensation is an acceleration: it cancels the same share of gravity whatever the mass.
        if (manager && GetUseGravity())
            AddForce(-manager->GetGravity() * (1.0f - weight), 5);
        SetVelocity(RotateByQuaternion(q0, wanted));
        MoveRotation(record.rotation);
    }
    record.applied = true;
}

// ---- the step's view ----

void Rigidbody::ApplyConstraints()
{
    const Transform* transform = TransformOf(*this);
    if (!m_Actor || !transform)
        return;
    Vector3f tPosition;
    Quaternionf tRotation;
    transform->GetPositionAndRotation(tPosition, tRotation);
    const PxTransform actorPose = m_Actor->getGlobalPose();
    const PxTransform massFrame = m_Actor->getCMassLocalPose();
    const Vector3f k = FromKit(massFrame.p);
    const Quaternionf kq = FromKit(massFrame.q);
    const Vector3f reference = tPosition + RotateByQuaternion(tRotation, k);
    const Quaternionf pq = FromKit(actorPose.q);
    const Quaternionf q = pq * kq;
    Vector3f centre = FromKit(actorPose.p) + RotateByQuaternion(pq, k);
    Vector3f velocity = GetVelocity();
    for (int axis = 0; axis < 3; ++axis) {
        if (m_Constraints & (kFreezePositionX << axis)) {
            centre[axis] = reference[axis];
            velocity[axis] = 0.0f;
        }
    }
    const bool kinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (!kinematic && IsFinite(velocity))
        m_Actor->setLinearVelocity(ToKit(velocity), false);
    if (m_Constraints & kFreezeRotation) {
        Vector3f spin = RotateByQuaternion(Conjugate(q), GetAngularVelocity());
        Vector3f inertia = FromKit(m_Actor->getMassSpaceInertiaTensor());
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis) {
            if ((m_Constraints & (kFreezeRotationX << axis)) && inertia[axis] > 0.0f) {
                spin[axis] = 0.0f;
                inertia[axis] = 0.0f;
                changed = true;
            }
        }
        if (changed) {
            m_Actor->setMassSpaceInertiaTensor(ToKit(inertia));
            if (!kinematic)
                m_Actor->setAngularVelocity(ToKit(RotateByQuaternion(q, spin)), true);
        }
    }
    const Quaternionf rotation = Normalize(q * Conjugate(kq));
    const Vector3f position = centre - RotateByQuaternion(rotation, k);
    const PxTransform pose(ToKit(position), ToKit(rotation));
    if (pose.isValid())
        m_Actor->setGlobalPose(pose, false);
}

void Rigidbody::SetTransformPose(const Vector3f& position, const Quaternionf& rotation, bool notify)
{
    Transform* transform = TransformOf(*this);
    if (!transform)
        return;
    if (notify)
        transform->SetPositionAndRotation(position, rotation);
    else
        transform->SetPositionAndRotationWithoutNotification(position, rotation);
}

bool Rigidbody::WantsVelocityChange() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject && gameObject->WillHandleMessage(kOnDidVelocityChange);
}

void Rigidbody::SendVelocityChange(const Vector3f& velocity)
{
    Vector3f value = velocity;
    MessageData data(kMessageParameterVelocityChange, reinterpret_cast<intptr_t>(&value));
    GetGameObject().SendMessage(kOnDidVelocityChange, data);
}

namespace {
// The row of the layer collision matrix for the body's layer; a layer past 31 queries all but layer 2.
uint32_t SweepMask(const Rigidbody& body, const PhysicsManager& manager)
{
    const uint32_t layer = body.GetGameObjectPtr() ? body.GetGameObject().GetLayer() : 0;
    return layer > 31 ? 0xFFFFFFFBu : manager.GetLayerCollisionMask(int(layer));
}

const dynamic_array<RaycastHit>& NoHits()
{
    static const dynamic_array<RaycastHit> s_None(kMemPhysics);
    return s_None;
}
} // namespace

bool Rigidbody::SweepTest(const Vector3f& direction, float maxDistance, RaycastHit& hit, int triggerHitMode)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (!m_Actor || !manager)
        return false;
    return manager->GetSceneQueries().SweepTest(*m_Actor, direction, maxDistance, hit, SweepMask(*this, *manager),
                                                triggerHitMode);
}

const dynamic_array<RaycastHit>& Rigidbody::SweepTestAll(const Vector3f& direction, float maxDistance,
                                                         int triggerHitMode)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (!m_Actor || !manager)
        return NoHits();
    return manager->GetSceneQueries().SweepTestAll(*m_Actor, direction, maxDistance, SweepMask(*this, *manager),
                                                   triggerHitMode);
}
