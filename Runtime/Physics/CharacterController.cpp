#include "Runtime/Physics/CharacterController.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>

using namespace PhysicsConversions;

namespace {
constexpr float kDefaultGravityY = -9.81f;

PxControllerManager* g_ControllerManager = nullptr;

// Every controller's report: the touches of one move, for the game objects that listen for them. A move takes the
// list over before delivering it, so a move made from a handler fills a list of its own.
class ControllerHitReport : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override
    {
        Record(hit, hit.shape ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    void onControllerHit(const PxControllersHit& hit) override
    {
        Record(hit, hit.other ? static_cast<Collider*>(hit.other->getUserData()) : nullptr);
    }
    void onObstacleHit(const PxControllerObstacleHit&) override {}

    dynamic_array<ControllerHitRecord> Take()
    {
        dynamic_array<ControllerHitRecord> taken(kMemPhysics);
        taken.swap(m_Hits);
        return taken;
    }

private:
    void Record(const PxControllerHit& hit, Collider* other)
    {
        auto* controller = hit.controller ? static_cast<CharacterController*>(hit.controller->getUserData()) : nullptr;
        GameObject* gameObject = controller ? controller->GetGameObjectPtr() : nullptr;
        if (!gameObject || !gameObject->WillHandleMessage(kOnControllerColliderHit))
            return;
        ControllerHitRecord record;
        record.collider = other;
        record.point = Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
        record.normal = FromKit(hit.worldNormal);
        record.moveDirection = FromKit(hit.dir);
        record.moveLength = hit.length;
        m_Hits.push_back(record);
    }

    dynamic_array<ControllerHitRecord> m_Hits{kMemPhysics};
};
ControllerHitReport g_HitReport;

// The layer index a shape's filter word carries.
int LayerOf(const PxShape& shape)
{
    return int(shape.getQueryFilterData().word0 & 0xFF);
}

bool LayersCollide(const PhysicsManager& manager, int a, int b)
{
    return b >= PhysicsManager::kLayerCount || ((manager.GetLayerCollisionMask(a) >> b) & 1u) != 0;
}

// Whether two controllers meet: their game objects' layers, their shapes' layers and their ignore lists.
class ControllerPairFilter : public PxControllerFilterCallback
{
public:
    bool filter(const PxController& a, const PxController& b) override
    {
        const auto* first = static_cast<const CharacterController*>(a.getUserData());
        const auto* second = static_cast<const CharacterController*>(b.getUserData());
        const PhysicsManager* manager = GetPhysicsManager();
        if (!first || !second || !manager)
            return true;
        if (!LayersCollide(*manager, int(first->GetGameObject().GetLayer()), int(second->GetGameObject().GetLayer())))
            return false;
        const PxShape* shapeA = first->GetShape();
        const PxShape* shapeB = second->GetShape();
        if (!shapeA || !shapeB)
            return true;
        if (manager->GetIgnoreLayerCollision(LayerOf(*shapeA), LayerOf(*shapeB)))
            return false;
        const auto* colliderA = reinterpret_cast<const Collider*>(shapeA->getQueryFilterData().word1);
        const auto* colliderB = reinterpret_cast<const Collider*>(shapeB->getQueryFilterData().word1);
        return !(colliderA && colliderB && colliderA->IsIgnoring(colliderB));
    }
};
ControllerPairFilter g_PairFilter;

void OnControllerRootMotion(Component* component, int, MessageData& data)
{
    if (auto* record = data.GetObject<AnimatorMoveRecord>())
        static_cast<CharacterController*>(component)->ApplyRootMotion(*record);
}

float CurrentDeltaTime()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? time->GetDeltaTime() : 0.0f;
}

float GravityY()
{
    const PhysicsManager* manager = GetPhysicsManager();
    return manager ? manager->GetGravity().y : kDefaultGravityY;
}

void ReportFor(const CharacterController& controller, const char* message, int mode = kReportError)
{
    ReportMessage(message, 0, "", __LINE__, mode, controller.GetInstanceID());
}
} // namespace

// ---- the manager ----

void CreateControllerManager()
{
    if (g_ControllerManager)
        return;
    if (PxScene* scene = GetDynamicsScene())
        g_ControllerManager = PxCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    if (!g_ControllerManager)
        return;
    // A component must not keep a controller that goes with the manager.
    while (PxU32 count = g_ControllerManager->getNbControllers()) {
        PxController* controller = g_ControllerManager->getController(count - 1);
        if (auto* owner = static_cast<CharacterController*>(controller->getUserData()))
            owner->Cleanup();
        if (g_ControllerManager->getNbControllers() == count)
            controller->release();
    }
    g_ControllerManager->release();
    g_ControllerManager = nullptr;
}

void RecreateControllerManager()
{
    ReleaseControllerManager();
    CreateControllerManager();
}

PxControllerManager* GetControllerManager()
{
    return g_ControllerManager;
}

// ---- the query filter ----

PxQueryHitType::Enum CharacterController::QueryFilter::preFilter(const PxFilterData&, const PxShape* shape,
                                                                 const PxRigidActor*, PxU32&)
{
    if (shape == ownShape)
        return PxQueryHitType::eNONE;
    if (!shape)
        return PxQueryHitType::eBLOCK;
    const PxFilterData data = shape->getQueryFilterData();
    const PhysicsManager* manager = GetPhysicsManager();
    const auto* other = reinterpret_cast<const Collider*>(data.word1);
    if (manager && manager->GetIgnoreLayerCollision(int(data.word0 & 0xFF), int(m_Owner.GetGameObject().GetLayer())))
        return PxQueryHitType::eNONE;
    if (other && m_Owner.IsIgnoring(other))
        return PxQueryHitType::eNONE;
    // The controller's own hierarchy: a collider on its object or below it.
    const Transform* own = TransformOf(m_Owner);
    for (const Transform* node = other ? TransformOf(*other) : nullptr; node && own; node = node->GetParent())
        if (node == own)
            return PxQueryHitType::eNONE;
    return PxQueryHitType::eBLOCK;
}

// ---- the class ----

CharacterController::CharacterController(int label, ObjectCreationMode mode) : Collider(label, mode)
{
}

CharacterController::~CharacterController() = default;

void CharacterController::RegisterClass()
{
    RegisterDerivedClass<CharacterController, Collider>("CharacterController", false);
}

void CharacterController::InitializeClass()
{
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnAnimatorMoveBuiltin, &OnControllerRootMotion,
                                kMessageParameterAnimatorMove);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(CharacterController)

void CharacterController::Reset()
{
    Collider::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0, 0, 0);
}

void CharacterController::ResetWithScript()
{
    // Fitting to a renderer's bounds belongs to the renderer module, which sits above physics: the defaults.
    SetRadius(0.5f);
    SetHeight(2.0f);
}

void CharacterController::AwakeAfterLoad(int mode)
{
    if (GetGameObjectPtr() && IsActive())
        Create(nullptr);
    Collider::AwakeAfterLoad(mode);
}

CharacterController::ScaledCapsule CharacterController::GetScaledCapsule() const
{
    // An upright capsule collider's rule: height by y, radius by the larger horizontal scale, each at least 1e-5.
    const Transform* transform = TransformOf(*this);
    const Vector3f scale = transform ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    const PxVec3 extents = PrimitiveColliderSizes::CapsuleExtents(m_Radius, m_Height, 1, scale);
    return ScaledCapsule{extents.x, extents.y};
}

bool CharacterController::ValidateSettings() const
{
    bool valid = true;
    if (m_SlopeLimit > 90.0f) {
        ReportFor(*this, "Slope Limit must be smaller than 90 degrees.");
        valid = false;
    }
    if (m_SlopeLimit < 0.0f) {
        ReportFor(*this, "Slope Limit should be positive or zero, clamping to zero.", kReportWarning);
        valid = false;
    }
    if (m_SkinWidth <= 0.0f) {
        ReportFor(*this, "Skin Width must be positive.");
        valid = false;
    }
    if (m_StepOffset <= 0.0f) {
        ReportFor(*this, "Step Offset must be positive.");
        valid = false;
    }
    const ScaledCapsule capsule = GetScaledCapsule();
    if (m_StepOffset > 2.0f * capsule.radius + capsule.cylinder) {
        ReportFor(*this, "Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2");
        return false;
    }
    return valid;
}

void CharacterController::ReleaseKitController()
{
    if (m_Controller)
        m_Controller->release();
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_QueryFilter.ownShape = nullptr;
}

void CharacterController::Create(Rigidbody*)
{
    const Transform* transform = TransformOf(*this);
    PxCapsuleControllerDesc desc;
    const float slope = std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f);
    desc.slopeLimit = slope < 0.0f ? 0.0f : slope;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.userData = this;
    const ScaledCapsule capsule = GetScaledCapsule();
    desc.radius = capsule.radius;
    desc.height = capsule.cylinder;
    const Vector3f centre = transform ? transform->TransformPoint(m_Center) : m_Center;
    desc.position = PxExtendedVec3(centre.x, centre.y, centre.z);
    desc.material = GetKitDefaultMaterial();
    desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
    desc.reportCallback = &g_HitReport;
    desc.registerDeletionListener = true;

    ReleaseKitController();
    PxControllerManager* manager = GetControllerManager();
    if (!desc.isValid()) {
        if (ValidateSettings())
            ReportFor(*this, "Uncaught error");
        return;
    }
    if (!manager)
        return;
    m_Controller = manager->createController(desc);
    PxShape* shape = nullptr;
    if (!m_Controller || m_Controller->getActor()->getShapes(&shape, 1, 0) != 1)
        return;
    m_Shape = shape;
    shape->userData = this;
    UpdateLayer();
    SetCollisionsDisabledBit(!m_DetectCollisions);
    m_QueryFilter.ownShape = shape;
    SupportedMessagesChanged(GetGameObject().GetSupportedMessages());
}

void CharacterController::Cleanup()
{
    ReleaseKitController();
}

void CharacterController::ScaleChanged()
{
    if (!m_Controller)
        return;
    const ScaledCapsule capsule = GetScaledCapsule();
    auto* capsuleController = static_cast<PxCapsuleController*>(m_Controller);
    capsuleController->setRadius(capsule.radius);
    capsuleController->setHeight(capsule.cylinder);
}

void CharacterController::TransformChanged(uint32_t flags)
{
    if (!m_Controller)
        return;
    if (flags & kScaleChanged)
        ScaleChanged();
    if (flags & kPositionChanged) {
        if (const Transform* transform = TransformOf(*this)) {
            const Vector3f centre = transform->TransformPoint(m_Center);
            m_Controller->setPosition(PxExtendedVec3(centre.x, centre.y, centre.z));
        }
        m_VerticalSpeed = 0.0f;
    }
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ReportFor(*this, "A Character Controller cannot be a trigger.");
    m_IsTrigger = false;
}

// ---- moving ----

void CharacterController::MoveTransformTo(const Vector3f& centre)
{
    Transform* transform = TransformOf(*this);
    if (!transform)
        return;
    // A transform whose scale or centre gives no finite point cannot be placed: it keeps its position rather than
    // taking a NaN.
    const Vector3f position = transform->GetPosition() + (centre - transform->TransformPoint(m_Center));
    if (!IsFinite(position))
        return;
    // The controller is told of its own move already: its handler of the change stays out meanwhile.
    MessageHandler* handler = GetMessageHandler();
    const int message = kOnTransformChanged.messageID;
    if (handler)
        handler->SetHandlerBit(message, kClassID, false);
    transform->SetPosition(position);
    if (handler)
        handler->SetHandlerBit(message, kClassID, true);
}

int32_t CharacterController::Move(const Vector3f& displacement)
{
    if (!m_Controller)
        return 0;
    const PxExtendedVec3 before = m_Controller->getPosition();
    const Vector3f start(float(before.x), float(before.y), float(before.z));
    m_Controller->invalidateCache();
    const PxFilterData filterData = m_Shape ? m_Shape->getQueryFilterData() : PxFilterData();
    PxControllerFilters filters(&filterData, &m_QueryFilter, &g_PairFilter);
    filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;

    const PhysicsManager* manager = GetPhysicsManager();
    const double now = manager ? manager->GetAccumulatedSimulationTime() : 0.0;
    const float elapsed = m_LastMoveTime > 0.0 ? float(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;
    const int32_t flags = int32_t(m_Controller->move(ToKit(displacement), m_MinMoveDistance, elapsed, filters));

    const bool forbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    const dynamic_array<ControllerHitRecord> hits = g_HitReport.Take();
    for (const ControllerHitRecord& hit : hits) {
        // Scripts take the managed hit, native listeners the record itself.
        MessageData data(kMessageParameterScriptArgument, reinterpret_cast<intptr_t>(&hit));
        data.scriptArgument = reinterpret_cast<intptr_t>(CreateScriptControllerHit(*this, hit));
        GetGameObject().SendMessage(kOnControllerColliderHit, data);
        // A handler that disabled or deactivated the controller ends the move here.
        if (!m_Controller) {
            SetImmediateDestroyForbidden(forbidden);
            return flags;
        }
    }
    SetImmediateDestroyForbidden(forbidden);

    m_CollisionFlags = flags;
    if (GetIsGrounded() && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    const PxExtendedVec3 after = m_Controller->getPosition();
    const Vector3f end(float(after.x), float(after.y), float(after.z));
    const TimeManager* time = GetTimeManagerObject();
    m_Velocity = (end - start) * (time ? time->GetInverseDeltaTime() : 0.0f);
    MoveTransformTo(end);
    return flags;
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = CurrentDeltaTime();
    m_VerticalSpeed += GravityY() * dt;
    if (GetIsGrounded())
        m_SimpleMoveSpeed = Vector3f(speed.x, m_VerticalSpeed, speed.z);
    const Vector3f along = GetIsGrounded() ? speed : m_SimpleMoveSpeed;
    const int32_t flags = Move(Vector3f(along.x * dt, m_VerticalSpeed * dt, along.z * dt));
    return (flags & PxControllerCollisionFlag::eCOLLISION_DOWN) != 0;
}

void CharacterController::ApplyRootMotion(AnimatorMoveRecord& record)
{
    if (!m_Enabled)
        return;
    const float dt = CurrentDeltaTime();
    m_VerticalSpeed += GravityY() * dt;
    const float weight = std::clamp(record.gravityWeight, 0.0f, 1.0f);
    const Vector3f& delta = record.deltaPosition;
    Move(Vector3f(delta.x, m_VerticalSpeed * dt * weight + (1.0f - weight) * delta.y, delta.z));
    if (Transform* transform = TransformOf(*this))
        transform->SetRotation(record.rotation);
    record.applied = true;
}

// ---- settings ----

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ScaleChanged();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Controller)
        Create(nullptr);
}

void CharacterController::SetSlopeLimit(float degrees)
{
    m_SlopeLimit = degrees;
    if (m_Controller)
        Create(nullptr);
}

void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f) {
        ReportFor(*this, "Step offset can't be negative");
        offset = 0.0f;
    }
    if (offset > m_Height) {
        ReportFor(*this, "Step offset can't be greater than the height of the character controller");
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f) {
        ReportFor(*this, "Skin width can't be negative");
        width = 0.0f;
    }
    m_SkinWidth = width;
    if (m_Controller)
        m_Controller->setContactOffset(width);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (m_Controller && m_Shape)
        SetCollisionsDisabledBit(!detect);
}

AABB CharacterController::GetBounds() const
{
    const Transform* transform = TransformOf(*this);
    if (!m_Shape || !transform)
        return AABB(transform ? transform->GetPosition() : Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const ScaledCapsule capsule = GetScaledCapsule();
    return AABB(transform->TransformPoint(m_Center),
                Vector3f(capsule.radius, capsule.cylinder * 0.5f + capsule.radius, capsule.radius));
}
