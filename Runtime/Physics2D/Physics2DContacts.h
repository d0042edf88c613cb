#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Physics2D/Box2DBackend.h"

#include <cstdint>
#include <unordered_map>

class Collider2D;
class Rigidbody2D;

enum ContactState2D : int32_t
{
    kContactRemoved = 0,
    kContactEntered = 1,
    kContactExited = 2,
    kContactEnteredAndExited = 3,
    kContactStaying = 4,
    kContactRecreating = 5,
};

// One touching (or just separated) collider pair; A and B follow the library contact's fixture order.
struct ContactRecord2D
{
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int32_t pointCount = 0;
    int32_t touchCount = 0;
    Physics2DWorldManifold manifold;
    Vector2f relativeVelocity;
    int32_t state = kContactRemoved;
    bool receiverIsA = false;
    bool trigger = false;
    bool reported = false;
    bool enabled = true;
};

// The collider pair with the lower instance ID first, as one key.
uint64_t ColliderPairKey(const Collider2D& a, const Collider2D& b);

// Filters the library's contacts by layers, enabled colliders and ignored pairs, keeps one record per touching
// collider pair during the step and sends the collision and trigger messages after it.
class Physics2DContactListener : public Physics2DContactHandler
{
public:
    bool ShouldCollide(b2Fixture& a, b2Fixture& b) override;
    void BeginContact(b2Contact& contact) override;
    void EndContact(b2Contact& contact) override;
    void PreSolve(b2Contact& contact) override;

    // Sends the step's messages; records that ended are dropped.
    void Dispatch();

    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, uint32_t layerMask) const;
    void SetColliderContactsState(const Collider2D& collider, ContactState2D state);
    void RemoveColliderContacts(const Collider2D& collider);
    void RemoveRigidbodyContacts(const Rigidbody2D& body);
    const ContactRecord2D* FindRecord(const Collider2D& a, const Collider2D& b) const;
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    ContactRecord2D* Find(b2Contact& contact);
    // Marks the dispatch copies naming the collider or body as removed.
    template <typename Names> void CancelCopies(Names&& names);
    // Erases the records naming the collider or body and cancels their copies.
    template <typename Names> void RemoveContacts(Names&& names);

    std::unordered_map<uint64_t, ContactRecord2D> m_Records;
    dynamic_array<ContactRecord2D> m_Dispatch;
};
