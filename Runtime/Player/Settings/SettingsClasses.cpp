#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"

void RuntimeInitializeOnLoadManager::RegisterClass()
{
    RegisterDerivedClass<RuntimeInitializeOnLoadManager, GlobalGameManager>("RuntimeInitializeOnLoadManager", false);
}

void GraphicsSettings::RegisterClass()
{
    RegisterDerivedClass<GraphicsSettings, GlobalGameManager>("GraphicsSettings", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(RuntimeInitializeOnLoadManager)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(GraphicsSettings)
