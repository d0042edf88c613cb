#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Object;

// Objects to wake in one step, in ten buckets chosen by class: managers first, physics bodies before 2D
// colliders, components after the assets, script behaviours last in script execution order. A load queues
// the objects it read, publishes them with RegisterAllObjects and wakes them with AwakeAll; the activation
// walk of game objects queues the components it switched on and wakes them the same way.
class AwakeFromLoadQueue
{
public:
    static constexpr int kBucketCount = 10;

    struct Item
    {
        Object* object; // as queued; may be null
        int instanceID; // 0 for a null object
        int classID;
    };
    using Bucket = dynamic_array<Item>;

    explicit AwakeFromLoadQueue(int memoryLabel);

    static int BucketOfClass(int classID);

    void Add(Object* object);
    // Add for each object in turn, each bucket first grown once to exactly its share: a load queues its whole
    // batch without regrowing a bucket per object, and without room for the whole batch in every bucket.
    void AddAll(Object* const* objects, size_t count);
    // Enters every queued object into the instance-ID map under the object-creation lock, so no other thread
    // sees half of the group.
    void RegisterAllObjects();
    // Buckets 0 to 9; bucket 9 is first sorted by execution order (equal orders: higher instance ID first).
    // With the flag, a bucket's consistency checks all run before its first object is woken. Each object is
    // looked up again right before its turn: one that no longer exists is skipped.
    void AwakeAll(int mode, bool checkConsistency);
    // Each bucket sorted by ascending instance ID, woken with mode 3. With the flag (objects read from files),
    // the whole group is checked for consistency first: hierarchy links, then every object but the game
    // objects, then the game objects.
    void AwakeAfterLoadSortedByID(bool checkConsistency);
    void Clear();

    const Bucket& GetBucket(int bucket) const { return m_Buckets[bucket]; }
    size_t GetCount() const;

    // The item's registered object, else the one the persistent manager loads; null when neither exists.
    Object* Obtain(const Item& item) const;

private:
    static constexpr uint64_t kNotRegistered = ~uint64_t(0);
    // True while every queued pointer is the object registered under its queued ID.
    bool IsQueuedPointerRegistered() const;

    void SortScriptBucket();
    void CheckConsistencyOfAll();
    template <typename Operation> void ForEachObtainedObject(const Bucket& bucket, Operation operation) const;
    void CheckAddedAfterRegistering(Object* const* objects, size_t count);

    Bucket m_Buckets[kBucketCount];
    // The instance-ID map's change count once RegisterAllObjects entered every queued object, if it entered them
    // all and every object added since is the one registered under its ID; otherwise kNotRegistered.
    uint64_t m_RegisteredAtChange = kNotRegistered;
};
