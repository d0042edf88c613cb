#include "Tools/DataWriter/ObjectModelScope.h"

#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/SerializedFile/PreloadData.h"

ObjectModelScope::ObjectModelScope()
{
    CommonStringTable::Create();
    InitializeObjectRegistry();
    EventManager::StaticInitialize();
    ManagerContext::Get().ClearAtStart();
    RegisterAllClassCallbacks();
    RegisterPlayerClassCallbacks();
    RegisterSerializedFileClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterMonoClassCallbacks();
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
