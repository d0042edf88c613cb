#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// Bump allocation from a list of heap blocks of one memory label: many small objects that are released together
// cost no allocation of their own. A request takes memory from the last block or appends a block of
// max(request, block size). Main thread only; nothing is destroyed, only memory handed back.
class BlockAllocator
{
public:
    BlockAllocator(int label, size_t blockSize);
    ~BlockAllocator() { Release(); }
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    // Aligned to 16; null only when the heap refuses a block.
    void* Allocate(size_t size);
    // Frees every block but the first, which is reused from its start.
    void Reset();
    void Release();

    size_t GetBlockCount() const { return m_Blocks.size(); }
    size_t GetBlockSize() const { return m_BlockSize; }

private:
    struct Block
    {
        uint8_t* memory;
        size_t size;
    };

    int m_Label;
    size_t m_BlockSize;
    size_t m_Used = 0;
    dynamic_array<Block> m_Blocks;
};
