#pragma once

#include "Runtime/Foundation/Memory/Allocator.h"

#include <cstdint>

// Per-thread last-in-first-out bump allocator over one block of system memory; requests that do not fit go
// to the overflow label's allocator, and the block grows once to the peak overflow at the next maintenance
// with an empty stack.
class StackAllocator : public Allocator
{
public:
    // Each block is preceded by this header (rounded up to the request's alignment).
    struct BlockHeader
    {
        void* previous;  // the block below it, null for the first
        size_t sizeWord; // size * 2, bit 0 once freed
    };

    StackAllocator(size_t blockSize, int overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) override;
    size_t GetPtrSize(const void* block) override;
    void FrameMaintenance(bool cleanup) override;

    // Replaces the stack block by one of the new size, keeping its contents. Only an empty stack can move:
    // live blocks would keep pointing into the old one, so false then and nothing changes.
    bool SetBlockSize(size_t size);

    size_t GetBlockSize() const { return m_BlockSize; }
    int GetOverflowLabel() const { return m_OverflowLabel; }
    bool IsEmpty() const { return m_LastBlock == nullptr; }
    uint64_t GetOverflowBytes() const { return m_OverflowBytes; }
    uint64_t GetPeakOverflowBytes() const { return m_PeakOverflowBytes; }

private:
    static BlockHeader* HeaderOf(const void* block);
    static size_t SizeOf(const void* block) { return HeaderOf(block)->sizeWord >> 1; }
    static bool IsFreed(const void* block) { return (HeaderOf(block)->sizeWord & 1) != 0; }
    bool InStackBlock(const void* block) const;
    char* Top() const;
    Allocator* OverflowAllocator() const;
    void ReleaseStackBlock(void* block);

    char* m_Block;
    size_t m_BlockSize;
    int m_OverflowLabel;
    void* m_LastBlock = nullptr;
    uint64_t m_OverflowBytes = 0;
    uint64_t m_PeakOverflowBytes = 0;
};
