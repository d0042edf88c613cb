#include "Runtime/Objects/ObjectPersistence.h"

#include "Runtime/Objects/ObjectRegistry.h"

namespace {
ObjectPersistence* g_ObjectPersistence = nullptr;
}

void SetObjectPersistence(ObjectPersistence* persistence)
{
    g_ObjectPersistence = persistence;
}

ObjectPersistence* GetObjectPersistence()
{
    return g_ObjectPersistence;
}

Object* LoadObjectByInstanceID(int instanceID)
{
    if (instanceID <= 0 || !g_ObjectPersistence)
        return nullptr;
    return g_ObjectPersistence->LoadObjectByInstanceID(instanceID);
}

Object* LoadObjectByInstanceIDThreadSafe(int instanceID)
{
    if (g_ObjectPersistence)
        return g_ObjectPersistence->LoadObjectByInstanceIDThreadSafe(instanceID);
    return FindObjectInInstanceIDMapThreadSafe(instanceID);
}

Object* FindThreadLoadedObject(int instanceID)
{
    return g_ObjectPersistence ? g_ObjectPersistence->FindThreadLoadedObject(instanceID) : nullptr;
}

bool IsInstanceIDLoadable(int instanceID)
{
    return g_ObjectPersistence && g_ObjectPersistence->IsInstanceIDLoadable(instanceID);
}

bool HasObjectForInstanceID(int instanceID)
{
    return g_ObjectPersistence && g_ObjectPersistence->HasObjectForInstanceID(instanceID);
}

void MakeObjectUnpersistent(int instanceID, int mode)
{
    if (g_ObjectPersistence)
        g_ObjectPersistence->MakeObjectUnpersistent(instanceID, mode);
}

void ReserveInstanceIDRanges()
{
    if (g_ObjectPersistence)
        g_ObjectPersistence->ReserveInstanceIDRanges();
    else
        ReserveInstanceIDRange();
}

int GetInstanceIDForFileObject(const EngineString& path, int64_t localID)
{
    return g_ObjectPersistence ? g_ObjectPersistence->GetInstanceIDForFileObject(path, localID) : 0;
}

void LoadObjectsByInstanceIDs(const int* instanceIDs, int count, ProgressTracker* tracker)
{
    if (g_ObjectPersistence && instanceIDs && count > 0)
        g_ObjectPersistence->LoadObjectsByInstanceIDs(instanceIDs, count, tracker);
}

int LoadFileCompletely(const EngineString& path)
{
    return g_ObjectPersistence ? g_ObjectPersistence->LoadFileCompletely(path) : 1;
}
