#include "Runtime/Objects/ObjectRegistry.h"

#include "Runtime/Foundation/Containers/IntHashMap.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectPersistence.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace {
constexpr int kEmptyInstanceID = -1;
constexpr int kDeletedInstanceID = -2;
constexpr int kReservedRunTimeInstanceID = -10000;

// Each entry keeps its object's class ID beside the pointer, so class queries walk the buckets without
// touching every object (a cache miss each on a large scene). Packed, an entry fills the padding the key
// leaves before a pointer: a bucket stays 16 bytes.
struct [[gnu::packed]] InstanceIDEntry
{
    Object* object = nullptr;
    int classID = 0;
};
static_assert(sizeof(std::pair<const int, InstanceIDEntry>) == sizeof(std::pair<const int, Object*>));

// The buckets live on the label "STL".
using InstanceIDHashMap = IntHashMap<InstanceIDEntry, kMemSTL>;

Mutex& ObjectCreationLock()
{
    static Mutex lock;
    return lock;
}

// Constructed during static initialisation, like the lock itself.
[[maybe_unused]] Mutex& g_ObjectCreationLockAtStart = ObjectCreationLock();

InstanceIDHashMap* g_InstanceIDMap = nullptr;
std::atomic<uint64_t> g_InstanceIDMapChanges{0};
int g_InstanceIDCounter = Object::kInstanceIDCounterStart;
bool g_ImmediateDestroyForbidden = false;

bool IsStorableInstanceID(int instanceID)
{
    return instanceID != 0 && instanceID != kEmptyInstanceID && instanceID != kDeletedInstanceID;
}

InstanceIDHashMap* CreateInstanceIDMap()
{
    // The table picks the smallest power of two that stays at most half full for the expected count.
    InstanceIDHashMap* map = NewWithLabel<InstanceIDHashMap>(kMemBaseObject, InstanceIDMap::InitialBucketCount / 2 - 1);
    map->set_empty_key(kEmptyInstanceID);
    map->set_deleted_key(kDeletedInstanceID);
    return map;
}

void EraseFromInstanceIDMap(int instanceID)
{
    if (!g_InstanceIDMap || !IsStorableInstanceID(instanceID))
        return;
    InstanceIDHashMap::iterator found = g_InstanceIDMap->find(instanceID);
    if (found == g_InstanceIDMap->end())
        return;
    found->second = InstanceIDEntry();
    g_InstanceIDMap->erase(found);
    g_InstanceIDMapChanges.fetch_add(1, std::memory_order_relaxed);
}

void DestroyAndFree(Object* object)
{
    const int label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

template <typename Visit> void ForEachObjectDerivedFrom(int classID, Visit visit)
{
    if (!g_InstanceIDMap)
        return;
    for (const auto& [instanceID, entry] : *g_InstanceIDMap) {
        Object* object = entry.object;
        if (object && IsDerivedFromClassID(entry.classID, classID))
            if (!visit(instanceID, object))
                return;
    }
}
} // namespace

namespace InstanceIDMap {
size_t GetBucketCount()
{
    return g_InstanceIDMap ? g_InstanceIDMap->bucket_count() : 0;
}

size_t GetObjectCount()
{
    return g_InstanceIDMap ? g_InstanceIDMap->size() : 0;
}

void Reserve(size_t additionalObjects)
{
    if (g_InstanceIDMap)
        g_InstanceIDMap->resize(g_InstanceIDMap->size() + std::min(additionalObjects, MaxReservedObjects));
}

uint64_t GetChangeCount()
{
    return g_InstanceIDMapChanges.load(std::memory_order_relaxed);
}
} // namespace InstanceIDMap

void InitializeObjectRegistry()
{
    CreateClassRegistry();
    if (!g_InstanceIDMap)
        g_InstanceIDMap = CreateInstanceIDMap();
}

void CleanupObjectRegistry()
{
    DeleteWithLabel(g_InstanceIDMap, kMemBaseObject);
    g_InstanceIDMap = nullptr;
    g_InstanceIDMapChanges.fetch_add(1, std::memory_order_relaxed);
    DestroyClassRegistry();
    g_InstanceIDCounter = Object::kInstanceIDCounterStart;
    g_ImmediateDestroyForbidden = false;
}

void LockObjectCreation()
{
    ObjectCreationLock().Lock();
}

void UnlockObjectCreation()
{
    ObjectCreationLock().Unlock();
}

Object* Object::IssueInstanceID(Object* object)
{
    MutexLock lock(ObjectCreationLock());
    return IssueInstanceIDNoLock(object);
}

Object* Object::IssueInstanceIDNoLock(Object* object)
{
    const int instanceID = AllocateInstanceID();
    if (instanceID == 0)
        return nullptr;
    object->SetInstanceID(instanceID);
    InsertIntoInstanceIDMapNoLock(object);
    return object;
}

bool InsertIntoInstanceIDMap(Object* object)
{
    MutexLock lock(ObjectCreationLock());
    return InsertIntoInstanceIDMapNoLock(object);
}

bool InsertIntoInstanceIDMapNoLock(Object* object)
{
    if (!object)
        return false;
    object->SetClassIDFromVirtual();
    const int instanceID = object->GetInstanceID();
    if (!IsStorableInstanceID(instanceID)) {
        ORBEL_ERROR("Object can not be registered: its instance ID is not valid");
        return false;
    }
    if (!g_InstanceIDMap) {
        ORBEL_ERROR("Object can not be registered: the object registry does not exist");
        return false;
    }
    InstanceIDEntry& entry = (*g_InstanceIDMap)[instanceID];
    if (entry.object && entry.object != object)
        g_InstanceIDMapChanges.fetch_add(1, std::memory_order_relaxed);
    entry = InstanceIDEntry{object, object->GetClassID()};
    return true;
}

int AllocateInstanceID()
{
    // The counter only falls; one more step below the lowest int would wrap onto IDs already handed out.
    if (g_InstanceIDCounter < std::numeric_limits<int>::min() + 2) {
        ORBEL_ERROR("No instance ID can be issued: every run-time instance ID has been used");
        return 0;
    }
    g_InstanceIDCounter -= 2;
    return g_InstanceIDCounter;
}

void SetInstanceIDCounterForTests(int counter)
{
    g_InstanceIDCounter = counter;
}

int ReserveInstanceIDRange()
{
    if (g_InstanceIDCounter >= kReservedRunTimeInstanceID + 1)
        g_InstanceIDCounter = kReservedRunTimeInstanceID;
    return kReservedRunTimeInstanceID;
}

void RemoveFromInstanceIDMap(Object* object)
{
    if (object->HasEventList()) {
        object->InvokeEvent(kObjectLeavesRegistry);
        object->ReleaseEventList();
    }
    EraseFromInstanceIDMap(object->GetInstanceID());
    object->PrepareForDeletion();
    object->SetInstanceID(0);
    if (ManagedObjectPtr managedObject = object->GetManagedObject()) {
        const ManagedWrapperCallbacks* callbacks = GetManagedWrapperCallbacks();
        if (callbacks && callbacks->clearCachedInstanceID)
            callbacks->clearCachedInstanceID(managedObject);
        object->SetManagedObject(nullptr);
    }
}

void DeleteObject(Object* object)
{
    if (!object)
        return;
    if (object->IsPersistent())
        MakeObjectUnpersistent(object->GetInstanceID(), kDestroyFromFile);
    DeleteObjectKeepFileRecord(object);
}

void DeleteObjectNoLock(Object* object)
{
    if (!object)
        return;
    RemoveFromInstanceIDMap(object);
    DestroyAndFree(object);
}

void DeleteObjectKeepFileRecord(Object* object)
{
    if (!object)
        return;
    MutexLock lock(ObjectCreationLock());
    DeleteObjectNoLock(object);
}

void DeleteObjectByInstanceID(int instanceID)
{
    if (instanceID == 0)
        return;
    MakeObjectUnpersistent(instanceID, kKeepFileRecord);
    MutexLock lock(ObjectCreationLock());
    DeleteObjectNoLock(FindObjectInInstanceIDMap(instanceID));
}

void DestroyUnregisteredObject(Object* object)
{
    if (object)
        DestroyAndFree(object);
}

Object* FindObjectInInstanceIDMap(int instanceID)
{
    if (!g_InstanceIDMap || !IsStorableInstanceID(instanceID))
        return nullptr;
    InstanceIDHashMap::const_iterator found = g_InstanceIDMap->find(instanceID);
    return found == g_InstanceIDMap->end() ? nullptr : found->second.object;
}

Object* FindObjectInInstanceIDMapThreadSafe(int instanceID)
{
    MutexLock lock(ObjectCreationLock());
    return FindObjectInInstanceIDMap(instanceID);
}

Object* ResolveNullable(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindObjectInInstanceIDMap(instanceID))
        return object;
    return LoadObjectByInstanceID(instanceID);
}

Object* ResolveInstanceID(int instanceID, bool threadSafe)
{
    if (!threadSafe)
        return ResolveNullable(instanceID);
    return LoadObjectByInstanceIDThreadSafe(instanceID);
}

Object* InstanceIDToObjectThreadSafe(int instanceID, bool threadSafe)
{
    if (!threadSafe)
        return ResolveNullable(instanceID);
    Object* object = FindObjectInInstanceIDMapThreadSafe(instanceID);
    return object ? object : FindThreadLoadedObject(instanceID);
}

bool IsObjectAvailable(int instanceID)
{
    return FindObjectInInstanceIDMap(instanceID) != nullptr || IsInstanceIDLoadable(instanceID);
}

void FindObjectsOfClass(int classID, ObjectPtrArray& objects, bool sortByInstanceID)
{
    const size_t first = objects.size();
    ForEachObjectDerivedFrom(classID, [&objects](int, Object* object) {
        objects.push_back(object);
        return true;
    });
    if (sortByInstanceID)
        std::sort(objects.begin() + first, objects.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void FindObjectIDsOfClass(int classID, InstanceIDArray& instanceIDs, bool sort)
{
    const size_t first = instanceIDs.size();
    ForEachObjectDerivedFrom(classID, [&instanceIDs](int instanceID, Object*) {
        instanceIDs.push_back(instanceID);
        return true;
    });
    if (sort)
        std::sort(instanceIDs.begin() + first, instanceIDs.end());
}

void FindObjectsAndIDsOfClass(int classID, ObjectPtrArray& objects, InstanceIDArray& instanceIDs)
{
    ForEachObjectDerivedFrom(classID, [&objects, &instanceIDs](int instanceID, Object* object) {
        objects.push_back(object);
        instanceIDs.push_back(instanceID);
        return true;
    });
}

bool HasObjectOfClass(int classID)
{
    bool found = false;
    ForEachObjectDerivedFrom(classID, [&found](int, Object*) {
        found = true;
        return false;
    });
    return found;
}

void DropLoadedInstanceIDs(int* instanceIDs, int count)
{
    if (!instanceIDs)
        return;
    for (int index = 0; index < count; ++index)
        if (FindObjectInInstanceIDMap(instanceIDs[index]))
            instanceIDs[index] = 0;
}

void SetImmediateDestroyForbidden(bool forbidden)
{
    g_ImmediateDestroyForbidden = forbidden;
}

bool IsImmediateDestroyForbidden()
{
    return g_ImmediateDestroyForbidden;
}
