#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectScripting.h"

#include <algorithm>

namespace {
enum QueueBucket : int
{
    kManagerBucket = 0,
    kTerrainDataBucket = 1,
    kOtherObjectBucket = 2,
    kCanvasBucket = 3,
    kRectTransformBucket = 4,
    kRigidbodyBucket = 5,
    kCollider2DBucket = 6,
    kComponentBucket = 7,
    kAnimatorBucket = 8,
    kScriptBucket = 9,
};

constexpr int kGameObjectClassID = 1;
constexpr int kComponentClassID = 2;
constexpr int kGameManagerClassID = 9;
constexpr int kRigidbody2DClassID = 50;
constexpr int kCollider2DClassID = 53;
constexpr int kRigidbodyClassID = 54;
constexpr int kAnimatorClassID = 95;
constexpr int kMonoBehaviourClassID = 114;
constexpr int kTerrainDataClassID = 156;
constexpr int kCanvasClassID = 223;
constexpr int kRectTransformClassID = 224;

Object* FindQueuedObject(const AwakeFromLoadQueue::Item& item)
{
    return ResolveNullable(item.instanceID);
}
} // namespace

AwakeFromLoadQueue::AwakeFromLoadQueue(int label)
{
    for (Bucket& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

int AwakeFromLoadQueue::BucketForClass(int classID)
{
    if (IsDerivedFromClassID(classID, kGameManagerClassID))
        return kManagerBucket;
    if (classID == kTerrainDataClassID)
        return kTerrainDataBucket;
    if (classID != kGameObjectClassID && !IsDerivedFromClassID(classID, kComponentClassID))
        return kOtherObjectBucket;
    if (classID == kCanvasClassID)
        return kCanvasBucket;
    if (classID == kRectTransformClassID)
        return kRectTransformBucket;
    if (classID == kRigidbody2DClassID || classID == kRigidbodyClassID)
        return kRigidbodyBucket;
    if (IsDerivedFromClassID(classID, kCollider2DClassID))
        return kCollider2DBucket;
    if (classID == kAnimatorClassID)
        return kAnimatorBucket;
    if (classID == kMonoBehaviourClassID)
        return kScriptBucket;
    return kComponentBucket;
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (Bucket& bucket : m_Buckets)
        bucket.reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    const int classID = object.GetClassID();
    m_Buckets[BucketForClass(classID)].push_back(Item{&object, object.GetInstanceID(), classID});
}

size_t AwakeFromLoadQueue::GetCount() const
{
    size_t count = 0;
    for (const Bucket& bucket : m_Buckets)
        count += bucket.size();
    return count;
}

void AwakeFromLoadQueue::SortScriptBucket()
{
    Bucket& scripts = m_Buckets[kScriptBucket];
    struct Keyed
    {
        int executionOrder;
        Item item;
    };
    std::vector<Keyed, stl_allocator<Keyed, kMemTempAlloc>> keyed;
    keyed.reserve(scripts.size());
    for (const Item& item : scripts) {
        Object* object = FindQueuedObject(item);
        const int order = object ? GetScriptUpdateMethods(static_cast<const Component&>(*object)).executionOrder : 0;
        keyed.push_back(Keyed{order, item});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.executionOrder != b.executionOrder)
            return a.executionOrder < b.executionOrder;
        return a.item.instanceID > b.item.instanceID;
    });
    for (size_t index = 0; index < keyed.size(); ++index)
        scripts[index] = keyed[index].item;
}

void AwakeFromLoadQueue::AwakeFromLoad(int awakeMode, bool checkConsistency)
{
    SortScriptBucket();
    if (checkConsistency) {
        for (const Bucket& bucket : m_Buckets)
            for (size_t index = 0; index < bucket.size(); ++index)
                if (Object* object = FindQueuedObject(bucket[index]))
                    object->CheckConsistency();
    }
    // A woken object may destroy others, so each one is looked up again right before its turn.
    for (const Bucket& bucket : m_Buckets)
        for (size_t index = 0; index < bucket.size(); ++index)
            if (Object* object = FindQueuedObject(bucket[index]))
                object->AwakeAfterLoad(awakeMode);
}
