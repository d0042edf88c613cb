#include "Tools/DataWriter/ObjectModelScope.h"

#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"

ObjectModelScope::ObjectModelScope()
{
    CommonStringTable::Create();
    InitializeObjectRegistry();
    EventManager::StaticInitialize();
    ManagerContext::Get().ClearAtStart();
    RegisterAllClassCallbacks();
    RegisterAllClasses();
    ManagerContext::InitializeClassIDsEntry();
}

ObjectModelScope::~ObjectModelScope()
{
    ManagerContext::Get().ClearAtStart();
    CleanupAllClasses();
    EventManager::StaticCleanup();
    CleanupObjectRegistry();
    CommonStringTable::Destroy();
}
