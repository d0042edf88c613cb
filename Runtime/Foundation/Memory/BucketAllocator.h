#pragma once

#include "Runtime/Foundation/Memory/Allocator.h"
// The tagged compare-exchange header uses __int128, which -Wpedantic rejects.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include "Runtime/Foundation/Threads/AtomicStack.h"
#pragma GCC diagnostic pop
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>

// Lock-free small-block allocator: one size class (bucket) per granularity step, carved out of 16 KB pages
// of large reserve blocks. A block's size class is read from the header word of its page.
class BucketAllocator : public Allocator
{
public:
    static constexpr size_t kPageSize = 16384;
    static constexpr size_t kPageHeaderSize = 16;
    static constexpr int kMaxBucketCount = 16;
    static constexpr int kMaxReserveBlocks = 255; // the page cursor keeps the block index in 8 bits

    BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t reserveBlockSize,
                    int maxReserveBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) override;
    size_t GetPtrSize(const void* block) override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookkeepingSize() const override { return 0; }

    size_t GetMaxBlockSize() const { return m_MaxBlockSize; }
    // Index of the bucket that serves a request of this size.
    int GetBucketIndex(size_t size) const { return size ? static_cast<int>((size - 1) >> m_GranularityShift) : 0; }

private:
    // A bucket's free blocks: a tagged lock-free stack. Its pop reads the next link of a block that another
    // thread may have popped meanwhile and be writing to; the tag then makes the compare-exchange fail. That
    // read is a race by design, so it is kept out of the thread sanitizer's view.
    class FreeList
    {
    public:
        void Push(AtomicNode* node) { PushChain(node, node); }
        void PushChain(AtomicNode* first, AtomicNode* last);
        AtomicNode* Pop();

    private:
        TaggedPointer m_Head{nullptr, 0};
    };

    // The free list and the used count change at every allocation from any thread: each gets its own cache
    // line so that the two do not slow each other down.
    struct alignas(64) Bucket
    {
        alignas(64) FreeList freeList;
        alignas(64) std::atomic<uint32_t> usedCount{0};
        alignas(64) std::atomic<uint32_t> growthCount{0};
        std::atomic<uint32_t> peakUsedCount{0};
        std::atomic<uint32_t> canGrow{1};
        size_t blockSize = 0;
        size_t stride = 0;
        Mutex lock;
    };

    struct ReserveBlock
    {
        char* start;
        char* end;
        char* firstPage;
    };

    bool Grow(Bucket& bucket);
    bool AddReserveBlock();
    void CarvePage(Bucket& bucket, char* page);
    void RaisePeak(Bucket& bucket, uint32_t used);
    Bucket& BucketOfBlock(const void* block) const;

    size_t m_Granularity;
    int m_GranularityShift;
    size_t m_MaxBlockSize;
    size_t m_ReserveBlockSize;
    ReserveBlock* m_ReserveBlocks = nullptr;
    std::atomic<uint32_t> m_ReserveBlockCount{0};
    std::atomic<uint32_t> m_PageCursor{0};
    int m_MaxReserveBlocks;
    int m_BucketCount;
    Bucket* m_Buckets[kMaxBucketCount] = {};
    Mutex m_Lock;
};
