#include "Runtime/Objects/EventManager.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/Object.h"

#include <cstddef>

// A small fixed-size block pool: entries are carved from 4096-byte bubbles and recycled through a free
// list, so adding and removing events never reaches the general heap.

namespace {
constexpr size_t kBubbleSize = 4096;
constexpr size_t kBubbleAlignment = 16;

union PoolBlock {
    PoolBlock* nextFree;
    ObjectEventEntry entry;
};

struct Bubble
{
    Bubble* next;
};

constexpr size_t kFirstBlockOffset =
    (sizeof(Bubble) + alignof(PoolBlock) - 1) / alignof(PoolBlock) * alignof(PoolBlock);
constexpr size_t kBlocksPerBubble = (kBubbleSize - kFirstBlockOffset) / sizeof(PoolBlock);
static_assert(kBlocksPerBubble > 0);

struct EventEntryPool
{
    Bubble* bubbles = nullptr;
    PoolBlock* freeList = nullptr;
};

EventEntryPool* gEventEntryPool = nullptr;

bool AddBubble(EventEntryPool& pool)
{
    void* memory = AllocateWithOptions(kBubbleSize, kBubbleAlignment, kMemPoolAlloc, kMemoryOptionsNone, "", __LINE__);
    if (!memory)
        return false;
    Bubble* bubble = static_cast<Bubble*>(memory);
    bubble->next = pool.bubbles;
    pool.bubbles = bubble;
    PoolBlock* blocks = reinterpret_cast<PoolBlock*>(static_cast<char*>(memory) + kFirstBlockOffset);
    for (size_t index = 0; index < kBlocksPerBubble; ++index) {
        blocks[index].nextFree = pool.freeList;
        pool.freeList = &blocks[index];
    }
    return true;
}
} // namespace

void EventManager::StaticInitialize()
{
    if (!gEventEntryPool)
        gEventEntryPool = NewWithLabel<EventEntryPool>(kMemManager);
}

void EventManager::StaticCleanup()
{
    if (!gEventEntryPool)
        return;
    for (Bubble* bubble = gEventEntryPool->bubbles; bubble;) {
        Bubble* next = bubble->next;
        FreeWithLabel(bubble, kMemPoolAlloc);
        bubble = next;
    }
    DeleteWithLabel(gEventEntryPool, kMemManager);
    gEventEntryPool = nullptr;
}

ObjectEventEntry* EventManager::AllocateEntry()
{
    StaticInitialize();
    if (!gEventEntryPool)
        return nullptr;
    EventEntryPool& pool = *gEventEntryPool;
    if (!pool.freeList && !AddBubble(pool))
        return nullptr;
    PoolBlock* block = pool.freeList;
    pool.freeList = block->nextFree;
    return &block->entry;
}

void EventManager::FreeEntry(ObjectEventEntry* entry)
{
    if (!entry || !gEventEntryPool)
        return;
    PoolBlock* block = reinterpret_cast<PoolBlock*>(entry);
    block->nextFree = gEventEntryPool->freeList;
    gEventEntryPool->freeList = block;
}
