#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

class Object;

// Objects waiting to be woken, in ten buckets chosen by class so that managers wake first, physics bodies
// before colliders, and script components last (by their script's execution order).
class AwakeFromLoadQueue
{
public:
    static constexpr int kBucketCount = 10;

    struct Item
    {
        Object* object;
        int instanceID;
        int classID;
    };
    using Bucket = dynamic_array<Item>;

    explicit AwakeFromLoadQueue(int label);

    void Reserve(size_t count);
    void Add(Object& object);
    // Buckets 0 to 9 in order; objects that no longer exist are skipped. With the flag, every object's
    // consistency check runs before the first one is woken.
    void AwakeFromLoad(int awakeMode, bool checkConsistency);

    const Bucket& GetBucket(int bucket) const { return m_Buckets[bucket]; }
    size_t GetCount() const;

    static int BucketForClass(int classID);

private:
    void SortScriptBucket();

    Bucket m_Buckets[kBucketCount];
};
