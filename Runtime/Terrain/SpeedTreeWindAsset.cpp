#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SpeedTreeWindAsset)

void SpeedTreeWindAsset::RegisterClass()
{
    RegisterDerivedClass<SpeedTreeWindAsset, NamedObject>("SpeedTreeWindAsset", false);
}
