#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ManagerContext.h"

#include "Runtime/Foundation/Containers/PagedIDMap.h"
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

// Each entry keeps its object's class ID beside the pointer, so class queries never touch the objects (a cache
// miss each on a large scene). The pages live on the label the hash map's buckets used.
struct InstanceIDEntry
{
    Object* object;
    int classID;
};
using InstanceIDTable = PagedIDMap<InstanceIDEntry, kMemSTL>;

Mutex& ObjectCreationLock()
{
    static Mutex lock;
    return lock;
}

// Constructed during static initialisation, like the lock itself.
[[maybe_unused]] Mutex& g_ObjectCreationLockAtStart = ObjectCreationLock();

InstanceIDTable* g_InstanceIDMap = nullptr;
std::atomic<uint64_t> g_InstanceIDMapChanges{0};
int g_InstanceIDCounter = Object::kInstanceIDCounterStart;
bool g_ImmediateDestroyForbidden = false;

// 0 names no object; -1 and -2 were the hash map's marker keys and stay refused.
bool IsStorableInstanceID(int instanceID)
{
    return instanceID != 0 && instanceID != kEmptyInstanceID && instanceID != kDeletedInstanceID;
}

void EraseFromInstanceIDMap(int instanceID)
{
    if (!g_InstanceIDMap || !IsStorableInstanceID(instanceID))
        return;
    if (g_InstanceIDMap->Erase(instanceID))
        g_InstanceIDMapChanges.fetch_add(1, std::memory_order_relaxed);
}

void DestroyAndFree(Object* object)
{
    const int label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

// The class ID stored beside each pointer answers the class test, so the walk never touches the objects (a
// cache miss each on a large scene). Order: even IDs ascending, then odd ones; returns whether an odd ID was
// visited (only then is the result not already in ascending ID order).
template <typename Visit> bool ForEachObjectDerivedFrom(int classID, Visit visit)
{
    if (!g_InstanceIDMap)
        return false;
    return g_InstanceIDMap->ForEach([classID, &visit](int instanceID, const InstanceIDEntry& entry) {
        return !IsDerivedFromClassID(entry.classID, classID) || visit(instanceID, entry.object);
    });
}
} // namespace

namespace InstanceIDMap {
size_t GetBucketCount()
{
    return g_InstanceIDMap ? g_InstanceIDMap->GetSlotBudget() : 0;
}

size_t GetObjectCount()
{
    return g_InstanceIDMap ? g_InstanceIDMap->GetCount() : 0;
}

void Reserve(size_t additionalObjects)
{
    if (g_InstanceIDMap)
        g_InstanceIDMap->Reserve(std::min(additionalObjects, MaxReservedObjects));
}

uint64_t GetChangeCount()
{
    return g_InstanceIDMapChanges.load(std::memory_order_relaxed);
}
} // namespace InstanceIDMap

void InitializeObjectRegistry()
{
    CreateClassRegistry();
    // Nothing is allocated until the first object enters.
    if (!g_InstanceIDMap)
        g_InstanceIDMap = NewWithLabel<InstanceIDTable>(kMemBaseObject, InstanceIDMap::InitialBucketCount);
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
    bool inserted = false;
    InstanceIDEntry* entry = g_InstanceIDMap->FindOrInsert(instanceID, inserted);
    if (!entry) {
        ORBEL_ERROR("Object can not be registered: out of memory for the instance ID table");
        return false;
    }
    if (!inserted && entry->object != object)
        g_InstanceIDMapChanges.fetch_add(1, std::memory_order_relaxed);
    *entry = InstanceIDEntry{object, object->GetClassID()};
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
    // Any object a slot was given leaves it here, so that no later clean-up pass deletes it through the slot
    // again. Only after its own preparation: a manager closing down still reaches itself through its slot.
    object->PrepareForDeletion();
    ManagerContext::Get().ClearSlotsHolding(object);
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
    const InstanceIDEntry* entry = g_InstanceIDMap->Find(instanceID);
    return entry ? entry->object : nullptr;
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
    const bool sawOdd = ForEachObjectDerivedFrom(classID, [&objects](int, Object* object) {
        objects.push_back(object);
        return true;
    });
    if (sortByInstanceID && sawOdd)
        std::sort(objects.begin() + first, objects.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void FindObjectIDsOfClass(int classID, InstanceIDArray& instanceIDs, bool sort)
{
    const size_t first = instanceIDs.size();
    const bool sawOdd = ForEachObjectDerivedFrom(classID, [&instanceIDs](int instanceID, Object*) {
        instanceIDs.push_back(instanceID);
        return true;
    });
    if (sort && sawOdd)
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
