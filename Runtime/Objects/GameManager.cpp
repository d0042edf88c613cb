#include "Runtime/Objects/GameManager.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"

void GameManager::ClearManagerContextSlots()
{
    ManagerContext::Get().ClearSlotsHolding(this);
}

void GameManager::RegisterClass()
{
    RegisterDerivedClass<GameManager, Object>("GameManager", true);
}

const char* GlobalGameManager::GetName() const
{
    return GetClassName(*this);
}

void GlobalGameManager::RegisterClass()
{
    RegisterDerivedClass<GlobalGameManager, GameManager>("GlobalGameManager", true);
}

const char* LevelGameManager::GetName() const
{
    return GetClassName(*this);
}

void LevelGameManager::RegisterClass()
{
    RegisterDerivedClass<LevelGameManager, GameManager>("LevelGameManager", true);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(GlobalGameManager)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(LevelGameManager)
