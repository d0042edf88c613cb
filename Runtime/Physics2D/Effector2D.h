#pragma once

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Lights/StoredFields.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Physics2D/Box2DBackend.h"

#include <cmath>
#include <cstdint>

class Collider2D;
class Effector2D;

// One touching contact between a collider used by an effector and another collider, seen from the effector.
struct EffectorContact2D
{
    b2Body* effectorBody = nullptr;
    Collider2D* effectorCollider = nullptr;
    b2Fixture* effectorFixture = nullptr;
    int32_t effectorChildIndex = 0;
    b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    b2Fixture* otherFixture = nullptr;
    int32_t otherChildIndex = 0;
    b2Contact* contact = nullptr;
    // Contact normals point from fixture A to fixture B.
    bool effectorIsA = false;
};

struct Effector2DNode : IntrusiveListNode
{
    Effector2D* effector = nullptr;
};

// Clamps to [low, high]; NaN becomes low, so stored data never feeds NaN into forces.
inline float ClampEffectorValue(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

inline constexpr float kEffectorMaxValue = 1000000.0f;
inline constexpr float kEffectorMaxAngle = 359.9999f;
inline constexpr float kDegreesToRadians2D = 0.017453292f;

// Base of the effectors (class ID 248, abstract): the colliders of its game object with m_UsedByEffector set act
// through it on the bodies they touch. It keeps the touching contacts of those colliders (when it steps), filters
// their contacts by its own mask and, while enabled and active, applies its effect once per fixed step.
class Effector2D : public Behaviour
{
public:
    static constexpr int kClassID = 248;

    Effector2D(int label, ObjectCreationMode mode);
    ~Effector2D() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void PrepareForDeletion() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // What each kind does.
    virtual void OnContactBegin(EffectorContact2D&) {}
    virtual void OnContactPreSolve(EffectorContact2D&) {}
    virtual void Apply(float) {}
    virtual bool StepsEveryFixedStep() const { return true; }
    virtual bool RejectsAllContacts() const { return false; }
    bool GetRequiresCollider() const { return true; }
    virtual bool GetDesignedForTrigger() const { return true; }
    virtual bool GetDesignedForNonTrigger() const { return false; }
    // Refilters the colliders used by this effector and wakes the bodies touching it.
    virtual void RefreshColliders();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use);
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    void SetColliderMask(uint32_t mask);
    const dynamic_array<EffectorContact2D>& GetContacts() const { return m_Contacts; }
    Effector2DNode& GetManagerNode() { return m_ManagerNode; }
    // Drops the records of a collider that no longer acts through this effector.
    void ForgetCollider(const Collider2D& collider);

    // The contact listener's calls (inside the world step).
    static void ContactBegins(b2Contact& contact);
    static void ContactEnds(b2Contact& contact);
    static void ContactPreSolve(b2Contact& contact);
    // Whether either collider is used by an effector whose mask replaces the layer matrix.
    static bool DecidesContact(const Collider2D& a, const Collider2D& b);
    // The filter for such a pair: both enabled, and each side's effector accepts the other.
    static bool ShouldCollide(const b2Fixture& a, const b2Fixture& b);

protected:
    // Wakes the other body of every recorded contact.
    void WakeContactBodies() const;
    // Sorts the records so that those of one other body (then fixture) are adjacent.
    void SortContactsByOtherBody();
    XorShiftRandom m_Random;
    dynamic_array<EffectorContact2D> m_Contacts;

private:
    static bool Accepts(const Collider2D& self, const Collider2D& other, const b2Fixture& otherFixture);
    bool m_UseColliderMask = true;
    StoredCullingMask m_ColliderMask;
    Effector2DNode m_ManagerNode;
};

template <typename TransferFunction> void Effector2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask", 1);
    transfer.Align();
    transfer.Transfer(m_ColliderMask, "m_ColliderMask", 1);
}

// The effector cached by a collider: the first component of its game object derived from Effector2D.
Effector2D* FindEffectorOf(const Collider2D& collider);
// The world centre of one child's library box.
Vector2f FixtureChildCenter(const b2Fixture& fixture, int child);
// Applies the force at the world point: wakes a dynamic body and, while it is awake, adds force and torque.
void ApplyEffectorForce(b2Body& body, const Vector2f& force, const Vector2f& point);
// Linear then angular drag over the step, as the area and point effectors slow their bodies.
void ApplyEffectorDrag(b2Body& body, float drag, float angularDrag, float dt);
