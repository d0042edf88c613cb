#include "Runtime/Objects/ObjectPersistence.h"

#include "Runtime/Objects/ObjectRegistry.h"

namespace {
ObjectPersistence* gObjectPersistence = nullptr;
}

void SetObjectPersistence(ObjectPersistence* persistence)
{
    gObjectPersistence = persistence;
}

ObjectPersistence* GetObjectPersistence()
{
    return gObjectPersistence;
}

Object* LoadObjectByInstanceID(int instanceID)
{
    if (instanceID <= 0 || !gObjectPersistence)
        return nullptr;
    return gObjectPersistence->LoadObjectByInstanceID(instanceID);
}

Object* LoadObjectByInstanceIDThreadSafe(int instanceID)
{
    if (gObjectPersistence)
        return gObjectPersistence->LoadObjectByInstanceIDThreadSafe(instanceID);
    LockObjectCreation();
    Object* object = FindObjectInInstanceIDMap(instanceID);
    UnlockObjectCreation();
    return object;
}

Object* FindThreadLoadedObject(int instanceID)
{
    return gObjectPersistence ? gObjectPersistence->FindThreadLoadedObject(instanceID) : nullptr;
}

bool IsInstanceIDLoadable(int instanceID)
{
    return gObjectPersistence && gObjectPersistence->IsInstanceIDLoadable(instanceID);
}

void MakeObjectUnpersistent(int instanceID, int mode)
{
    if (gObjectPersistence)
        gObjectPersistence->MakeObjectUnpersistent(instanceID, mode);
}

void ReserveInstanceIDRanges()
{
    if (gObjectPersistence)
        gObjectPersistence->ReserveInstanceIDRanges();
    else
        ReserveInstanceIDRange();
}

int GetInstanceIDForFileObject(const EngineString& path, int64_t localID)
{
    return gObjectPersistence ? gObjectPersistence->GetInstanceIDForFileObject(path, localID) : 0;
}

void LoadObjectsByInstanceIDs(const int* instanceIDs, int count)
{
    if (gObjectPersistence && instanceIDs && count > 0)
        gObjectPersistence->LoadObjectsByInstanceIDs(instanceIDs, count);
}

int LoadFileCompletely(const EngineString& path)
{
    return gObjectPersistence ? gObjectPersistence->LoadFileCompletely(path) : 1;
}
