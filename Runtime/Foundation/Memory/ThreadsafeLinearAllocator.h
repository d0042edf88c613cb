#pragma once

#include "Runtime/Foundation/Memory/Allocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>

// Lock-free bump allocator shared by all threads for memory that lives a few frames: blocks of system
// memory are filled by atomic adds and reused once all their allocations are freed; what does not fit goes
// to TempOverflow.
class ThreadsafeLinearAllocator : public Allocator
{
public:
    // Three pointer-sized words before each user block.
    struct BlockHeader
    {
        size_t size;
        size_t offsetAndIndex; // (user - base) << 9 | overflow bit 8 | block index in bits 0-7
        size_t marker;         // frame slot << 28 | kLiveMarker
    };
    static constexpr size_t kHeaderSize = sizeof(BlockHeader);
    static constexpr uint32_t kLiveMarker = 0xD06F00D;

    ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) override;
    size_t GetPtrSize(const void* block) override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override { return 0; }
    size_t GetBookkeepingSize() const override { return 0; }
    size_t GetNumberOfAllocations() const override { return 0; }
    void FrameMaintenance(bool cleanup) override;

    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(); }
    int GetBlockCount() const { return m_BlockCount.load(); }

private:
    struct BlockRecord
    {
        char* memory;
        std::atomic<size_t> used;
        std::atomic<uint32_t> liveCount;
    };

    static BlockHeader* HeaderOf(const void* block);
    bool FindFreeBlock(int current);
    void* AllocateOverflow(size_t total, size_t size, size_t alignment);
    void* PlaceBlock(char* base, size_t size, size_t alignment, size_t tag);
    void ReviveBlock(int index);

    BlockRecord* m_Blocks;
    std::atomic<int> m_CurrentBlock{-1};
    std::atomic<int> m_BlockCount{0};
    std::atomic<int> m_OverflowCount{0};
    size_t m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Lock;
    std::atomic<uint32_t> m_FrameSlot{0};
};
