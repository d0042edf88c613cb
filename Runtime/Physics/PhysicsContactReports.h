#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <map>

class Collider;
class Rigidbody;

// What the kit reported in one step, kept from its fetch to the step's dispatch.

// At most this many points of a pair reach scripts.
constexpr uint32_t kMaxContactPointsPerPair = 16;

struct ContactPointRecord
{
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f point;
    Vector3f normal;
};

// One reported shape pair. The side flag says which side a message is being delivered to (0 the first shape's).
struct CollisionRecord
{
    uint32_t events = 0;
    uint8_t sideFlag = 0;
    Rigidbody* body0 = nullptr;
    Rigidbody* body1 = nullptr;
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f impulse;
    Vector3f relativeVelocity;
    // The record's points in the manager's point array; `points` is set when the dispatch starts.
    uint32_t firstPoint = 0;
    uint32_t pointCount = 0;
    const ContactPointRecord* points = nullptr;
};

struct TriggerRecord
{
    // The kit's pair flag: 4 touch found, 16 touch lost.
    uint32_t status = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// Touching trigger pairs, keyed by the two kit shapes (trigger first). Marked pairs are skipped and erased at the
// end of the step.
struct TriggerPairKey
{
    const PxShape* trigger = nullptr;
    const PxShape* other = nullptr;
    bool operator<(const TriggerPairKey& o) const
    {
        return trigger != o.trigger ? std::less<const PxShape*>()(trigger, o.trigger)
                                    : std::less<const PxShape*>()(other, o.other);
    }
};

struct TriggerPairValue
{
    uint8_t removed = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

class TriggerPairMap
{
public:
    using Pairs = std::map<TriggerPairKey, TriggerPairValue, std::less<TriggerPairKey>,
                           stl_allocator<std::pair<const TriggerPairKey, TriggerPairValue>, kMemPhysics>>;

    TriggerPairMap() : m_Removals(kMemPhysics) {}

    Pairs& GetPairs() { return m_Pairs; }
    const Pairs& GetPairs() const { return m_Pairs; }
    // Sets the removed flag and lists the key once.
    void Mark(Pairs::iterator pair);
    // Erases every listed key whose entry is still marked; empties the list.
    void EraseMarked();
    // Erases at once every pair naming the collider, listed or not.
    void EraseCollider(const Collider& collider);
    void Clear();
    size_t GetRemovalCount() const { return m_Removals.size(); }

private:
    Pairs m_Pairs;
    dynamic_array<TriggerPairKey> m_Removals;
};
