// Reads a resource manager's stored form from arbitrary bytes, in the file's own byte order and in the other
// one, then runs every lookup on what was read.
#include "FuzzSupport.h"
#include "Runtime/Loading/ResourceManager.h"

#include <cstddef>
#include <cstdint>

namespace {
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
    StartObjectModelOnce(RegisterLoadingClassCallbacks);
    ReadObjectInBothByteOrders<ResourceManager>(ResourceManager::kClassID, data, size, Exercise);
    return 0;
}
