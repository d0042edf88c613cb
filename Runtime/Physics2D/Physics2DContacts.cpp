#include "Runtime/Physics2D/Physics2DContacts.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace {
Collider2D* ColliderOf(const b2Fixture& fixture)
{
    return static_cast<Collider2D*>(Box2DBackend::GetFixtureUserData(fixture));
}

bool IsDynamic(const b2Fixture& fixture)
{
    return Box2DBackend::GetBodyType(*Box2DBackend::GetFixtureBody(fixture)) == Physics2DBodyType::Dynamic;
}

uint32_t LayerOf(const Collider2D& collider)
{
    return collider.GetGameObjectPtr() ? collider.GetGameObject().GetLayer() : 0;
}

bool IsLiveCollider(const Collider2D* collider)
{
    return collider && collider->GetEnabled() && collider->GetGameObjectPtr() && collider->IsActive();
}

bool IsAwakeBody(const Rigidbody2D* body)
{
    return body && body->GetBody() && body->IsAwake();
}

bool IsTouchingState(const ContactRecord2D& record)
{
    return record.enabled && (record.state == kContactEntered || record.state == kContactStaying);
}
} // namespace

uint64_t ColliderPairKey(const Collider2D& a, const Collider2D& b)
{
    uint32_t low = static_cast<uint32_t>(a.GetInstanceID());
    uint32_t high = static_cast<uint32_t>(b.GetInstanceID());
    if (a.GetInstanceID() > b.GetInstanceID())
        std::swap(low, high);
    return (static_cast<uint64_t>(low) << 32) | high;
}

// ---- the library's callbacks ----

bool Physics2DContactListener::ShouldCollide(b2Fixture& a, b2Fixture& b)
{
    if (!IsDynamic(a) && !IsDynamic(b) && !Box2DBackend::IsSensor(a) && !Box2DBackend::IsSensor(b))
        return false;
    Collider2D* colliderA = ColliderOf(a);
    Collider2D* colliderB = ColliderOf(b);
    // Fixtures of no collider are the adapter's own (tests, benchmarks): only the body rule applies.
    if (!colliderA || !colliderB)
        return true;
    if (!colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;
    // An effector's mask replaces the layer matrix for its colliders.
    if (Effector2D::DecidesContact(*colliderA, *colliderB)) {
        if (!Effector2D::ShouldCollide(a, b))
            return false;
    } else if (const Physics2DSettings* settings = GetPhysics2DSettings())
        if (settings->GetIgnoreLayerCollision(static_cast<int>(LayerOf(*colliderA)),
                                              static_cast<int>(LayerOf(*colliderB))))
            return false;
    const Physics2DManager* manager = GetPhysics2DManager();
    return !manager || !manager->GetIgnoreCollision(colliderA, colliderB);
}

ContactRecord2D* Physics2DContactListener::Find(b2Contact& contact)
{
    Collider2D* a = ColliderOf(*Box2DBackend::GetFixtureA(contact));
    Collider2D* b = ColliderOf(*Box2DBackend::GetFixtureB(contact));
    if (!a || !b)
        return nullptr;
    const auto found = m_Records.find(ColliderPairKey(*a, *b));
    return found == m_Records.end() ? nullptr : &found->second;
}

void Physics2DContactListener::BeginContact(b2Contact& contact)
{
    Effector2D::ContactBegins(contact);
    b2Fixture& fixtureA = *Box2DBackend::GetFixtureA(contact);
    b2Fixture& fixtureB = *Box2DBackend::GetFixtureB(contact);
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (!a || !b)
        return;
    const auto inserted = m_Records.try_emplace(ColliderPairKey(*a, *b));
    ContactRecord2D& record = inserted.first->second;
    bool recreating = false;
    if (!inserted.second) {
        record.enabled = Box2DBackend::IsContactEnabled(contact);
        if (record.state == kContactEntered || record.state == kContactStaying) {
            ++record.touchCount;
            return;
        }
        recreating = record.state == kContactRecreating;
    }
    record.rigidbodyA = a->GetAttachedRigidbody(false);
    record.rigidbodyB = b->GetAttachedRigidbody(false);
    record.colliderA = a;
    record.colliderB = b;
    record.touchCount = 1;
    record.receiverIsA = false;
    record.trigger = Box2DBackend::IsSensor(fixtureA) || Box2DBackend::IsSensor(fixtureB);
    record.pointCount = 0;
    record.relativeVelocity = Vector2f();
    record.enabled = Box2DBackend::IsContactEnabled(contact);
    record.state = recreating ? kContactStaying : kContactEntered;
    if (!recreating)
        record.reported = false;
}

void Physics2DContactListener::PreSolve(b2Contact& contact)
{
    // A contact an effector disabled stays so for its whole life (the library enables it before each solve).
    if (Box2DBackend::HasContactFlag(contact))
        Box2DBackend::SetContactEnabled(contact, false);
    else
        Effector2D::ContactPreSolve(contact);
    ContactRecord2D* record = Find(contact);
    if (!record)
        return;
    record->enabled = Box2DBackend::IsContactEnabled(contact);
    if (record->state != kContactEntered && record->state != kContactStaying && record->state != kContactRecreating)
        return;
    record->manifold = Box2DBackend::GetWorldManifold(contact);
    record->pointCount = record->manifold.pointCount;
    const b2Body& bodyA = *Box2DBackend::GetFixtureBody(*Box2DBackend::GetFixtureA(contact));
    const b2Body& bodyB = *Box2DBackend::GetFixtureBody(*Box2DBackend::GetFixtureB(contact));
    const Vector2f& point = record->manifold.points[0];
    record->relativeVelocity =
        Box2DBackend::GetVelocityAtPoint(bodyB, point) - Box2DBackend::GetVelocityAtPoint(bodyA, point);
}

void Physics2DContactListener::EndContact(b2Contact& contact)
{
    Effector2D::ContactEnds(contact);
    ContactRecord2D* record = Find(contact);
    if (!record || --record->touchCount > 0)
        return;
    if (IsLiveCollider(record->colliderA) && IsLiveCollider(record->colliderB)) {
        if (record->state != kContactRemoved && record->state != kContactRecreating)
            record->state = record->reported ? kContactExited : kContactEnteredAndExited;
    } else {
        record->state = kContactRemoved;
    }
}

// ---- the dispatch ----

void Physics2DContactListener::Dispatch()
{
    m_Dispatch.clear();
    for (auto it = m_Records.begin(); it != m_Records.end();) {
        ContactRecord2D& record = it->second;
        if (record.state == kContactRecreating)
            record.state = kContactExited;
        if (record.state == kContactEnteredAndExited) {
            ContactRecord2D copy = record;
            copy.state = kContactEntered;
            m_Dispatch.push_back(copy);
            record.state = kContactExited;
        }
        if (record.state == kContactExited) {
            m_Dispatch.push_back(record);
            it = m_Records.erase(it);
            continue;
        }
        if (record.state == kContactRemoved) {
            it = m_Records.erase(it);
            continue;
        }
        record.reported = true;
        if (record.state == kContactEntered || IsAwakeBody(record.rigidbodyA) || IsAwakeBody(record.rigidbodyB))
            m_Dispatch.push_back(record);
        record.state = kContactStaying;
        ++it;
    }

    const Physics2DSettings* settings = GetPhysics2DSettings();
    const bool changeStops = settings && settings->GetChangeStopsCallbacks();
    // Sends may add or cancel copies: index, never iterate. A send that cancels later copies overwrites their
    // state, so each copy's message comes from the state it was queued with.
    const size_t count = m_Dispatch.size();
    dynamic_array<int32_t> queuedStates(kMemTempAlloc);
    queuedStates.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        queuedStates[i] = m_Dispatch[i].state;
    for (size_t i = 0; i < count; ++i) {
        const int state = queuedStates[i];
        const int now = m_Dispatch[i].state;
        // A copy whose pair a script changed during an earlier send is not sent when changes stop callbacks.
        if (changeStops && now != state && (now == kContactRemoved || now == kContactRecreating))
            continue;
        const bool trigger = m_Dispatch[i].trigger;
        ComponentMessage& message = trigger ? (state == kContactEntered  ? kOnTriggerEnter2D
                                               : state == kContactExited ? kOnTriggerExit2D
                                                                         : kOnTriggerStay2D)
                                            : (state == kContactEntered  ? kOnCollisionEnter2D
                                               : state == kContactExited ? kOnCollisionExit2D
                                                                         : kOnCollisionStay2D);
        const ContactRecord2D& first = m_Dispatch[i];
        Component* receivers[4] = {first.rigidbodyA, first.colliderA, first.rigidbodyB, first.colliderB};
        if (first.rigidbodyA && first.rigidbodyA->GetGameObjectPtr() == first.colliderA->GetGameObjectPtr())
            receivers[1] = nullptr;
        if (first.rigidbodyB && first.rigidbodyB->GetGameObjectPtr() == first.colliderB->GetGameObjectPtr())
            receivers[3] = nullptr;
        for (int r = 0; r < 4; ++r) {
            if (!receivers[r])
                continue;
            ContactRecord2D& copy = m_Dispatch[i];
            const bool sideA = r < 2;
            MessageData data;
            if (trigger) {
                data = MessageData::ForObject(Collider2D::kClassID, sideA ? copy.colliderB : copy.colliderA);
            } else {
                copy.receiverIsA = sideA;
                data = MessageData(kMessageParameterCollision2D, reinterpret_cast<intptr_t>(&copy));
            }
            receivers[r]->SendMessage(message, data);
            const int after = m_Dispatch[i].state;
            // Immediate destruction is forbidden here, so the receivers outlive the dispatch.
            if (changeStops && (after == kContactRemoved || after == kContactRecreating))
                break;
        }
    }
    m_Dispatch.clear();
}

// ---- queries and changes ----

const ContactRecord2D* Physics2DContactListener::FindRecord(const Collider2D& a, const Collider2D& b) const
{
    const auto found = m_Records.find(ColliderPairKey(a, b));
    return found == m_Records.end() ? nullptr : &found->second;
}

bool Physics2DContactListener::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    if (!a || !b || a == b)
        return false;
    const ContactRecord2D* record = FindRecord(*a, *b);
    return record && IsTouchingState(*record);
}

bool Physics2DContactListener::IsTouchingLayers(const Collider2D* collider, uint32_t layerMask) const
{
    if (!collider)
        return false;
    for (const auto& entry : m_Records) {
        const ContactRecord2D& record = entry.second;
        if (!IsTouchingState(record))
            continue;
        const Collider2D* other = record.colliderA == collider   ? record.colliderB
                                  : record.colliderB == collider ? record.colliderA
                                                                 : nullptr;
        if (other && (layerMask & (1u << (LayerOf(*other) & 31))))
            return true;
    }
    return false;
}

template <typename Names> void Physics2DContactListener::CancelCopies(Names&& names)
{
    for (ContactRecord2D& copy : m_Dispatch)
        if (names(copy))
            copy.state = kContactRemoved;
}

void Physics2DContactListener::SetColliderContactsState(const Collider2D& collider, ContactState2D state)
{
    for (auto& entry : m_Records) {
        ContactRecord2D& record = entry.second;
        if ((record.colliderA == &collider || record.colliderB == &collider) && record.state != kContactRemoved)
            record.state = state;
    }
    CancelCopies(
        [&](const ContactRecord2D& copy) { return copy.colliderA == &collider || copy.colliderB == &collider; });
}

template <typename Names> void Physics2DContactListener::RemoveContacts(Names&& names)
{
    for (auto it = m_Records.begin(); it != m_Records.end();) {
        if (names(it->second))
            it = m_Records.erase(it);
        else
            ++it;
    }
    CancelCopies(names);
}

void Physics2DContactListener::RemoveColliderContacts(const Collider2D& collider)
{
    RemoveContacts(
        [&](const ContactRecord2D& record) { return record.colliderA == &collider || record.colliderB == &collider; });
}

void Physics2DContactListener::RemoveRigidbodyContacts(const Rigidbody2D& body)
{
    RemoveContacts(
        [&](const ContactRecord2D& record) { return record.rigidbodyA == &body || record.rigidbodyB == &body; });
}
