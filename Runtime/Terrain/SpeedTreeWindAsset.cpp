#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

namespace {
SpeedTreeSharedWindHooks g_SharedWindHooks;
} // namespace

void SetSpeedTreeSharedWindHooks(const SpeedTreeSharedWindHooks& hooks)
{
    g_SharedWindHooks = hooks;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SpeedTreeWindAsset)

void SpeedTreeWindAsset::RegisterClass()
{
    RegisterDerivedClass<SpeedTreeWindAsset, NamedObject>("SpeedTreeWindAsset", false);
}

void SpeedTreeWindAsset::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (g_SharedWindHooks.registerSharedWind)
        g_SharedWindHooks.registerSharedWind(m_Wind);
}

void SpeedTreeWindAsset::PrepareForDeletion()
{
    if (g_SharedWindHooks.unregisterSharedWind)
        g_SharedWindHooks.unregisterSharedWind(m_Wind);
    NamedObject::PrepareForDeletion();
}
