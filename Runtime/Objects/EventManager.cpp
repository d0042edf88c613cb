#include "Runtime/Objects/EventManager.h"

#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/Object.h"

// Event entries come from one block pool, so adding and removing events never reaches the general heap.

namespace {
constexpr uint32_t kEventBubbleSize = 4096;
constexpr uint32_t kEventBlockAlignment = 16;

BlockPool* g_EventEntryPool = nullptr;
} // namespace

void EventManager::StaticInitialize()
{
    if (!g_EventEntryPool)
        g_EventEntryPool =
            NewWithLabel<BlockPool>(kMemManager, false, "EventManager", static_cast<uint32_t>(sizeof(ObjectEventEntry)),
                                    kEventBubbleSize, kMemPoolAlloc, kEventBlockAlignment);
}

void EventManager::StaticCleanup()
{
    if (!g_EventEntryPool)
        return;
    DeleteWithLabel(g_EventEntryPool, kMemManager);
    g_EventEntryPool = nullptr;
}

ObjectEventEntry* EventManager::AllocateEntry()
{
    StaticInitialize();
    if (!g_EventEntryPool)
        return nullptr;
    return static_cast<ObjectEventEntry*>(g_EventEntryPool->Allocate());
}

void EventManager::FreeEntry(ObjectEventEntry* entry)
{
    if (entry && g_EventEntryPool)
        g_EventEntryPool->Free(entry);
}
