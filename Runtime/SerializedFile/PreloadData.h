#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <vector>

// What must be loaded before a file's objects are used (class ID 150, always path ID 1 of its file): the
// objects in load order and the names of the asset bundles they need.
class PreloadData : public NamedObject
{
public:
    static constexpr int kClassID = 150;
    static constexpr int64_t kPathID = 1;

    PreloadData(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Assets, "m_Assets");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }

    // The instance IDs of the listed objects; nothing is loaded.
    void GetAssets(InstanceIDArray& instanceIDs) const;

    static void RegisterClass();

    dynamic_array<PPtr<Object>> m_Assets;
    std::vector<RefCountedString, stl_allocator<RefCountedString, kMemBaseObject>> m_Dependencies;
};

// Records the class callbacks of the classes this area defines; call before RegisterAllClasses.
void RegisterSerializedFileClassCallbacks();
