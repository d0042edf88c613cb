#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectPersistence.h"

#include <cstddef>
#include <cstdint>

// The object registry: the instance-ID map from instance ID to object (pages indexed by ID, PagedIDMap),
// guarded by the one object-creation lock, and the operations that bring objects into it and
// take them out again.

using ObjectPtrArray = dynamic_array<Object*>;

namespace InstanceIDMap {
// Slots the map starts with: room for half as many objects. The room doubles when an insertion would make it more
// than half full; it bounds the emptied pages the map keeps for reuse. Nothing is allocated for it up front.
constexpr size_t InitialBucketCount = 0x20000;
// Upper bound of one reservation, in objects: a count from game data must not size a huge table.
constexpr size_t MaxReservedObjects = size_t(1) << 20;
size_t GetBucketCount();
size_t GetObjectCount();
// Room for that many more objects (at most MaxReservedObjects), so a batch grows the room at most once instead
// of doubling it while it inserts. Every entry stays. Main thread, or under the object-creation lock.
void Reserve(size_t additionalObjects);
// Counts every entry taken out of the map and every entry given another object. While it stays the same, an
// object once found under its ID is still the one found there, so a caller holding many such pairs can skip
// looking them up again.
uint64_t GetChangeCount();
} // namespace InstanceIDMap

// Start-up entry: creates the class registry's maps and bit vectors and the instance-ID map; the clean-up
// frees them again and restores the run-time instance-ID counter. Objects still registered are not freed.
void InitializeObjectRegistry();
void CleanupObjectRegistry();

// The global object-creation lock (re-entrant).
void LockObjectCreation();
void UnlockObjectCreation();

// Enters an object whose instance ID is already set (also writes its class ID into the flags word).
// IDs 0, -1 and -2 cannot be entered and are reported.
bool InsertIntoInstanceIDMap(Object* object);
bool InsertIntoInstanceIDMapNoLock(Object* object);

// Next run-time ID without an object and without locking (main thread only); 0, with a report, once the
// counter has reached the lowest int.
int AllocateInstanceID();
// Test hook: the next run-time ID is counter - 2.
void SetInstanceIDCounterForTests(int counter);
// Moves the counter to -10000 when it is -9999 or above; returns -10000.
int ReserveInstanceIDRange();

// Fires the kind-2 events, erases the ID, prepares the object for deletion, zeroes its ID and detaches
// the managed wrapper. Caller holds the lock.
void RemoveFromInstanceIDMap(Object* object);
// Null is ignored. A persistent object is first forgotten by its file (outside the lock).
void DeleteObject(Object* object);
void DeleteObjectNoLock(Object* object);
void DeleteObjectKeepFileRecord(Object* object);
void DeleteObjectByInstanceID(int instanceID);
// For objects that never entered the registry.
void DestroyUnregisteredObject(Object* object);

// The object registered under the ID, without loading; null when absent. Main thread, or under the lock.
Object* FindObjectInInstanceIDMap(int instanceID);
// The same look-up from any thread: takes the object-creation lock around it.
Object* FindObjectInInstanceIDMapThreadSafe(int instanceID);
// Whether the ID still names this object: false once a callback destroyed it, even if the ID was reused.
inline bool StillExists(int instanceID, const Object* object)
{
    return FindObjectInInstanceIDMap(instanceID) == object;
}
// 0 gives null; the registered object, else the persistent manager's load (null for negative IDs).
Object* ResolveNullable(int instanceID);
Object* ResolveInstanceID(int instanceID, bool threadSafe);
Object* InstanceIDToObjectThreadSafe(int instanceID, bool threadSafe);
bool IsObjectAvailable(int instanceID);

// Class queries over every registered object: even IDs in ascending order, then odd ones (which only tests
// register), or all sorted by ascending instance ID.
void FindObjectsOfClass(int classID, ObjectPtrArray& objects, bool sortByInstanceID);
void FindObjectIDsOfClass(int classID, InstanceIDArray& instanceIDs, bool sort);
// Both at once, in the same order.
void FindObjectsAndIDsOfClass(int classID, ObjectPtrArray& objects, InstanceIDArray& instanceIDs);
bool HasObjectOfClass(int classID);
// Sets to 0 every entry whose object is in memory.
void DropLoadedInstanceIDs(int* instanceIDs, int count);

void SetImmediateDestroyForbidden(bool forbidden);
bool IsImmediateDestroyForbidden();
