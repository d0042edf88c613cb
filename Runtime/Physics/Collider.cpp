#include "Runtime/Physics/Collider.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace PhysicsConversions;

namespace {
constexpr uint32_t kSupportsCollisionStay = 1;
constexpr uint32_t kSupportsCollisionEnterExit = 2;

void ReportNoActor(const Collider& collider)
{
    ReportMessage("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", 0, "",
                  __LINE__, kReportError, collider.GetInstanceID());
}

void OnLayersChanged(Component* component, int, MessageData&)
{
    static_cast<Collider*>(component)->UpdateLayer();
}

void OnForceRecreateCollider(Component* component, int, MessageData&)
{
    auto* collider = static_cast<Collider*>(component);
    if (collider->IsActive() && collider->GetEnabled())
        collider->Create(nullptr);
}

void OnColliderTransformChanged(Component* component, int, MessageData& data)
{
    // While the step writes simulated poses back the colliders are carried along by their actors.
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager && !manager->GetColliderTransformMessagesEnabled())
        return;
    static_cast<Collider*>(component)->TransformChanged(static_cast<uint32_t>(data.GetInt()));
}
} // namespace

// ---- filter words ----

uint32_t ColliderFilter::ReportBits(uint32_t supportedMessages)
{
    if (supportedMessages & kSupportsCollisionStay)
        return 540;
    if (supportedMessages & kSupportsCollisionEnterExit)
        return 532;
    return 0;
}

uint32_t ColliderFilter::Word2(int collisionDetectionMode, bool dynamic, bool collisionsDisabled)
{
    uint32_t word = collisionDetectionMode == 1 ? 4 : collisionDetectionMode == 2 ? 12 : 0;
    word += dynamic ? 2 : 1;
    if (collisionsDisabled)
        word |= 0x10;
    return word;
}

PxU32 ColliderFilter::ShapeFlags(PxU32 flags, bool trigger, PxGeometryType::Enum type, const PxRigidActor& actor)
{
    if (trigger)
        return (flags & ~PxU32(PxShapeFlag::eSIMULATION_SHAPE)) | PxShapeFlag::eSCENE_QUERY_SHAPE |
               PxShapeFlag::eTRIGGER_SHAPE;
    const bool concave = type == PxGeometryType::eTRIANGLEMESH || type == PxGeometryType::eHEIGHTFIELD;
    const bool movingBody = actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC &&
                            !(static_cast<const PxRigidDynamic&>(actor).getRigidBodyFlags() &
                              PxRigidBodyFlag::eKINEMATIC);
    if (concave && movingBody)
        flags &= ~PxU32(PxShapeFlag::eSIMULATION_SHAPE);
    else
        flags |= PxShapeFlag::eSIMULATION_SHAPE;
    return (flags & ~PxU32(PxShapeFlag::eTRIGGER_SHAPE)) | PxShapeFlag::eSCENE_QUERY_SHAPE;
}

// ---- class ----

Collider::Collider(int label, ObjectCreationMode mode) : Component(label, mode)
{
    if (const PhysicsManager* manager = GetPhysicsManager())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider() = default;

void Collider::RegisterClass()
{
    // Abstract: registered without a factory.
    if (!FindClassInfo(Component::kClassID))
        Component::RegisterClass();
    RegisterObjectClass(kClassID, Component::kClassID, "Collider", static_cast<int>(sizeof(Collider)), &ProduceNothing,
                        true, false);
}

void Collider::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnLayersChanged, &OnLayersChanged, 0);
    RegisterMessageCallback(kClassID, kForceRecreateCollider, &OnForceRecreateCollider, 0);
    RegisterMessageCallback(kClassID, kOnTransformChanged, &OnColliderTransformChanged, kMessageParameterInt);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Collider)

Rigidbody* Collider::GetRigidbody() const
{
    if (!m_Shape)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

Rigidbody* Collider::FindNewAttachedRigidbody(Rigidbody* ignore) const
{
    GameObject* own = GetGameObjectPtr();
    if (!own)
        return nullptr;
    const auto qualifies = [ignore](GameObject* gameObject) -> Rigidbody* {
        if (!gameObject || !gameObject->IsActive())
            return nullptr;
        auto* body = static_cast<Rigidbody*>(gameObject->FindComponentExactClass(Rigidbody::kClassID));
        return body != ignore ? body : nullptr;
    };
    const Transform* transform = own->QueryTransform();
    if (!transform)
        return qualifies(own);
    for (const Transform* node = transform; node; node = node->GetParent())
        if (Rigidbody* body = qualifies(node->GetGameObjectPtr()))
            return body;
    return nullptr;
}

ColliderPose Collider::GetColliderPose(const Transform& transform) const
{
    ColliderPose pose;
    transform.GetPositionAndRotation(pose.position, pose.rotation);
    return pose;
}

bool Collider::GetRelativePose(const Transform& bodyTransform, PxTransform& out) const
{
    const Transform* own = TransformOf(*this);
    if (!own)
        return false;
    const ColliderPose collider = GetColliderPose(*own);
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    const Quaternionf inverse = Conjugate(bodyRotation);
    const Vector3f position = RotateByQuaternion(inverse, collider.position - bodyPosition);
    const Quaternionf rotation = inverse * collider.rotation;
    if (!IsFinite(position) || !IsFinite(rotation)) {
        std::string text = "Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                           "Collider. ";
        text += GetSceneHierarchyPathText(this).c_str();
        ReportMessage(text.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
        return false;
    }
    out = ToKit(position, Normalize(rotation));
    return true;
}

PxMaterial* Collider::GetKitMaterial() const
{
    auto* material = dynamic_cast<PhysicMaterial*>(PPtr<Object>(m_Material.instanceID).Resolve());
    return material ? material->GetKitMaterial() : nullptr;
}

namespace {
// The material a shape gets: the collider's own, else the kit's first (the default material).
PxMaterial* ShapeMaterial(const Collider& collider)
{
    if (PxMaterial* material = collider.GetKitMaterial())
        return material;
    PxMaterial* first = nullptr;
    return GetDynamicsSDK() && GetDynamicsSDK()->getMaterials(&first, 1, 0) == 1 ? first : nullptr;
}

PxShape* CreateKitShape(PxRigidActor& actor, const ColliderGeometry& geometry, PxMaterial& material)
{
    const PxVec3& s = geometry.sizes;
    switch (geometry.type) {
    case PxGeometryType::eSPHERE:
        return actor.createShape(PxSphereGeometry(s.x), material);
    case PxGeometryType::eCAPSULE:
        return actor.createShape(PxCapsuleGeometry(s.x, s.y), material);
    case PxGeometryType::eCONVEXMESH:
        return actor.createShape(
            PxConvexMeshGeometry(static_cast<PxConvexMesh*>(geometry.mesh), PxMeshScale(s, PxQuat())), material);
    case PxGeometryType::eTRIANGLEMESH:
        return actor.createShape(
            PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(geometry.mesh), PxMeshScale(s, PxQuat()), 0), material);
    case PxGeometryType::eHEIGHTFIELD:
        return actor.createShape(PxHeightFieldGeometry(static_cast<PxHeightField*>(geometry.mesh), 0, s.x, s.y, s.z),
                                 material);
    default:
        return actor.createShape(PxBoxGeometry(s.x, s.y, s.z), material);
    }
}
} // namespace

void Collider::SetupShape(const ColliderGeometry& geometry, PxRigidActor& actor, int collisionDetectionMode,
                          bool collisionsDisabled)
{
    PxMaterial* material = ShapeMaterial(*this);
    m_Shape = material ? CreateKitShape(actor, geometry, *material) : nullptr;
    if (!m_Shape)
        return;
    m_Shape->userData = this;
    const PxU32 flags = ColliderFilter::ShapeFlags(m_Shape->getFlags(), m_IsTrigger, geometry.type, actor);
    GameObject& gameObject = GetGameObject();
    uint32_t messages = gameObject.GetSupportedMessages();
    if (const auto* body = static_cast<const Rigidbody*>(actor.userData))
        messages |= body->GetGameObject().GetSupportedMessages();
    const PxU32 word0 = (gameObject.GetLayer() & 0xFF) | (ColliderFilter::ReportBits(messages) << 8);
    const bool dynamic = actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC;
    const uintptr_t self = reinterpret_cast<uintptr_t>(this);
    m_Shape->setSimulationFilterData(
        PxFilterData(word0, self, ColliderFilter::Word2(collisionDetectionMode, dynamic, collisionsDisabled), 0));
    m_Shape->setQueryFilterData(PxFilterData(word0, self, 0, 0));
    m_Shape->setFlags(flags);
    m_Shape->setRestOffset(0.0f);
    if (m_ContactOffset > 0.0f)
        m_Shape->setContactOffset(m_ContactOffset);
}

void Collider::CreateWithGeometry(const ColliderGeometry& geometry, Rigidbody* ignore)
{
    PxPhysics* physics = GetDynamicsSDK();
    PxScene* scene = GetDynamicsScene();
    if (!physics || !scene || !GetGameObjectPtr())
        return;
    if (Rigidbody* body = FindNewAttachedRigidbody(ignore)) {
        body->Create(true);
        PxRigidDynamic* actor = body->GetActor();
        if (!actor)
            return ReportNoActor(*this);
        const int mode = body->GetCollisionDetectionMode();
        actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
        SetupShape(geometry, *actor, mode, !body->GetDetectCollisions());
        if (!m_Shape)
            return;
        PxTransform pose;
        if (const Transform* bodyTransform = TransformOf(*body); bodyTransform && GetRelativePose(*bodyTransform, pose))
            m_Shape->setLocalPose(pose);
        if (body->GetAutomaticInertia() && (m_Shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) &&
            !(actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
            PxRigidBodyExt::setMassAndUpdateInertia(*actor, actor->getMass());
        // The body's wheels must not hit the new shape: it takes the vehicle's mark at the next step.
        PhysicsManager::MarkVehicleDirty(body->GetVehicleIndex());
        return;
    }
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
    if (!actor)
        return ReportNoActor(*this);
    actor->userData = nullptr;
    SetupShape(geometry, *actor, 0, false);
    if (!m_Shape) {
        // A geometry the kit refused: the static actor has nothing to carry.
        actor->release();
        return;
    }
    SyncStaticPose();
    scene->addActor(*actor);
    SupportedMessagesChanged(GetGameObject().GetSupportedMessages());
}

void Collider::Cleanup()
{
    if (!m_Shape)
        return;
    PhysicsManager::ForgetWheelContactsWithShape(*this);
    PxRigidActor* actor = m_Shape->getActor();
    PxShape* shape = m_Shape;
    m_Shape = nullptr;
    if (actor->userData)
        actor->detachShape(*shape, true);
    else
        actor->release();
}

void Collider::ReCreate()
{
    if (!m_Shape)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (!m_Shape && IsActive() && m_Enabled)
        Create(nullptr);
}

void Collider::CreateIgnoringRigidbody(Rigidbody* body)
{
    if (IsActive() && m_Enabled)
        Create(body);
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::SetShapeLocalPose(const PxTransform& pose)
{
    if (!m_Shape)
        return;
    const PxTransform old = m_Shape->getLocalPose();
    if (old.p == pose.p && old.q.x == pose.q.x && old.q.y == pose.q.y && old.q.z == pose.q.z && old.q.w == pose.q.w)
        return;
    m_Shape->setLocalPose(pose);
    PxRigidActor* actor = m_Shape->getActor();
    if (actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC || !actor->getScene())
        return;
    auto* dynamic = static_cast<PxRigidDynamic*>(actor);
    if (!(dynamic->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
        dynamic->wakeUp();
}

void Collider::SyncStaticPose()
{
    SyncStaticPoseWithOffset(Vector3f(0, 0, 0));
}

void Collider::SyncStaticPoseWithOffset(const Vector3f& offset)
{
    const Transform* transform = TransformOf(*this);
    if (!m_Shape || !transform)
        return;
    const Vector3f position = transform->TransformPoint(offset);
    const Quaternionf rotation = transform->GetRotation();
    if (!IsFinite(position) || !IsFinite(rotation))
        return;
    m_Shape->getActor()->setGlobalPose(ToKit(position, rotation), true);
}

bool Collider::ReadShapeGeometry(ColliderGeometry& geometry) const
{
    if (!m_Shape)
        return false;
    geometry.type = m_Shape->getGeometryType();
    PxBoxGeometry box;
    PxSphereGeometry sphere;
    PxCapsuleGeometry capsule;
    if (m_Shape->getBoxGeometry(box))
        geometry.sizes = box.halfExtents;
    else if (m_Shape->getSphereGeometry(sphere))
        geometry.sizes = PxVec3(sphere.radius, 0, 0);
    else if (m_Shape->getCapsuleGeometry(capsule))
        geometry.sizes = PxVec3(capsule.radius, capsule.halfHeight, 0);
    else
        return false;
    return true;
}

void Collider::ReplaceShapeGeometry(const ColliderGeometry& geometry)
{
    if (!m_Shape || m_Shape->getGeometryType() != geometry.type)
        return;
    const PxVec3& s = geometry.sizes;
    switch (geometry.type) {
    case PxGeometryType::eSPHERE:
        m_Shape->setGeometry(PxSphereGeometry(s.x));
        break;
    case PxGeometryType::eCAPSULE:
        m_Shape->setGeometry(PxCapsuleGeometry(s.x, s.y));
        break;
    default:
        m_Shape->setGeometry(PxBoxGeometry(s.x, s.y, s.z));
        break;
    }
}

void Collider::TransformChanged(uint32_t flags)
{
    if (m_Shape && (flags & kParentChanged) && GetRigidbody() != FindNewAttachedRigidbody(nullptr))
        ReCreate();
}

void Collider::TransformChangedOnShape(uint32_t flags)
{
    Collider::TransformChanged(flags);
    if (!m_Shape)
        return;
    if (flags & kScaleChanged)
        ScaleChanged();
    Rigidbody* body = GetRigidbody();
    if (!body) {
        SyncStaticPose();
        return;
    }
    PxTransform pose;
    if (const Transform* bodyTransform = TransformOf(*body); bodyTransform && GetRelativePose(*bodyTransform, pose))
        SetShapeLocalPose(pose);
    if (body->GetGameObjectPtr() != GetGameObjectPtr() || (flags & kScaleChanged) || (flags & kDirectionChanged))
        body->UpdateMassDistribution();
}

void Collider::UpdateLayer()
{
    if (!m_Shape)
        return;
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    PxFilterData query = m_Shape->getQueryFilterData();
    const PxU32 word0 = (simulation.word0 & ~0xFFu) | (GetGameObject().GetLayer() & 0xFF);
    simulation.word0 = query.word0 = word0;
    simulation.word1 = query.word1 = reinterpret_cast<uintptr_t>(this);
    simulation.word3 = query.word3 = 0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::SupportedMessagesChanged(uint32_t mask)
{
    if (!m_Shape || m_Shape->getActor()->userData)
        return;
    if (mask & Rigidbody::kTriggerStayMessage) {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->TrackTriggerStaysOfCollider(*this);
    }
    PxFilterData data = m_Shape->getSimulationFilterData();
    data.word0 = (data.word0 & 0xFF) + (ColliderFilter::ReportBits(mask) << 8);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (!m_Shape)
        return;
    m_Shape->setFlags(
        ColliderFilter::ShapeFlags(m_Shape->getFlags(), trigger, m_Shape->getGeometryType(), *m_Shape->getActor()));
    UpdateRigidbodyMass();
}

void Collider::SetMaterial(int materialInstanceID)
{
    if (!SupportsMaterial()) {
        std::string text = "Setting the Material property is not supported for Colliders of type ";
        text += GetClassName(*this);
        text += ".";
        ReportMessage(text.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
    }
    m_Material.instanceID = materialInstanceID;
    if (!m_Shape)
        return;
    if (PxMaterial* material = ShapeMaterial(*this))
        m_Shape->setMaterials(&material, 1);
}

void Collider::SetContactOffset(float offset)
{
    if (!(offset > 0.0f)) {
        ReportMessage("Contact offset must be greater than zero", 0, "", __LINE__, kReportError, GetInstanceID());
        return;
    }
    if (!m_Shape)
        return;
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (!enabled) {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->ForgetTriggerPairsOfCollider(*this);
    }
    Cleanup();
    CreateIfNeeded();
}

void Collider::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    if (!GetGameObjectPtr() || !IsActive() || !m_Enabled) {
        Cleanup();
        return;
    }
    if (m_Shape) {
        if (SupportsMaterial())
            SetMaterial(m_Material.instanceID);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
    UpdateRigidbodyMass();
}

void Collider::PrepareForDeletion()
{
    // A shape must not outlive the collider its filter words and user data name, nor a trigger pair the collider.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->EraseTriggerPairsOfCollider(*this);
    Cleanup();
    Component::PrepareForDeletion();
}

void Collider::Deactivate(DeactivateOperation operation)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetTriggerPairsOfCollider(*this);
    Cleanup();
    for (Collider* other : m_IgnoreList) {
        auto found = std::lower_bound(other->m_IgnoreList.begin(), other->m_IgnoreList.end(), this);
        if (found != other->m_IgnoreList.end() && *found == this)
            other->m_IgnoreList.erase(found);
    }
    m_IgnoreList.clear();
    Component::Deactivate(operation);
}

void Collider::IgnoreCollision(Collider* other, bool ignore)
{
    if (other == this || !other)
        return;
    auto found = std::lower_bound(m_IgnoreList.begin(), m_IgnoreList.end(), other);
    const bool present = found != m_IgnoreList.end() && *found == other;
    if (ignore && !present)
        m_IgnoreList.insert(found, other);
    else if (!ignore && present)
        m_IgnoreList.erase(found);
}

bool Collider::IsIgnoring(const Collider* other) const
{
    return std::binary_search(m_IgnoreList.begin(), m_IgnoreList.end(), other);
}

void Collider::SetCollisionsDisabledBit(bool disabled)
{
    if (!m_Shape)
        return;
    PxFilterData data = m_Shape->getSimulationFilterData();
    data.word2 = disabled ? (data.word2 | 0x10) : (data.word2 & ~0x10u);
    m_Shape->setSimulationFilterData(data);
}

bool Collider::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit) const
{
    if (!m_Shape)
        return false;
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = std::numeric_limits<float>::max();
    PxRaycastHit found;
    const PxGeometryHolder geometry = m_Shape->getGeometry();
    if (PxGeometryQuery::raycast(PxVec3(origin.x, origin.y, origin.z), PxVec3(direction.x, direction.y, direction.z),
                                 geometry.any(), m_Shape->getWorldPose(), maxDistance, 15, 1, &found) == 0 ||
        !(found.distance > 0.0f))
        return false;
    found.shape = m_Shape;
    FillRaycastHit(found, hit, false, found.u, found.v);
    return true;
}

AABB Collider::GetBounds() const
{
    if (m_Shape) {
        PxVec3 low, high;
        m_Shape->getWorldBounds(low, high, 1.0f);
        const Vector3f min(low.x, low.y, low.z), max(high.x, high.y, high.z);
        return AABB((min + max) * 0.5f, (max - min) * 0.5f);
    }
    const Transform* transform = TransformOf(*this);
    return AABB(transform ? transform->GetPosition() : Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void Collider::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance) const
{
    if (m_Shape) {
        PxVec3 low, high;
        m_Shape->getWorldBounds(low, high, 1.0f);
        closest = Vector3f(std::clamp(point.x, low.x, high.x), std::clamp(point.y, low.y, high.y),
                           std::clamp(point.z, low.z, high.z));
    } else {
        const Transform* transform = TransformOf(*this);
        closest = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
    }
    const Vector3f offset = point - closest;
    sqrDistance = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
}
