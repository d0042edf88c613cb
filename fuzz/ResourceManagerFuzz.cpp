// Reads a resource manager's stored form from arbitrary bytes, in the file's own byte order and in the other
// one, then runs every lookup on what was read.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialize/TransferUtility.h"

#include <cstddef>
#include <cstdint>

namespace {
ResourceManager* MakeResourceManager()
{
    static bool initialized = false;
    if (!initialized) {
        RecordMainThread();
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterLoadingClassCallbacks();
        RegisterAllClasses();
        initialized = true;
    }
    return static_cast<ResourceManager*>(
        ProduceObject(ResourceManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

void Exercise(const ResourceManager& manager)
{
    dynamic_array<int> ids(kMemTempAlloc);
    for (auto entry = manager.GetAll().first; entry != manager.GetAll().second; ++entry) {
        manager.GetPathRange(entry->first);
        ids.clear();
        manager.GetDependencies(entry->second.GetInstanceID(), ids);
        manager.PreloadDependencies(entry->second.GetInstanceID());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResourceManager* manager = MakeResourceManager();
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
