#include "Runtime/SerializedFile/PreloadData.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

PreloadData::PreloadData(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Assets(kMemDynamicArray)
{
}

void PreloadData::GetAssets(InstanceIDArray& instanceIDs) const
{
    instanceIDs.clear();
    instanceIDs.reserve(m_Assets.size());
    for (const PPtr<Object>& asset : m_Assets)
        instanceIDs.push_back(asset.GetInstanceID());
}

void PreloadData::RegisterClass()
{
    RegisterDerivedClass<PreloadData, NamedObject>("PreloadData", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(PreloadData)

void RegisterSerializedFileClassCallbacks()
{
    RegisterClassCallbacks(PreloadData::kClassID, &PreloadData::RegisterClass, nullptr, nullptr, nullptr);
}
