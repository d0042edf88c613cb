#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

class Object;
struct ProgressTracker;

using InstanceIDArray = dynamic_array<int>;

// What the object model needs from the manager of stored files (the asset file manager implements it and
// installs itself). Until one is installed nothing is loadable: loads give null, IDs of files give 0.
class ObjectPersistence
{
public:
    virtual ~ObjectPersistence() = default;

    // 0 and negative IDs give null; positive ones are integrated or read from their file.
    virtual Object* LoadObjectByInstanceID(int instanceID) = 0;
    // Any thread: the instance-ID map, then the loading thread's finished objects, then the file.
    virtual Object* LoadObjectByInstanceIDThreadSafe(int instanceID) = 0;
    // The loading thread's finished, not yet integrated object of that ID, else null.
    virtual Object* FindThreadLoadedObject(int instanceID) = 0;
    virtual bool IsInstanceIDLoadable(int instanceID) = 0;
    // An open file holds a creatable object of that ID; nothing is opened or loaded. Stand-ins answer as loadable.
    virtual bool HasObjectForInstanceID(int instanceID) { return IsInstanceIDLoadable(instanceID); }
    // Mode 0: only the in-memory object goes away; mode 1: the object is destroyed and leaves its file.
    virtual void MakeObjectUnpersistent(int instanceID, int mode) = 0;
    // Raises the next file instance ID to at least 10000 and calls ReserveInstanceIDRange.
    virtual void ReserveInstanceIDRanges() = 0;
    virtual int GetInstanceIDForFileObject(const EngineString& path, int64_t localID) = 0;
    // The tracker (may be null) is stepped once per entry.
    virtual void LoadObjectsByInstanceIDs(const int* instanceIDs, int count, ProgressTracker* tracker) = 0;
    // 0 on success.
    virtual int LoadFileCompletely(const EngineString& path) = 0;
    // The instance IDs of a PreloadData object's preload list.
    virtual void GetPreloadInstanceIDs(Object& preloadData, InstanceIDArray& instanceIDs) = 0;
};

enum MakeUnpersistentMode : int
{
    kKeepFileRecord = 0,
    kDestroyFromFile = 1,
};

void SetObjectPersistence(ObjectPersistence* persistence);
ObjectPersistence* GetObjectPersistence();

// The entry points the object model calls; each forwards to the installed implementation.
Object* LoadObjectByInstanceID(int instanceID);
Object* LoadObjectByInstanceIDThreadSafe(int instanceID);
Object* FindThreadLoadedObject(int instanceID);
bool IsInstanceIDLoadable(int instanceID);
bool HasObjectForInstanceID(int instanceID);
void MakeObjectUnpersistent(int instanceID, int mode);
void ReserveInstanceIDRanges();
int GetInstanceIDForFileObject(const EngineString& path, int64_t localID);
void LoadObjectsByInstanceIDs(const int* instanceIDs, int count, ProgressTracker* tracker = nullptr);
int LoadFileCompletely(const EngineString& path);
