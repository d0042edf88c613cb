#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/ClassIDs.h"

#include <algorithm>

namespace {
// Class IDs the bucket order names.
constexpr int kGameObjectClassID = 1;
constexpr int kTransformClassID = 4;
constexpr int kGameManagerClassID = 9;
constexpr int kRigidbody2DClassID = 50;
constexpr int kCollider2DClassID = 53;
constexpr int kRigidbodyClassID = 54;
constexpr int kAnimatorClassID = 95;
constexpr int kTerrainDataClassID = 156;
constexpr int kCanvasClassID = 223;

constexpr int kScriptBucket = 9;
constexpr int kAwakeFromFileMode = 3;

// The script's execution order through the scripting runtime; 0 for anything but a script behaviour.
int ExecutionOrderOf(const AwakeFromLoadQueue& queue, const AwakeFromLoadQueue::Item& item)
{
    Object* object = queue.Obtain(item);
    if (!object || !IsDerivedFromClassID(object->GetClassID(), kMonoBehaviourClassID))
        return 0;
    return GetScriptUpdateMethods(static_cast<const Component&>(*object)).executionOrder;
}

AwakeFromLoadQueue::Item QueueItemOf(Object* object)
{
    return AwakeFromLoadQueue::Item{object, object ? object->GetInstanceID() : 0, object ? object->GetClassID() : 0};
}

// A load's objects are spread over the heap: a walk over many of them asks for the next ones while it handles
// this one.
constexpr size_t kPrefetchDistance = 8;

void PrefetchAhead(Object* const* objects, size_t index, size_t count)
{
    if (index + kPrefetchDistance < count)
        __builtin_prefetch(objects[index + kPrefetchDistance]);
}

void PrefetchAhead(const AwakeFromLoadQueue::Bucket& bucket, size_t index)
{
    if (index + kPrefetchDistance < bucket.size())
        __builtin_prefetch(bucket[index + kPrefetchDistance].object);
}
} // namespace

Object* AwakeFromLoadQueue::Obtain(const Item& item) const
{
    // A load wakes every object it registered in several passes; while nothing has left the map or been replaced
    // in it since, the queued pointer is what a look-up would find, and the look-ups were most of the passes' time.
    if (IsQueuedPointerRegistered())
        return item.object;
    return ResolveNullable(item.instanceID);
}

template <typename Operation>
void AwakeFromLoadQueue::ForEachObtainedObject(const Bucket& bucket, Operation operation) const
{
    for (size_t index = 0; index < bucket.size(); ++index) {
        PrefetchAhead(bucket, index);
        if (Object* object = Obtain(bucket[index]))
            operation(*object);
    }
}

bool AwakeFromLoadQueue::IsQueuedPointerRegistered() const
{
    return m_RegisteredAtChange != kNotRegistered && m_RegisteredAtChange == InstanceIDMap::GetChangeCount();
}

void AwakeFromLoadQueue::CheckAddedAfterRegistering(Object* const* objects, size_t count)
{
    if (m_RegisteredAtChange == kNotRegistered)
        return;
    for (size_t index = 0; index < count; ++index)
        if (objects[index] && FindObjectInInstanceIDMap(objects[index]->GetInstanceID()) != objects[index]) {
            m_RegisteredAtChange = kNotRegistered;
            return;
        }
}

AwakeFromLoadQueue::AwakeFromLoadQueue(int memoryLabel)
{
    for (Bucket& bucket : m_Buckets)
        bucket.set_memory_label(memoryLabel);
}

int AwakeFromLoadQueue::BucketOfClass(int classID)
{
    if (classID == kMonoBehaviourClassID)
        return 9;
    if (classID == kTerrainDataClassID)
        return 1;
    if (classID == kAnimatorClassID)
        return 8;
    if (classID == kRigidbodyClassID || classID == kRigidbody2DClassID)
        return 5;
    if (IsDerivedFromClassID(classID, kCollider2DClassID))
        return 6;
    if (classID == kCanvasClassID)
        return 3;
    if (classID == RectTransform::kClassID)
        return 4;
    if (classID == kGameObjectClassID || IsDerivedFromClassID(classID, Component::kClassID))
        return 7;
    if (IsDerivedFromClassID(classID, kGameManagerClassID))
        return 0;
    return 2;
}

void AwakeFromLoadQueue::Add(Object* object)
{
    const Item item = QueueItemOf(object);
    m_Buckets[BucketOfClass(item.classID)].push_back(item);
    CheckAddedAfterRegistering(&object, 1);
}

void AwakeFromLoadQueue::AddAll(Object* const* objects, size_t count)
{
    dynamic_array<uint8_t> buckets(kMemTempAlloc);
    buckets.resize_uninitialized(count);
    if (buckets.size() != count) {
        // No room for the bucket list: queue one by one, which only costs more growing.
        for (size_t index = 0; index < count; ++index)
            Add(objects[index]);
        return;
    }
    CheckAddedAfterRegistering(objects, count);
    size_t shares[kBucketCount] = {};
    for (size_t index = 0; index < count; ++index) {
        PrefetchAhead(objects, index, count);
        buckets[index] = static_cast<uint8_t>(BucketOfClass(objects[index] ? objects[index]->GetClassID() : 0));
        ++shares[buckets[index]];
    }
    // Never below doubling, so that many small batches into one queue still grow it geometrically.
    for (int bucket = 0; bucket < kBucketCount; ++bucket) {
        Bucket& items = m_Buckets[bucket];
        if (items.size() + shares[bucket] > items.capacity())
            items.reserve(std::max(items.size() + shares[bucket], 2 * items.capacity()));
    }
    for (size_t index = 0; index < count; ++index) {
        PrefetchAhead(objects, index, count);
        m_Buckets[buckets[index]].push_back(QueueItemOf(objects[index]));
    }
}

size_t AwakeFromLoadQueue::GetCount() const
{
    size_t count = 0;
    for (const Bucket& bucket : m_Buckets)
        count += bucket.size();
    return count;
}

void AwakeFromLoadQueue::RegisterAllObjects()
{
    LockObjectCreation();
    InstanceIDMap::Reserve(GetCount());
    const uint64_t changesBefore = InstanceIDMap::GetChangeCount();
    bool allEntered = true;
    for (const Bucket& bucket : m_Buckets)
        for (const Item& item : bucket)
            if (item.object) {
                const bool entered = InsertIntoInstanceIDMapNoLock(item.object);
                allEntered &= entered && item.object->GetInstanceID() == item.instanceID;
            }
    // Entering an ID that named another object replaces that object: then the queued pointers prove nothing.
    m_RegisteredAtChange =
        allEntered && InstanceIDMap::GetChangeCount() == changesBefore ? changesBefore : kNotRegistered;
    UnlockObjectCreation();
}

void AwakeFromLoadQueue::SortScriptBucket()
{
    Bucket& scripts = m_Buckets[kScriptBucket];
    struct Keyed
    {
        int order;
        Item item;
    };
    dynamic_array<Keyed> keyed(kMemTempAlloc);
    keyed.reserve(scripts.size());
    for (const Item& item : scripts)
        keyed.push_back(Keyed{ExecutionOrderOf(*this, item), item});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.order != b.order ? a.order < b.order : a.item.instanceID > b.item.instanceID;
    });
    if (keyed.size() != scripts.size())
        return; // the temporary array could not grow: keep the queued order rather than lose entries
    for (size_t index = 0; index < keyed.size(); ++index)
        scripts[index] = keyed[index].item;
}

void AwakeFromLoadQueue::AwakeAll(int mode, bool checkConsistency)
{
    SortScriptBucket();
    for (const Bucket& bucket : m_Buckets) {
        if (checkConsistency)
            ForEachObtainedObject(bucket, [](Object& object) { object.CheckConsistency(); });
        ForEachObtainedObject(bucket, [mode](Object& object) { object.AwakeAfterLoad(mode); });
    }
}

void AwakeFromLoadQueue::CheckConsistencyOfAll()
{
    // Component entries that resolve to nothing, or name a component another game object owns, go before anything
    // else: every later step may walk a component list, and a transform merged away below would leave another
    // list naming it.
    ForEachObtainedObject(m_Buckets[BucketOfClass(kGameObjectClassID)], [](Object& object) {
        if (object.GetClassID() == kGameObjectClassID)
            static_cast<GameObject&>(object).RepairComponentEntries();
    });
    // Then hierarchy links, for the whole group: the checks below may wake components, and waking walks the
    // hierarchy, which must neither loop nor meet a missing child.
    for (const Bucket& bucket : m_Buckets)
        for (const Item& item : bucket) {
            // While the queued pointers are the registered objects, the queued class decides without a visit to
            // every object of the group.
            if (IsQueuedPointerRegistered() && !IsDerivedFromClassID(item.classID, kTransformClassID))
                continue;
            Object* object = Obtain(item);
            if (object && IsDerivedFromClassID(object->GetClassID(), kTransformClassID))
                static_cast<Transform&>(*object).RepairHierarchyLinks();
        }
    // Components before game objects: a transform missing from its game object's list is put back before the
    // game object looks for one, which would otherwise give it a second, new transform.
    for (const Bucket& bucket : m_Buckets)
        ForEachObtainedObject(bucket, [](Object& object) {
            if (object.GetClassID() != kGameObjectClassID)
                object.CheckConsistency();
        });
    ForEachObtainedObject(m_Buckets[BucketOfClass(kGameObjectClassID)], [](Object& object) {
        if (object.GetClassID() == kGameObjectClassID)
            object.CheckConsistency();
    });
}

void AwakeFromLoadQueue::AwakeAfterLoadSortedByID(bool checkConsistency)
{
    const auto byID = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
    // A file's objects mostly arrive in ID order already.
    for (Bucket& bucket : m_Buckets)
        if (!std::is_sorted(bucket.begin(), bucket.end(), byID))
            std::sort(bucket.begin(), bucket.end(), byID);
    if (checkConsistency)
        CheckConsistencyOfAll();
    for (const Bucket& bucket : m_Buckets)
        ForEachObtainedObject(bucket, [](Object& object) { object.AwakeAfterLoad(kAwakeFromFileMode); });
}

void AwakeFromLoadQueue::Clear()
{
    for (Bucket& bucket : m_Buckets)
        bucket.clear_dealloc();
    m_RegisteredAtChange = kNotRegistered;
}
