#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Renderers/Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kDefaultFriction = 0.4f;
constexpr float kWeldDistanceSquared = 0.0025f * 0.0025f;

float ClampDensity(float density)
{
    if (!(density >= 0.0f))
        return 0.0f;
    return density > Collider2D::kMaxDensity ? Collider2D::kMaxDensity : density;
}

bool IsFiniteVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

Rigidbody2D* OwnerOf(const b2Body& body)
{
    if (Box2DBackend::GetBodyType(body) == Physics2DBodyType::Static)
        return nullptr;
    return static_cast<Rigidbody2D*>(Box2DBackend::GetUserData(body));
}

float Cross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

void OnColliderTransformChanged(Component* component, int, MessageData& data)
{
    static_cast<Collider2D*>(component)->OnTransformChanged(data.GetInt());
}

void OnColliderLayersChanged(Component* component, int, MessageData&)
{
    static_cast<Collider2D*>(component)->Refilter();
}

void OnColliderComponentAdded(Component* component, int, MessageData& data)
{
    static_cast<Collider2D*>(component)->OnComponentAdded(data.GetObject<Component>());
}

void OnColliderComponentRemoved(Component* component, int, MessageData& data)
{
    static_cast<Collider2D*>(component)->OnComponentRemoved(data.GetObject<Component>());
}
} // namespace

Quaternionf QuaternionToZRotation(const Quaternionf& rotation)
{
    const float angle = QuaternionToAngle2D(rotation);
    return Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle));
}

bool IsValidConvexPolygon2D(const Vector2f* points, int count)
{
    if (count < 3 || count > 8)
        return false;
    Vector2f kept[8];
    int keptCount = 0;
    for (int i = 0; i < count; ++i) {
        bool unique = true;
        for (int j = 0; j < keptCount && unique; ++j) {
            const Vector2f d = points[i] - kept[j];
            unique = Dot(d, d) >= kWeldDistanceSquared;
        }
        if (unique)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
        return false;
    // Gift wrapping from the rightmost point (lowest on ties).
    int start = 0;
    for (int i = 1; i < keptCount; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    int hull[9];
    int hullCount = 0;
    int current = start;
    for (;;) {
        if (hullCount == 9)
            return false;
        hull[hullCount++] = current;
        int next = 0;
        for (int j = 1; j < keptCount; ++j) {
            if (next == current) {
                next = j;
                continue;
            }
            const Vector2f r = kept[next] - kept[current];
            const Vector2f v = kept[j] - kept[current];
            const float c = Cross(r, v);
            if (c < 0.0f || (c == 0.0f && Dot(v, v) > Dot(r, r)))
                next = j;
        }
        current = next;
        if (next == start)
            break;
    }
    if (hullCount < 3 || hullCount > 8)
        return false;
    // The area as the library sums it, about the first hull point: its own check of the same figure aborts.
    const Vector2f& origin = kept[hull[0]];
    float area = 0.0f;
    for (int i = 0; i < hullCount; ++i) {
        const Vector2f& a = kept[hull[i]];
        const Vector2f& b = kept[hull[(i + 1) % hullCount]];
        const Vector2f edge = b - a;
        if (!(Dot(edge, edge) > 1.4210855e-14f))
            return false;
        area += 0.5f * Cross(a - origin, b - origin);
    }
    return std::isfinite(area) && area > 1.1920929e-7f;
}

Collider2D::Collider2D(int label, ObjectCreationMode mode) : Behaviour(label, mode), m_Fixtures(kMemDynamicArray)
{
    m_ShapeMatrix.SetIdentity();
}

Collider2D::~Collider2D()
{
    // A deleted collider let go of the world in PrepareForDeletion, on the main thread: the deletion worker that
    // may run this destructor must not read the registry, the effector or the manager the main thread is using.
    CheckNotLinkedOnBatchDeleteThread(m_EffectorInstanceID != 0 || !m_Fixtures.empty(),
                                      "A 2D collider still held its effector or shapes when the deletion worker "
                                      "destroyed it");
    if (!IsBatchDeleteThread())
        ReleaseWorld();
}

void Collider2D::PrepareForDeletion()
{
    Behaviour::PrepareForDeletion();
    ReleaseWorld();
}

void Collider2D::ReleaseWorld()
{
    DestroyFixtures(false);
    CacheEffector(0);
    // No record or ignored pair may outlive the collider it names.
    if (Physics2DManager* manager = GetPhysics2DManager()) {
        manager->RemoveColliderContacts(*this);
        manager->ForgetCollider(*this);
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Collider2D)

void Collider2D::RegisterClass()
{
    if (!FindClassInfo(Behaviour::kClassID))
        Behaviour::RegisterClass();
    RegisterObjectClass(kClassID, Behaviour::kClassID, "Collider2D", static_cast<int>(sizeof(Collider2D)),
                        &ProduceNothing, true, false);
}

void Collider2D::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnTransformChanged, &OnColliderTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kOnLayersChanged, &OnColliderLayersChanged, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kOnDidAddComponent, &OnColliderComponentAdded, Component::kClassID);
    RegisterMessageCallback(kClassID, kOnDidRemoveComponent, &OnColliderComponentRemoved, Component::kClassID);
}

void Collider2D::Reset()
{
    Behaviour::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_Offset = Vector2f();
}

void Collider2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Density = ClampDensity(m_Density);
    if (!IsFiniteVector(m_Offset))
        m_Offset = Vector2f();
}

bool Collider2D::IsLive() const
{
    return GetGameObjectPtr() && IsActive() && GetEnabled();
}

void Collider2D::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    FindEffector();
    if (!GetGameObjectPtr() || !IsActive())
        return;
    if (mode == 0 || (mode & (kAwakeCreatedByCode | kAwakeActivation))) {
        const bool live = IsLive();
        WakeContactBodies();
        DestroyFixtures(live);
        if (live)
            CreateShapes(nullptr);
        if (b2Body* body = GetBody())
            if (OwnerOf(*body))
                Box2DBackend::SetAwake(*body, true);
    }
}

void Collider2D::Deactivate(DeactivateOperation operation)
{
    Behaviour::Deactivate(operation);
    DestroyFixtures(false);
    if (Physics2DManager* manager = GetPhysics2DManager()) {
        manager->RemoveColliderContacts(*this);
        manager->ForgetCollider(*this);
    }
}

void Collider2D::AddToManager()
{
    if (m_Fixtures.empty())
        CreateShapes(nullptr);
}

void Collider2D::RemoveFromManager()
{
    DestroyFixtures(false);
}

// ---- fixtures ----

b2Body* Collider2D::FindBodyAndShapeMatrix(const Rigidbody2D* excluded, Matrix4x4f& matrix) const
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!transform) {
        matrix.SetIdentity();
        return GetPhysics2DGroundBody();
    }
    const Matrix4x4f local = transform->GetLocalToWorldMatrix();
    for (Transform* walk = transform; walk; walk = walk->GetParent()) {
        GameObject* owner = walk->GetGameObjectPtr();
        if (!owner || !owner->IsActive())
            continue;
        auto* body = static_cast<Rigidbody2D*>(owner->FindComponentExactClass(Rigidbody2D::kClassID));
        if (!body || body == excluded || !body->GetBody())
            continue;
        const Quaternionf turn = QuaternionToZRotation(walk->GetRotation());
        if (walk == transform) {
            Matrix4x4f linear = local;
            linear[12] = linear[13] = linear[14] = 0.0f;
            matrix.SetTRInverse(Vector3f(), turn);
            matrix *= linear;
        } else {
            matrix.SetTRInverse(walk->GetPosition(), turn);
            matrix *= local;
        }
        return body->GetBody();
    }
    matrix = local;
    return GetPhysics2DGroundBody();
}

bool Collider2D::GetRendererLocalBounds(AABB& bounds) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject && GetRendererBoundsInLocalSpace(*gameObject, bounds) && IsFinite(bounds);
}

Vector3f Collider2D::BodyScaleOf(const b2Body& body) const
{
    Rigidbody2D* owner = OwnerOf(body);
    if (owner && owner->GetGameObjectPtr())
        if (Transform* transform = owner->GetGameObject().QueryTransform())
            return transform->GetLocalScale();
    return Vector3f(1, 1, 1);
}

Physics2DShapeDesc Collider2D::MakeShapeDesc(const b2Body& body) const
{
    Physics2DShapeDesc desc;
    desc.friction = kDefaultFriction;
    desc.bounciness = 0.0f;
    const PhysicsMaterial2D* material = m_Material.Resolve();
    if (!material)
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = PPtr<PhysicsMaterial2D>(settings->GetDefaultMaterialInstanceID()).Resolve();
    if (material) {
        desc.friction = material->GetFriction();
        desc.bounciness = material->GetBounciness();
    }
    const auto* owner = static_cast<const Rigidbody2D*>(Box2DBackend::GetUserData(body));
    desc.density = owner && owner->GetUseAutoMass() ? ClampDensity(m_Density) : 1.0f;
    desc.sensor = m_IsTrigger;
    desc.userData = const_cast<Collider2D*>(this);
    return desc;
}

void Collider2D::AdoptFixture(b2Fixture* fixture, b2Body& body, const Matrix4x4f& matrix)
{
    if (!fixture)
        return;
    m_Fixtures.push_back(fixture);
    Box2DBackend::ResetMassData(body);
    m_ShapeMatrix = matrix;
    m_BodyScale = BodyScaleOf(body);
}

void Collider2D::AdoptFixtures(const std::vector<b2Fixture*>& fixtures, b2Body& body, const Matrix4x4f& matrix)
{
    for (b2Fixture* fixture : fixtures)
        if (fixture)
            m_Fixtures.push_back(fixture);
    if (m_Fixtures.empty())
        return;
    Box2DBackend::ResetMassData(body);
    m_ShapeMatrix = matrix;
    m_BodyScale = BodyScaleOf(body);
}

void Collider2D::DestroyFixtures(bool recreating)
{
    if (!m_Fixtures.empty()) {
        if (Physics2DManager* manager = GetPhysics2DManager())
            manager->SetColliderContactsState(*this, recreating ? kContactRecreating : kContactRemoved);
        b2Body* body = Box2DBackend::GetFixtureBody(*m_Fixtures[0]);
        // Newest first: the library keeps the newest fixture at the head of its list.
        for (size_t i = m_Fixtures.size(); i-- > 0;)
            Box2DBackend::DestroyFixture(*body, m_Fixtures[i], false);
        Box2DBackend::ResetMassData(*body);
        m_Fixtures.clear();
    }
    m_ErrorState = kErrorNone;
    m_ShapeMatrix.SetIdentity();
}

void Collider2D::Recreate(bool wake, const Rigidbody2D* excluded)
{
    WakeContactBodies();
    const bool live = IsLive();
    DestroyFixtures(wake && live);
    if (live)
        CreateShapes(excluded);
}

void Collider2D::WakeContactBodies()
{
    if (b2Body* body = GetBody())
        Box2DBackend::WakeContactBodies(*body);
}

void Collider2D::Refilter()
{
    for (b2Fixture* fixture : m_Fixtures)
        Box2DBackend::Refilter(*fixture);
    if (b2Body* body = GetBody())
        Box2DBackend::SetAwake(*body, true);
}

b2Body* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : Box2DBackend::GetFixtureBody(*m_Fixtures[0]);
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    for (const b2Fixture* fixture : m_Fixtures)
        if (Box2DBackend::TestPoint(*fixture, point))
            return true;
    return false;
}

bool Collider2D::IsTouching(const Collider2D* other) const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return other && other != this && manager && manager->IsTouching(this, other);
}

bool Collider2D::IsTouchingLayers(uint32_t layerMask) const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager && manager->IsTouchingLayers(this, layerMask);
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    if (b2Body* body = GetBody())
        if (Rigidbody2D* owner = OwnerOf(*body))
            return owner;
    if (!search || !GetGameObjectPtr())
        return nullptr;
    for (Transform* walk = GetGameObject().QueryTransform(); walk; walk = walk->GetParent())
        if (GameObject* owner = walk->GetGameObjectPtr())
            if (Component* body = owner->FindComponentExactClass(Rigidbody2D::kClassID))
                return static_cast<Rigidbody2D*>(body);
    return nullptr;
}

void Collider2D::OnTransformChanged(int flags)
{
    constexpr int kMoved = 1 | 2 | 8, kParent = 32;
    Physics2DManager* manager = GetPhysics2DManager();
    if (!IsAddedToManager() || (manager && !manager->GetTransformMessagesEnabled()))
        return;
    if (flags & kParent) {
        b2Body* body = GetBody();
        Rigidbody2D* current = body ? OwnerOf(*body) : nullptr;
        if (current != FindRigidbody2DInParents(GetGameObject(), nullptr)) {
            Recreate(true, nullptr);
            return;
        }
    }
    Matrix4x4f matrix;
    b2Body* body = FindBodyAndShapeMatrix(nullptr, matrix);
    const Vector3f scale = body ? BodyScaleOf(*body) : Vector3f(1, 1, 1);
    const Vector3f scaleChange = scale - m_BodyScale;
    bool same = Dot(scaleChange, scaleChange) <= 1e-10f;
    for (int i = 0; i < 16 && same; ++i)
        same = std::fabs(matrix[i] - m_ShapeMatrix[i]) <= 0.00001f;
    if (!same && (flags & kMoved))
        Recreate(true, nullptr);
}

// ---- effector ----

Effector2D* Collider2D::GetCachedEffector() const
{
    return m_EffectorInstanceID ? PPtr<Effector2D>(m_EffectorInstanceID).Resolve() : nullptr;
}

void Collider2D::CacheEffector(int instanceID)
{
    // The contacts the former effector recorded for this collider would end unseen by it. Only a loaded effector
    // holds records, so nothing is loaded to ask (this also runs while objects leave the registry).
    if (instanceID != m_EffectorInstanceID && m_EffectorInstanceID != 0) {
        Object* former = FindObjectInInstanceIDMap(m_EffectorInstanceID);
        if (former && IsDerivedFrom(*former, Effector2D::kClassID))
            static_cast<Effector2D*>(former)->ForgetCollider(*this);
    }
    m_EffectorInstanceID = instanceID;
}

void Collider2D::FindEffector()
{
    const Component* effector =
        GetGameObjectPtr() ? GetGameObject().FindComponentDerivedFrom(Effector2D::kClassID) : nullptr;
    CacheEffector(effector ? effector->GetInstanceID() : 0);
}

void Collider2D::OnComponentAdded(Component* component)
{
    if (component && IsDerivedFrom(*component, Effector2D::kClassID))
        CacheEffector(component->GetInstanceID());
}

void Collider2D::OnComponentRemoved(Component* component)
{
    if (m_EffectorInstanceID && component && IsDerivedFrom(*component, Effector2D::kClassID))
        CacheEffector(0);
}

AABB Collider2D::GetBounds() const
{
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    const Vector3f position = transform ? transform->GetPosition() : Vector3f();
    if (m_Fixtures.empty())
        return AABB(position, Vector3f());
    Vector2f lower(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    Vector2f upper = -lower;
    for (const b2Fixture* fixture : m_Fixtures) {
        const Box2DBackend::Physics2DShapeType type = Box2DBackend::GetShapeType(*fixture);
        const bool skinned =
            type == Box2DBackend::Physics2DShapeType::Polygon || type == Box2DBackend::Physics2DShapeType::Edge;
        const float skin = skinned ? Box2DBackend::GetShapeRadius(*fixture) : 0.0f;
        for (int child = 0; child < Box2DBackend::GetChildCount(*fixture); ++child) {
            Vector2f low, high;
            Box2DBackend::GetFixtureChildBounds(*fixture, child, low, high);
            lower = Vector2f(std::min(lower.x, low.x + skin), std::min(lower.y, low.y + skin));
            upper = Vector2f(std::max(upper.x, high.x - skin), std::max(upper.y, high.y - skin));
        }
    }
    return AABB(Vector3f((lower.x + upper.x) * 0.5f, (lower.y + upper.y) * 0.5f, position.z),
                Vector3f((upper.x - lower.x) * 0.5f, (upper.y - lower.y) * 0.5f, 0.0f));
}

// ---- settings ----

void Collider2D::SetDensity(float density)
{
    b2Body* body = GetBody();
    Rigidbody2D* owner = body ? OwnerOf(*body) : nullptr;
    if (!owner || !owner->GetUseAutoMass()) {
        ReportMessage("Density cannot be set on the collider unless it is attached to a rigid-body that is using "
                      "auto-mass.",
                      0, "", __LINE__, kReportWarning, GetInstanceID());
        return;
    }
    m_Density = ClampDensity(density);
    for (b2Fixture* fixture : m_Fixtures)
        Box2DBackend::SetFixtureDensity(*fixture, m_Density);
    Box2DBackend::ResetMassData(*body);
    Box2DBackend::SetAwake(*body, true);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    Recreate(true, nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const Vector2f change = offset - m_Offset;
    if (!IsFiniteVector(offset) || !(Dot(change, change) > 1e-10f))
        return;
    m_Offset = offset;
    Recreate(true, nullptr);
}

void Collider2D::SetSharedMaterial(int materialInstanceID)
{
    if (materialInstanceID == m_Material.GetInstanceID())
        return;
    m_Material = PPtr<PhysicsMaterial2D>(materialInstanceID);
    ApplyMaterial();
}

void Collider2D::ApplyMaterial()
{
    if (m_Fixtures.empty())
        return;
    const Physics2DShapeDesc desc = MakeShapeDesc(*GetBody());
    for (b2Fixture* fixture : m_Fixtures)
        Box2DBackend::SetFixtureMaterial(*fixture, desc.friction, desc.bounciness);
}
