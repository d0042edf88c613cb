#include "Runtime/Physics2D/Physics2DManager.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>
#include <new>

namespace {
constexpr int kCollider2DClassID = 53;
const Vector2f kDefaultGravity(0.0f, -9.81f);

Physics2DWorld* g_World = nullptr;

void CallFixedStep()
{
    if (Physics2DModuleInterface* module = GetPhysics2DModuleInterface())
        module->FixedStep();
}

void CallInterpolate()
{
    if (Physics2DModuleInterface* module = GetPhysics2DModuleInterface())
        module->Interpolate();
}

// Masks the transform-change handlers of the given classes (and of one more, if not -1) while 2D physics writes
// poses itself: the colliders ignore those writes, so the message is not dispatched to them at all. Each bit is
// restored as it was.
class MaskedTransformHandlers
{
public:
    MaskedTransformHandlers(const dynamic_array<int>& classes, int extraClass) : m_Handler(GetMessageHandler())
    {
        if (!m_Handler)
            return;
        for (int classID : classes)
            Mask(classID);
        if (extraClass >= 0)
            Mask(extraClass);
    }
    ~MaskedTransformHandlers()
    {
        for (int i = 0; i < m_Count; ++i)
            m_Handler->SetHandlerBit(kOnTransformChanged.messageID, m_Masked[i], true);
    }
    MaskedTransformHandlers(const MaskedTransformHandlers&) = delete;
    MaskedTransformHandlers& operator=(const MaskedTransformHandlers&) = delete;

private:
    void Mask(int classID)
    {
        const int message = kOnTransformChanged.messageID;
        if (m_Count == kMaxMasked || !m_Handler->HasHandler(message, classID))
            return;
        m_Handler->SetHandlerBit(message, classID, false);
        m_Masked[m_Count++] = classID;
    }

    static constexpr int kMaxMasked = 32;
    MessageHandler* m_Handler;
    int m_Masked[kMaxMasked] = {};
    int m_Count = 0;
};

float FixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedDeltaTime;
}
} // namespace

// ---- the manager ----

Physics2DManager::Physics2DManager() : m_ColliderClasses(kMemPhysics)
{
    FindAllDerivedClasses(kCollider2DClassID, m_ColliderClasses, true);
}

void Physics2DManager::FixedStep()
{
    b2World* world = GetPhysics2DWorld();
    if (!world)
        return;
    m_InterpolationList.ForEach<RigidbodyInterpolation2D>([](RigidbodyInterpolation2D& record) {
        if (!record.owner->GetSimulated())
            return;
        if (record.owner->GetInterpolation() != Rigidbody2D::kInterpolateNone)
            record.MakeValid();
        else
            record.Invalidate();
    });
    const Physics2DSettings* settings = GetPhysics2DSettings();
    Box2DBackend::Step(*world, FixedDeltaTime(), settings ? settings->GetVelocityIterations() : 8,
                       settings ? settings->GetPositionIterations() : 3);
    // Colliders ignore the poses written here. A body still hears them: a kinematic or sleeping child follows the
    // parent body that moved it.
    SetTransformMessagesEnabled(false);
    if (m_InterpolationListDirty)
        m_InterpolationList.Clear();
    {
        MaskedTransformHandlers masked(m_ColliderClasses, -1);
        for (IntrusiveList& bucket : m_DepthBuckets) {
            bucket.ForEach<Rigidbody2DDepthNode>([this](Rigidbody2DDepthNode& node) {
                Rigidbody2D& body = *node.body;
                if (!body.GetSimulated())
                    return;
                body.FinishMovePosition();
                body.FinishMoveRotation();
                if (m_InterpolationListDirty && body.GetInterpolation() != Rigidbody2D::kInterpolateNone)
                    m_InterpolationList.Append(body.GetInterpolationRecord());
                if (body.IsAwake())
                    body.WritePoseToTransform();
            });
        }
    }
    m_InterpolationListDirty = false;
    SetTransformMessagesEnabled(true);

    ApplyEffectors(FixedDeltaTime());
    BreakJoints(FixedDeltaTime());

    const bool forbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    if (g_World)
        g_World->contacts.Dispatch();
    SetImmediateDestroyForbidden(forbidden);
}

void Physics2DManager::AddJoint(Joint2D& joint)
{
    m_BreakableJoints.Append(joint.GetBreakNode());
}

void Physics2DManager::RemoveJoint(Joint2D& joint)
{
    joint.GetBreakNode().Unlink();
}

dynamic_array<Joint2D*> Physics2DManager::GetBreakableJoints()
{
    dynamic_array<Joint2D*> joints;
    m_BreakableJoints.ForEach<Joint2DBreakNode>([&](Joint2DBreakNode& node) { joints.push_back(node.joint); });
    return joints;
}

void Physics2DManager::BreakJoints(float fixedDeltaTime)
{
    if (m_BreakableJoints.IsEmpty())
        return;
    // By instance ID: a message may destroy or unlink any joint of the list, the next one included.
    dynamic_array<int> ids(kMemTempAlloc);
    m_BreakableJoints.ForEach<Joint2DBreakNode>(
        [&](Joint2DBreakNode& node) { ids.push_back(node.joint->GetInstanceID()); });
    for (int id : ids) {
        Object* object = PPtr<Joint2D>::ResolveNullable(id);
        if (!object || !IsDerivedFrom(*object, Joint2D::kClassID))
            continue;
        auto* joint = static_cast<Joint2D*>(object);
        if (!joint->GetBreakNode().IsLinked() || !joint->GetGameObjectPtr() || !joint->ShouldBreak(fixedDeltaTime))
            continue;
        const bool forbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(true);
        MessageData data = MessageData::ForObject(Joint2D::kClassID, joint);
        joint->GetGameObject().SendMessage(kOnJointBreak2D, data);
        SetImmediateDestroyForbidden(forbidden);
        // A script may have destroyed or detached it meanwhile.
        object = PPtr<Joint2D>::ResolveNullable(id);
        if (object && IsDerivedFrom(*object, Joint2D::kClassID) && static_cast<Joint2D*>(object)->GetGameObjectPtr())
            DestroyObjectWithChecks(object, true);
    }
}

void Physics2DManager::AddEffector(Effector2D& effector)
{
    m_Effectors.Append(effector.GetManagerNode());
}

void Physics2DManager::RemoveEffector(Effector2D& effector)
{
    effector.GetManagerNode().Unlink();
}

void Physics2DManager::ApplyEffectors(float dt)
{
    // Drag and mass caps divide by the step; a step that moves nothing applies nothing.
    if (!(dt > 0.0f))
        return;
    m_Effectors.ForEach<Effector2DNode>([dt](Effector2DNode& node) {
        if (!node.effector->GetContacts().empty())
            node.effector->Apply(dt);
    });
}

dynamic_array<Effector2D*> Physics2DManager::GetEffectors()
{
    dynamic_array<Effector2D*> effectors(kMemTempAlloc);
    m_Effectors.ForEach<Effector2DNode>([&](Effector2DNode& node) { effectors.push_back(node.effector); });
    return effectors;
}

void Physics2DManager::Interpolate()
{
    if (const TimeManager* time = GetTimeManagerObject())
        InterpolatePoses(time->GetCurTime(), time->GetFixedTime(), time->GetFixedDeltaTime());
}

void Physics2DManager::InterpolatePoses(double now, double lastFixedTime, float fixedDeltaTime)
{
    if (m_InterpolationList.IsEmpty())
        return;
    SetTransformMessagesEnabled(false);
    // Neither the bodies nor the colliders take the poses placed here.
    MaskedTransformHandlers masked(m_ColliderClasses, Rigidbody2D::kClassID);
    // Subtracted in double: after a long run the times themselves lose a float's precision. A step of 0 shows
    // the current pose.
    const double elapsedTime = now - lastFixedTime;
    float t = fixedDeltaTime > 0.0f ? static_cast<float>(elapsedTime / fixedDeltaTime) : 1.0f;
    t = !(t >= 0.0f) ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float elapsed = static_cast<float>(elapsedTime);
    m_InterpolationList.ForEach<RigidbodyInterpolation2D>([&](RigidbodyInterpolation2D& record) {
        Rigidbody2D& body = *record.owner;
        const int mode = body.GetInterpolation();
        if (!record.valid || mode == Rigidbody2D::kInterpolateNone || !body.GetSimulated() || !body.IsAwake())
            return;
        GameObject* gameObject = body.GetGameObjectPtr();
        Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
        if (!transform)
            return;
        Vector3f position;
        Quaternionf rotation;
        if (mode == Rigidbody2D::kInterpolate) {
            position = record.currentPosition * t + record.previousPosition * (1.0f - t);
            rotation = Slerp(record.previousRotation, record.currentRotation, t);
        } else {
            const Vector2f velocity = body.GetVelocity();
            position = record.currentPosition + Vector3f(velocity.x, velocity.y, 0.0f) * elapsed;
            // Turned about z by what the angular velocity adds since the step; unturned while it is 0.
            const float half = 0.5f * body.GetAngularVelocity() * 0.017453292f * elapsed;
            rotation = half == 0.0f
                           ? record.currentRotation
                           : Normalize(Quaternionf(0, 0, std::sin(half), std::cos(half)) * record.currentRotation);
        }
        position.z = transform->GetPosition().z;
        // A pose that overflowed (extreme times or velocities) is not drawn.
        if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(rotation.x) ||
            !std::isfinite(rotation.y) || !std::isfinite(rotation.z) || !std::isfinite(rotation.w))
            return;
        record.writing = true;
        transform->SetPositionAndRotation(position, rotation);
        record.writtenPosition = position;
        record.writtenRotation = rotation;
        record.writing = false;
    });
    SetTransformMessagesEnabled(true);
}

void Physics2DManager::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (!a || !b || a == b)
        return;
    const uint64_t key = ColliderPairKey(*a, *b);
    if (ignore)
        m_IgnoredPairs.insert(key);
    else if (m_IgnoredPairs.erase(key) == 0)
        return;
    a->Refilter();
    b->Refilter();
}

bool Physics2DManager::GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const
{
    return a && b && a != b && m_IgnoredPairs.count(ColliderPairKey(*a, *b)) != 0;
}

void Physics2DManager::ForgetCollider(const Collider2D& collider)
{
    const uint32_t id = static_cast<uint32_t>(collider.GetInstanceID());
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();) {
        if (static_cast<uint32_t>(*it >> 32) == id || static_cast<uint32_t>(*it) == id)
            it = m_IgnoredPairs.erase(it);
        else
            ++it;
    }
}

bool Physics2DManager::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    return g_World && g_World->contacts.IsTouching(a, b);
}

bool Physics2DManager::IsTouchingLayers(const Collider2D* collider, uint32_t layerMask) const
{
    return g_World && g_World->contacts.IsTouchingLayers(collider, layerMask);
}

void Physics2DManager::SetColliderContactsState(const Collider2D& collider, ContactState2D state)
{
    if (g_World)
        g_World->contacts.SetColliderContactsState(collider, state);
}

void Physics2DManager::RemoveColliderContacts(const Collider2D& collider)
{
    if (g_World)
        g_World->contacts.RemoveColliderContacts(collider);
}

void Physics2DManager::RemoveRigidbodyContacts(const Rigidbody2D& body)
{
    if (g_World)
        g_World->contacts.RemoveRigidbodyContacts(body);
}

void Physics2DManager::AddRigidbody(Rigidbody2D& body)
{
    int depth = 0;
    if (GameObject* gameObject = body.GetGameObjectPtr())
        if (Transform* transform = gameObject->QueryTransform())
            depth = transform->CountAncestors();
    m_DepthBuckets[depth < kDepthBucketCount ? depth : kDepthBucketCount - 1].Append(body.GetDepthNode());
    m_InterpolationListDirty = true;
}

void Physics2DManager::RemoveRigidbody(Rigidbody2D& body)
{
    body.GetDepthNode().Unlink();
    body.GetInterpolationRecord().Unlink();
    m_InterpolationListDirty = true;
}

dynamic_array<Rigidbody2D*> Physics2DManager::GetBucket(int depth)
{
    dynamic_array<Rigidbody2D*> bodies;
    m_DepthBuckets[depth].ForEach<Rigidbody2DDepthNode>(
        [&](Rigidbody2DDepthNode& node) { bodies.push_back(node.body); });
    return bodies;
}

dynamic_array<Rigidbody2D*> Physics2DManager::GetInterpolatedBodies()
{
    dynamic_array<Rigidbody2D*> bodies;
    m_InterpolationList.ForEach<RigidbodyInterpolation2D>(
        [&](RigidbodyInterpolation2D& record) { bodies.push_back(record.owner); });
    return bodies;
}

void Physics2DManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->IgnoreLayerCollision(layer1, layer2, ignore);
}

bool Physics2DManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings && settings->GetIgnoreLayerCollision(layer1, layer2);
}

// ---- the world ----

bool Physics2DWorld::CreateWorld(const Vector2f& gravity)
{
    world = Box2DBackend::CreateWorld(gravity);
    if (!world)
        return false;
    Physics2DBodyDesc ground;
    ground.type = Physics2DBodyType::Static;
    groundBody = Box2DBackend::CreateBody(*world, ground);
    return true;
}

void Physics2DWorld::DestroyWorld()
{
    if (world && groundBody)
        Box2DBackend::DestroyBody(*world, groundBody);
    groundBody = nullptr;
    Box2DBackend::DestroyWorld(world);
    world = nullptr;
}

void CreatePhysics2DWorld()
{
    if (g_World)
        return;
    void* block = AllocateWithLabel(sizeof(Physics2DWorld), kMemPhysics, 16, "", __LINE__);
    if (!block)
        return;
    g_World = new (block) Physics2DWorld();
    // A test double behind the interface is no manager.
    g_World->manager = dynamic_cast<Physics2DManager*>(GetPhysics2DModuleInterface());
    g_World->CreateWorld(kDefaultGravity);
    Box2DBackend::SetContactHandler(&g_World->contacts);
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.Physics2DFixedUpdate = &CallFixedStep;
    hooks.Physics2DPostFixedUpdate = &CallInterpolate;
}

void DestroyPhysics2DWorld()
{
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.Physics2DFixedUpdate = nullptr;
    hooks.Physics2DPostFixedUpdate = nullptr;
    if (!g_World)
        return;
    Box2DBackend::SetContactHandler(nullptr);
    g_World->DestroyWorld();
    g_World->manager = nullptr;
    g_World->~Physics2DWorld();
    FreeWithLabel(g_World, kMemPhysics);
    g_World = nullptr;
}

void ResetPhysics2DWorldIfEmpty()
{
    if (!g_World || !g_World->world)
        return;
    b2World& world = *g_World->world;
    const bool groundIsBare = !g_World->groundBody || (!Box2DBackend::HasFixtures(*g_World->groundBody) &&
                                                       !Box2DBackend::HasJoints(*g_World->groundBody));
    if (Box2DBackend::GetBodyCount(world) > 1 || Box2DBackend::GetJointCount(world) != 0 || !groundIsBare)
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    g_World->DestroyWorld();
    g_World->CreateWorld(settings ? settings->GetGravity() : kDefaultGravity);
}

Physics2DWorld* GetPhysics2DWorldWrapper()
{
    return g_World;
}

Physics2DManager* GetPhysics2DManager()
{
    return g_World ? g_World->manager : nullptr;
}

b2World* GetPhysics2DWorld()
{
    return g_World ? g_World->world : nullptr;
}

b2Body* GetPhysics2DGroundBody()
{
    return g_World ? g_World->groundBody : nullptr;
}
