#include "Runtime/Objects/EventManager.h"

#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/Object.h"

// Event entries come from one block pool, so adding and removing events never reaches the general heap.

namespace {
constexpr uint32_t kEventBubbleSize = 4096;
constexpr uint32_t kEventBlockAlignment = 16;

BlockPool* gEventEntryPool = nullptr;
} // namespace

void EventManager::StaticInitialize()
{
    if (!gEventEntryPool)
        gEventEntryPool =
            NewWithLabel<BlockPool>(kMemManager, false, "EventManager", static_cast<uint32_t>(sizeof(ObjectEventEntry)),
                                    kEventBubbleSize, kMemPoolAlloc, kEventBlockAlignment);
}

void EventManager::StaticCleanup()
{
    if (!gEventEntryPool)
        return;
    DeleteWithLabel(gEventEntryPool, kMemManager);
    gEventEntryPool = nullptr;
}

ObjectEventEntry* EventManager::AllocateEntry()
{
    StaticInitialize();
    if (!gEventEntryPool)
        return nullptr;
    return static_cast<ObjectEventEntry*>(gEventEntryPool->Allocate());
}

void EventManager::FreeEntry(ObjectEventEntry* entry)
{
    if (entry && gEventEntryPool)
        gEventEntryPool->Free(entry);
}
