#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Terrain/SpeedTreeLocalWind.h"

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SpeedTreeWindAsset)

void SpeedTreeWindAsset::RegisterClass()
{
    RegisterDerivedClass<SpeedTreeWindAsset, NamedObject>("SpeedTreeWindAsset", false);
}

SpeedTreeWindAsset::~SpeedTreeWindAsset()
{
    if (SpeedTreeLocalWindManager* manager = SpeedTreeLocalWindManager::Get())
        manager->UnregisterSharedWind(m_Wind);
}

void SpeedTreeWindAsset::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (SpeedTreeLocalWindManager* manager = SpeedTreeLocalWindManager::Get())
        manager->RegisterSharedWind(m_Wind);
}

void SpeedTreeWindAsset::PrepareForDeletion()
{
    if (SpeedTreeLocalWindManager* manager = SpeedTreeLocalWindManager::Get())
        manager->UnregisterSharedWind(m_Wind);
    NamedObject::PrepareForDeletion();
}
