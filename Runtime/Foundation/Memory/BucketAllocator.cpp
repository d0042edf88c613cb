#include "Runtime/Foundation/Memory/BucketAllocator.h"

#include "Runtime/Foundation/Memory/LowLevelAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kCursorIndexMask = 0xFF;

char* PageOf(const void* block)
{
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) & ~(BucketAllocator::kPageSize - 1));
}
#if defined(ORBEL_THREAD_SANITIZER)
__attribute__((no_sanitize("thread"), noinline))
#endif
AtomicNode*
ReadNextOfPossiblyTakenNode(const AtomicNode* node)
{
    return __atomic_load_n(&node->next, __ATOMIC_RELAXED);
}
} // namespace

void BucketAllocator::FreeList::PushChain(AtomicNode* first, AtomicNode* last)
{
    for (;;) {
        TaggedPointer head = AtomicLoadTagged(&m_Head);
        StoreNext(last, static_cast<AtomicNode*>(head.pointer));
        if (AtomicCompareExchangeTagged(&m_Head, head, TaggedPointer{first, head.tag + 1}))
            return;
    }
}

AtomicNode* BucketAllocator::FreeList::Pop()
{
    for (;;) {
        TaggedPointer head = AtomicLoadTagged(&m_Head);
        AtomicNode* node = static_cast<AtomicNode*>(head.pointer);
        if (!node)
            return nullptr;
        TaggedPointer next{ReadNextOfPossiblyTakenNode(node), head.tag + 1};
        if (AtomicCompareExchangeTagged(&m_Head, head, next))
            return node;
    }
}

BucketAllocator::BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t reserveBlockSize,
                                 int maxReserveBlocks)
    : Allocator(name), m_Granularity(granularity), m_GranularityShift(__builtin_ctzll(granularity)),
      m_MaxBlockSize(granularity * static_cast<size_t>(std::min(bucketCount, kMaxBucketCount))),
      m_ReserveBlockSize(reserveBlockSize), m_MaxReserveBlocks(std::min(maxReserveBlocks, kMaxReserveBlocks)),
      m_BucketCount(std::min(bucketCount, kMaxBucketCount))
{
    for (int i = 0; i < m_BucketCount; ++i) {
        void* memory = AllocateWithLabel(sizeof(Bucket), kMemDefault, alignof(Bucket), "", __LINE__);
        m_Buckets[i] = new (memory) Bucket;
        m_Buckets[i]->blockSize = m_Granularity * static_cast<size_t>(i + 1);
        m_Buckets[i]->stride = AlignSize(m_Buckets[i]->blockSize, 16);
    }
    m_ReserveBlocks = static_cast<ReserveBlock*>(AllocateWithLabel(
        sizeof(ReserveBlock) * static_cast<size_t>(std::max(m_MaxReserveBlocks, 1)), kMemDefault, 16, "", __LINE__));
    if (!AddReserveBlock()) {
        for (int i = 0; i < m_BucketCount; ++i)
            m_Buckets[i]->canGrow.store(0);
    }
}

BucketAllocator::~BucketAllocator()
{
    for (int i = 0; i < m_BucketCount; ++i) {
        m_Buckets[i]->~Bucket();
        FreeWithLabel(m_Buckets[i], kMemDefault);
        m_Buckets[i] = nullptr;
    }
    uint32_t count = m_ReserveBlockCount.load();
    for (uint32_t i = 0; i < count; ++i)
        LowLevelFree(m_ReserveBlocks[i].start, m_ReserveBlockSize);
    FreeWithLabel(m_ReserveBlocks, kMemDefault);
}

void BucketAllocator::RaisePeak(Bucket& bucket, uint32_t used)
{
    uint32_t peak = bucket.peakUsedCount.load(std::memory_order_relaxed);
    while (used > peak && !bucket.peakUsedCount.compare_exchange_weak(peak, used, std::memory_order_relaxed)) {
    }
}

void* BucketAllocator::Allocate(size_t size, size_t alignment)
{
    if (size > m_MaxBlockSize || alignment > 16)
        return nullptr;
    Bucket& bucket = *m_Buckets[GetBucketIndex(size)];
    for (;;) {
        if (AtomicNode* node = bucket.freeList.Pop()) {
            uint32_t used = bucket.usedCount.fetch_add(1, std::memory_order_relaxed) + 1;
            RaisePeak(bucket, used);
            return node;
        }
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        uint32_t growth = bucket.growthCount.load(std::memory_order_acquire);
        MutexLock lock(bucket.lock);
        // Another thread may have carved a page for this shortage meanwhile.
        if (growth == bucket.growthCount.load(std::memory_order_acquire) && !Grow(bucket))
            return nullptr;
    }
}

bool BucketAllocator::Grow(Bucket& bucket)
{
    uint32_t before = m_PageCursor.fetch_add(static_cast<uint32_t>(kPageSize), std::memory_order_acq_rel);
    uint32_t index = before & kCursorIndexMask;
    uint32_t offset = before & ~kCursorIndexMask;
    if (before + kPageSize < m_ReserveBlockSize) {
        CarvePage(bucket, m_ReserveBlocks[index].firstPage + offset);
        return true;
    }
    MutexLock lock(m_Lock);
    if ((m_PageCursor.load(std::memory_order_acquire) & kCursorIndexMask) == index && !AddReserveBlock()) {
        uint32_t expected = 1;
        bucket.canGrow.compare_exchange_strong(expected, 0);
        return false;
    }
    return true;
}

bool BucketAllocator::AddReserveBlock()
{
    uint32_t count = m_ReserveBlockCount.load(std::memory_order_acquire);
    if (static_cast<int>(count) >= m_MaxReserveBlocks || !m_ReserveBlocks)
        return false;
    char* start = static_cast<char*>(LowLevelAllocate(m_ReserveBlockSize));
    if (!start)
        return false;
    ReserveBlock& record = m_ReserveBlocks[count];
    record.start = start;
    record.end = start + m_ReserveBlockSize;
    record.firstPage = reinterpret_cast<char*>(AlignSize(reinterpret_cast<uintptr_t>(start), kPageSize));
    // The first page used is the one at offset kPageSize: the one at 0 may start before the block.
    m_PageCursor.store(count | static_cast<uint32_t>(kPageSize), std::memory_order_release);
    m_ReserveBlockCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void BucketAllocator::CarvePage(Bucket& bucket, char* page)
{
    bucket.growthCount.fetch_add(1, std::memory_order_acq_rel);
    *reinterpret_cast<uint32_t*>(page) = static_cast<uint32_t>(bucket.blockSize);
    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    for (char* block = page + kPageHeaderSize; block <= page + kPageSize - bucket.stride; block += bucket.stride) {
        AtomicNode* node = reinterpret_cast<AtomicNode*>(block);
        if (last)
            StoreNext(last, node);
        else
            first = node;
        last = node;
    }
    if (first)
        bucket.freeList.PushChain(first, last);
}

BucketAllocator::Bucket& BucketAllocator::BucketOfBlock(const void* block) const
{
    uint32_t blockSize = *reinterpret_cast<const uint32_t*>(PageOf(block));
    return *m_Buckets[GetBucketIndex(blockSize)];
}

void BucketAllocator::Deallocate(void* block)
{
    Bucket& bucket = BucketOfBlock(block);
    bucket.freeList.Push(static_cast<AtomicNode*>(block));
    bucket.usedCount.fetch_sub(1, std::memory_order_relaxed);
}

bool BucketAllocator::TryDeallocate(void* block)
{
    if (!Contains(block))
        return false;
    Deallocate(block);
    return true;
}

bool BucketAllocator::Contains(const void* block)
{
    const char* address = static_cast<const char*>(block);
    uint32_t count = m_ReserveBlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        if (address >= m_ReserveBlocks[i].start && address < m_ReserveBlocks[i].end)
            return true;
    }
    return false;
}

size_t BucketAllocator::GetPtrSize(const void* block)
{
    if (!Contains(block))
        return 0;
    return *reinterpret_cast<const uint32_t*>(PageOf(block));
}

void* BucketAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (!block)
        return Allocate(size, alignment);
    if (size == 0) {
        Deallocate(block);
        return nullptr;
    }
    size_t oldSize = GetPtrSize(block);
    if (oldSize >= size)
        return block;
    void* fresh = Allocate(size, alignment);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, oldSize);
    Deallocate(block);
    return fresh;
}

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += m_Buckets[i]->usedCount.load(std::memory_order_relaxed) * m_Buckets[i]->blockSize;
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const
{
    return m_ReserveBlockCount.load(std::memory_order_relaxed) * m_ReserveBlockSize;
}

size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += m_Buckets[i]->peakUsedCount.load(std::memory_order_relaxed) * m_Buckets[i]->blockSize;
    return total;
}
