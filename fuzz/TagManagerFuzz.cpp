// Reads a tag manager's stored form from arbitrary bytes, in the file's own byte order and in the other one,
// then exercises every lookup on what was read.
#include "FuzzSupport.h"
#include "Runtime/Objects/TagManager.h"

#include <cstddef>
#include <cstdint>

namespace {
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
    StartObjectModelOnce();
    ReadObjectInBothByteOrders<TagManager>(TagManager::kClassID, data, size, Exercise);
    return 0;
}
