#include "Runtime/Physics2D/Effector2D.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"

#include <algorithm>

namespace {
Collider2D* FixtureCollider2D(const b2Fixture& fixture)
{
    return static_cast<Collider2D*>(Box2DBackend::GetFixtureUserData(fixture));
}

uint32_t EffectorLayerOf(const Collider2D& collider)
{
    return collider.GetGameObjectPtr() ? collider.GetGameObject().GetLayer() & 31 : 0;
}

// The effector of the side's collider when that collider is used by it.
Effector2D* UsedEffectorOf(const Collider2D* collider)
{
    return collider && collider->GetUsedByEffector() ? FindEffectorOf(*collider) : nullptr;
}

EffectorContact2D MakeRecord(b2Contact& contact, bool effectorIsA)
{
    b2Fixture* a = Box2DBackend::GetFixtureA(contact);
    b2Fixture* b = Box2DBackend::GetFixtureB(contact);
    const int childA = Box2DBackend::GetChildIndexA(contact);
    const int childB = Box2DBackend::GetChildIndexB(contact);
    b2Fixture* own = effectorIsA ? a : b;
    b2Fixture* other = effectorIsA ? b : a;
    EffectorContact2D record;
    record.effectorBody = Box2DBackend::GetFixtureBody(*own);
    record.effectorCollider = FixtureCollider2D(*own);
    record.effectorFixture = own;
    record.effectorChildIndex = effectorIsA ? childA : childB;
    record.otherBody = Box2DBackend::GetFixtureBody(*other);
    record.otherCollider = FixtureCollider2D(*other);
    record.otherFixture = other;
    record.otherChildIndex = effectorIsA ? childB : childA;
    record.contact = &contact;
    record.effectorIsA = effectorIsA;
    return record;
}
} // namespace

Effector2D* FindEffectorOf(const Collider2D& collider)
{
    return collider.GetCachedEffector();
}

Vector2f FixtureChildCenter(const b2Fixture& fixture, int child)
{
    Vector2f lower, upper;
    Box2DBackend::GetFixtureChildBounds(fixture, child, lower, upper);
    return (lower + upper) * 0.5f;
}

void ApplyEffectorForce(b2Body& body, const Vector2f& force, const Vector2f& point)
{
    Box2DBackend::ApplyForceAtPoint(body, force, point);
}

void ApplyEffectorDrag(b2Body& body, float drag, float angularDrag, float dt)
{
    if (drag > 0.0f) {
        const Vector2f velocity = Box2DBackend::GetLinearVelocity(body) / (1.0f + drag * dt);
        if (Dot(velocity, velocity) > 0.0f)
            Box2DBackend::SetAwake(body, true);
        Box2DBackend::SetLinearVelocity(body, velocity);
    }
    if (angularDrag > 0.0f && !Box2DBackend::IsFixedRotation(body)) {
        const float spin = Box2DBackend::GetAngularVelocity(body) / (1.0f + angularDrag * dt);
        if (spin != 0.0f)
            Box2DBackend::SetAwake(body, true);
        Box2DBackend::SetAngularVelocity(body, spin);
    }
}

Effector2D::Effector2D(int label, ObjectCreationMode mode) : Behaviour(label, mode), m_Contacts(kMemPhysics2D)
{
    m_ColliderMask.m_Bits = 0xFFFFFFFFu;
    m_ManagerNode.effector = this;
}

Effector2D::~Effector2D()
{
    m_ManagerNode.Unlink();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Effector2D)

void Effector2D::RegisterClass()
{
    RegisterDerivedClass<Effector2D, Behaviour>("Effector2D", true);
}

void Effector2D::Reset()
{
    Behaviour::Reset();
    m_UseColliderMask = true;
    m_ColliderMask.m_Bits = 0xFFFFFFFFu;
}

void Effector2D::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    if (mode == 0 || (mode & (kAwakeCreatedByCode | kAwakeActivation)))
        RefreshColliders();
}

void Effector2D::AddToManager()
{
    if (StepsEveryFixedStep())
        if (Physics2DManager* manager = GetPhysics2DManager())
            manager->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveEffector(*this);
}

void Effector2D::PrepareForDeletion()
{
    Behaviour::PrepareForDeletion();
    m_ManagerNode.Unlink();
}

void Effector2D::SetUseColliderMask(bool use)
{
    m_UseColliderMask = use;
    RefreshColliders();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    m_ColliderMask.m_Bits = mask;
    RefreshColliders();
}

void Effector2D::RefreshColliders()
{
    if (!GetEnabled() || !GetGameObjectPtr())
        return;
    const GameObject& gameObject = GetGameObject();
    bool any = false;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i) {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (!component || !IsDerivedFrom(*component, Collider2D::kClassID))
            continue;
        any = true;
        auto& collider = static_cast<Collider2D&>(*component);
        if (collider.GetEnabled() && collider.GetUsedByEffector() && collider.GetShapeCount() > 0)
            collider.Refilter();
    }
    if (any)
        WakeContactBodies();
}

void Effector2D::ForgetCollider(const Collider2D& collider)
{
    for (size_t i = m_Contacts.size(); i-- > 0;) {
        if (m_Contacts[i].effectorCollider != &collider)
            continue;
        m_Contacts[i] = m_Contacts.back();
        m_Contacts.pop_back();
    }
}

void Effector2D::WakeContactBodies() const
{
    for (const EffectorContact2D& record : m_Contacts)
        Box2DBackend::SetAwake(*record.otherBody, true);
}

void Effector2D::SortContactsByOtherBody()
{
    std::sort(m_Contacts.begin(), m_Contacts.end(), [](const EffectorContact2D& a, const EffectorContact2D& b) {
        if (a.otherBody != b.otherBody)
            return std::less<const b2Body*>()(a.otherBody, b.otherBody);
        return std::less<const b2Fixture*>()(a.otherFixture, b.otherFixture);
    });
}

// ---- the contact listener's calls ----

void Effector2D::ContactBegins(b2Contact& contact)
{
    for (int side = 0; side < 2; ++side) {
        const bool effectorIsA = side == 0;
        b2Fixture* fixture = effectorIsA ? Box2DBackend::GetFixtureA(contact) : Box2DBackend::GetFixtureB(contact);
        Effector2D* effector = UsedEffectorOf(FixtureCollider2D(*fixture));
        if (!effector)
            continue;
        EffectorContact2D record = MakeRecord(contact, effectorIsA);
        if (effector->StepsEveryFixedStep())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnContactBegin(record);
    }
}

void Effector2D::ContactEnds(b2Contact& contact)
{
    for (int side = 0; side < 2; ++side) {
        b2Fixture* fixture = side == 0 ? Box2DBackend::GetFixtureA(contact) : Box2DBackend::GetFixtureB(contact);
        const Collider2D* collider = FixtureCollider2D(*fixture);
        Effector2D* effector = collider ? FindEffectorOf(*collider) : nullptr;
        if (!effector)
            continue;
        dynamic_array<EffectorContact2D>& records = effector->m_Contacts;
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].contact != &contact)
                continue;
            records[i] = records.back();
            records.pop_back();
            break;
        }
    }
}

void Effector2D::ContactPreSolve(b2Contact& contact)
{
    for (int side = 0; side < 2; ++side) {
        const bool effectorIsA = side == 0;
        b2Fixture* fixture = effectorIsA ? Box2DBackend::GetFixtureA(contact) : Box2DBackend::GetFixtureB(contact);
        Effector2D* effector = UsedEffectorOf(FixtureCollider2D(*fixture));
        if (!effector || !effector->GetEnabled())
            continue;
        EffectorContact2D record = MakeRecord(contact, effectorIsA);
        effector->OnContactPreSolve(record);
    }
}

bool Effector2D::DecidesContact(const Collider2D& a, const Collider2D& b)
{
    const Effector2D* effectorA = UsedEffectorOf(&a);
    const Effector2D* effectorB = UsedEffectorOf(&b);
    return (effectorA && effectorA->m_UseColliderMask) || (effectorB && effectorB->m_UseColliderMask);
}

bool Effector2D::Accepts(const Collider2D& self, const Collider2D& other, const b2Fixture& otherFixture)
{
    if (!self.GetUsedByEffector())
        return true;
    const Effector2D* effector = FindEffectorOf(self);
    if (!effector || effector->RejectsAllContacts())
        return false;
    if (!(effector->m_ColliderMask.m_Bits & (1u << EffectorLayerOf(other))))
        return false;
    return Box2DBackend::GetBodyType(*Box2DBackend::GetFixtureBody(otherFixture)) != Physics2DBodyType::Static;
}

bool Effector2D::ShouldCollide(const b2Fixture& a, const b2Fixture& b)
{
    const Collider2D* colliderA = FixtureCollider2D(a);
    const Collider2D* colliderB = FixtureCollider2D(b);
    return colliderA && colliderB && colliderA->GetEnabled() && colliderB->GetEnabled() &&
           Accepts(*colliderA, *colliderB, b) && Accepts(*colliderB, *colliderA, a);
}
