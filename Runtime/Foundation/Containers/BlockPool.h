#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Fixed-size blocks carved from large bubbles, handed out and taken back in constant time. Memory goes back
// to the system only when the bubbles are released. Free blocks of all bubbles share one list, newest freed
// first, linked through their first bytes; a block in use is never touched. Not locked: one thread at a time.
class BlockPool
{
public:
    // The flag and the name are for diagnostics and not kept. The block size is raised to hold the free-list
    // link; the bubble size is rounded up to a multiple of 4096 that holds at least one block.
    BlockPool(bool flag, const char* name, uint32_t blockSize, uint32_t bubbleSize, int label = kMemPoolAlloc,
              uint32_t alignment = 16);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // The free list's head inline; a new bubble through the out-of-line path.
    void* Allocate()
    {
        void* block = m_FreeListHead;
        if (!block)
            return AllocateSized(m_BlockSize);
        std::memcpy(&m_FreeListHead, block, sizeof(block));
        return block;
    }
    // Null, with a report, for a request larger than the block size or when no bubble can be added.
    void* AllocateSized(size_t requestedSize);
    // Null is ignored. The block must come from this pool.
    void Free(void* block)
    {
        if (!block)
            return;
        // Links are copied bytewise: a block of an odd size is not aligned for a pointer.
        std::memcpy(block, &m_FreeListHead, sizeof(block));
        m_FreeListHead = block;
    }
    // Frees `first` to `last`, already linked through their first bytes as the free list links blocks.
    void FreeChain(void* first, void* last)
    {
        std::memcpy(last, &m_FreeListHead, sizeof(last));
        m_FreeListHead = first;
    }
    // Frees every bubble; every block handed out becomes invalid.
    void ReleaseBubbles();

    // When false the pool adds no further bubble.
    void SetGrowthAllowed(bool allowed) { m_GrowthAllowed = allowed; }

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetBubbleSize() const { return m_BubbleSize; }
    uint32_t GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

private:
    void AllocateBubble();

    uint32_t m_BlockSize;
    uint32_t m_BubbleSize;
    uint32_t m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_FreeListHead = nullptr;
    bool m_GrowthAllowed = true;
    uint32_t m_Alignment;
    int m_Label;
};

// Pools handed over for release at shutdown. RegisterBlockPool gives the list ownership of a pool allocated
// with the label "PoolAlloc"; it returns false (and the caller keeps the pool) while no list exists.
bool RegisterBlockPool(BlockPool* pool);
const dynamic_array<BlockPool*>* GetRegisteredBlockPools();
// Start-up create and destroy callbacks (no object); destroying releases and frees every registered pool.
void CreateBlockPoolList(void* unused = nullptr);
void DestroyBlockPoolList(void* unused = nullptr);
