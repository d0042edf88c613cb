#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

class Object;

// The objects of one load, registered in one step and then awakened in a fixed order of ten buckets: global
// managers first, components after their assets, bodies before 2D colliders, script behaviours last in
// script execution order.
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

    // Where a behaviour's script execution order comes from (the scripting runtime installs it); without
    // one, or when it gives nothing, the order is 0.
    using ExecutionOrderGetter = int (*)(Object& behaviour);
    static void SetExecutionOrderGetter(ExecutionOrderGetter getter);

    explicit AwakeFromLoadQueue(int memoryLabel);

    static int BucketOfClass(int classID);

    void Add(Object* object);
    void Reserve(size_t count);
    // Enters every queued object into the instance-ID map under the object-creation lock, so no other thread
    // sees half of the group.
    void RegisterAllObjects();
    // Buckets 0 to 9; bucket 9 is first sorted by execution order (equal orders: higher instance ID first).
    void AwakeAll(int mode, bool checkConsistency);
    // Each bucket sorted by ascending instance ID, awakened with mode 3.
    void AwakeAfterLoadSortedByID();
    void Clear();

    const dynamic_array<Item>& GetBucket(int bucket) const { return m_Buckets[bucket]; }

private:
    void SortScriptBucket();

    dynamic_array<Item> m_Buckets[kBucketCount];
};
