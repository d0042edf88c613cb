// Reads a tag manager's stored form from arbitrary bytes, in the file's own byte order and in the other one,
// then exercises every lookup on what was read.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialize/TransferUtility.h"

#include <cstddef>
#include <cstdint>

namespace {
TagManager* MakeTagManager()
{
    static bool initialized = false;
    if (!initialized) {
        RecordMainThread();
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterAllClasses();
        initialized = true;
    }
    return static_cast<TagManager*>(
        ProduceObject(TagManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

void Exercise(const TagManager& manager)
{
    for (uint32_t layer = 0; layer <= TagManager::kLayerCount; ++layer)
        manager.NameToLayer(manager.LayerToName(layer));
    for (int index = -1; index <= static_cast<int>(manager.GetSortingLayerCount()); ++index) {
        const uint32_t uniqueID = manager.GetSortingLayerUniqueID(index);
        manager.GetSortingLayerIndexFromName(manager.GetSortingLayerNameFromUniqueID(uniqueID));
    }
    manager.StringToTag(manager.TagToString(TagManager::kFirstGameTag));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TagManager* manager = MakeTagManager();
    if (!manager)
        return 0;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    ReadObjectFromBuffer(*manager, buffer);
    Exercise(*manager);
    ReadSwappedObjectFromBuffer(*manager, buffer);
    Exercise(*manager);
    DeleteObject(manager);
    return 0;
}
