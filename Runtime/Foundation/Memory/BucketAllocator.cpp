#include "Runtime/Foundation/Memory/BucketAllocator.h"

#include "Runtime/Foundation/Logging/Assert.h"
#include "Runtime/Foundation/Memory/LowLevelAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <new>

thread_local constinit BucketThreadCaches t_BucketThreadCaches __attribute__((tls_model("initial-exec"))){};

namespace {
constexpr uint32_t kCursorIndexMask = 0xFF;

char* PageOf(const void* block)
{
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) & ~(BucketAllocator::kPageSize - 1));
}
// A batch's first block: its first word links the batch's blocks, its second the next batch.
AtomicNode** NextBatchLink(AtomicNode* batch)
{
    return reinterpret_cast<AtomicNode**>(batch) + 1;
}

#if defined(ORBEL_THREAD_SANITIZER)
__attribute__((no_sanitize("thread"), noinline))
#endif
AtomicNode*
ReadNextBatchOfPossiblyTakenBatch(AtomicNode* batch)
{
    return __atomic_load_n(NextBatchLink(batch), __ATOMIC_RELAXED);
}

AtomicNode* NodeAt(AtomicNode* first, uint32_t index)
{
    AtomicNode* node = first;
    for (uint32_t i = 0; i < index; ++i)
        node = LoadNext(node);
    return node;
}

uint32_t ChainLength(const AtomicNode* first)
{
    uint32_t count = 0;
    for (const AtomicNode* node = first; node; node = LoadNext(node))
        ++count;
    return count;
}

// Which live allocator owns each cache slot. Kept in never-destroyed storage: threads may end (and hand their
// caches back) after static destructors have run.
struct CacheRegistry
{
    struct Owner
    {
        BucketAllocator* allocator;
        uint64_t id;
    };
    Mutex lock;
    Owner owners[BucketAllocator::kCachedAllocatorSlots] = {};
    uint64_t nextId = 1;
};

CacheRegistry& Registry()
{
    alignas(CacheRegistry) static unsigned char storage[sizeof(CacheRegistry)];
    static CacheRegistry* registry = new (storage) CacheRegistry;
    return *registry;
}

// Hands the thread's caches back when the thread ends, including threads that never run the engine's clean-up.
struct ThreadCacheRelease
{
    bool armed = false;
    ~ThreadCacheRelease()
    {
        if (!armed)
            return;
        BucketAllocator::ReleaseCurrentThreadCaches();
        t_BucketThreadCaches.retired = true;
    }
};
thread_local ThreadCacheRelease t_CacheRelease;
} // namespace

void BucketAllocator::BatchList::PushChain(AtomicNode* firstBatch, AtomicNode* lastBatch)
{
    for (;;) {
        TaggedPointer head = AtomicLoadTagged(&m_Head);
        __atomic_store_n(NextBatchLink(lastBatch), static_cast<AtomicNode*>(head.pointer), __ATOMIC_RELAXED);
        if (AtomicCompareExchangeTagged(&m_Head, head, TaggedPointer{firstBatch, head.tag + 1}))
            return;
    }
}

AtomicNode* BucketAllocator::BatchList::Pop()
{
    for (;;) {
        TaggedPointer head = AtomicLoadTagged(&m_Head);
        AtomicNode* batch = static_cast<AtomicNode*>(head.pointer);
        if (!batch)
            return nullptr;
        TaggedPointer next{ReadNextBatchOfPossiblyTakenBatch(batch), head.tag + 1};
        if (AtomicCompareExchangeTagged(&m_Head, head, next))
            return batch;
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
    // Every address of a reserve block lies on one of this many pages, counted from the page of its start.
    m_PagesPerReserveBlock = m_ReserveBlockSize / kPageSize + 1;
    size_t pageBucketsSize = m_PagesPerReserveBlock * static_cast<size_t>(std::max(m_MaxReserveBlocks, 1));
    m_PageBuckets = static_cast<uint8_t*>(AllocateWithLabel(pageBucketsSize, kMemDefault, 16, "", __LINE__));
    if (m_PageBuckets)
        std::memset(m_PageBuckets, 0, pageBucketsSize);
    if (!AddReserveBlock()) {
        for (int i = 0; i < m_BucketCount; ++i)
            m_Buckets[i]->canGrow.store(0);
    }
    RegisterCacheSlot();
}

BucketAllocator::~BucketAllocator()
{
    UnregisterCacheSlot();
    for (int i = 0; i < m_BucketCount; ++i) {
        m_Buckets[i]->~Bucket();
        FreeWithLabel(m_Buckets[i], kMemDefault);
        m_Buckets[i] = nullptr;
    }
    uint32_t count = m_ReserveBlockCount.load();
    for (uint32_t i = 0; i < count; ++i)
        LowLevelFree(m_ReserveBlocks[i].start, m_ReserveBlockSize);
    FreeWithLabel(m_ReserveBlocks, kMemDefault);
    FreeWithLabel(m_PageBuckets, kMemDefault);
}

void BucketAllocator::RegisterCacheSlot()
{
    CacheRegistry& registry = Registry();
    MutexLock lock(registry.lock);
    m_CacheOwnerId = registry.nextId++;
    m_CacheSlot = kCachedAllocatorSlots;
    for (int slot = 0; slot < kCachedAllocatorSlots; ++slot) {
        if (!registry.owners[slot].allocator) {
            registry.owners[slot] = {this, m_CacheOwnerId};
            m_CacheSlot = slot;
            return;
        }
    }
}

// Blocks still cached by other threads die with the reserve; those threads drop them on their next use of the
// slot, and never hand them back here.
void BucketAllocator::UnregisterCacheSlot()
{
    CacheRegistry& registry = Registry();
    MutexLock lock(registry.lock);
    if (m_CacheSlot < kCachedAllocatorSlots)
        registry.owners[m_CacheSlot] = {nullptr, 0};
    BucketThreadCache& cache = t_BucketThreadCaches.slots[m_CacheSlot];
    if (cache.ownerId == m_CacheOwnerId)
        cache = BucketThreadCache{};
}

void BucketAllocator::ReleaseCurrentThreadCaches()
{
    CacheRegistry& registry = Registry();
    MutexLock lock(registry.lock);
    for (int slot = 0; slot < kCachedAllocatorSlots; ++slot) {
        BucketThreadCache& cache = t_BucketThreadCaches.slots[slot];
        if (cache.ownerId && cache.ownerId == registry.owners[slot].id)
            registry.owners[slot].allocator->HandBackCache(cache);
        cache = BucketThreadCache{};
    }
}

void BucketAllocator::ThreadCleanup()
{
    BucketThreadCache& cache = t_BucketThreadCaches.slots[m_CacheSlot];
    if (cache.ownerId == m_CacheOwnerId)
        HandBackCache(cache);
}

BucketThreadCache* BucketAllocator::BindThreadCache()
{
    if (m_CacheSlot >= kCachedAllocatorSlots || t_BucketThreadCaches.retired)
        return nullptr;
    // Whatever the slot held belongs to an allocator that no longer exists.
    BucketThreadCache& cache = t_BucketThreadCaches.slots[m_CacheSlot];
    cache = BucketThreadCache{};
    cache.ownerId = m_CacheOwnerId;
    t_CacheRelease.armed = true;
    return &cache;
}

void BucketAllocator::HandBackCache(BucketThreadCache& cache)
{
    for (int i = 0; i < m_BucketCount; ++i) {
        Bucket& bucket = *m_Buckets[i];
        BucketMagazine& magazine = cache.magazines[i];
        if (magazine.count == 0)
            continue;
        bucket.handedOn.PushChain(magazine.head, magazine.head);
        bucket.usedCount.fetch_sub(magazine.count, std::memory_order_relaxed);
        magazine = BucketMagazine{};
    }
}

void BucketAllocator::HandBackBatch(Bucket& bucket, BucketMagazine& magazine)
{
    AtomicNode* first = magazine.head;
    AtomicNode* last = NodeAt(first, kBatchSize - 1);
    magazine.head = LoadNext(last);
    magazine.count -= kBatchSize;
    StoreNext(last, nullptr);
    bucket.batches.PushChain(first, first);
    bucket.usedCount.fetch_sub(kBatchSize, std::memory_order_relaxed);
}

void BucketAllocator::AddUsed(Bucket& bucket, uint32_t count)
{
    uint32_t used = bucket.usedCount.fetch_add(count, std::memory_order_relaxed) + count;
    uint32_t peak = bucket.peakUsedCount.load(std::memory_order_relaxed);
    while (used > peak && !bucket.peakUsedCount.compare_exchange_weak(peak, used, std::memory_order_relaxed)) {
    }
}

void* BucketAllocator::AllocateSlow(int index)
{
    BucketThreadCache* cache = &CurrentThreadCache();
    if (cache->ownerId != m_CacheOwnerId)
        cache = BindThreadCache();
    if (!cache)
        return AllocateFromShared(*m_Buckets[index]);
    return RefillAndAllocate(*m_Buckets[index], cache->magazines[index]);
}

void* BucketAllocator::RefillAndAllocate(Bucket& bucket, BucketMagazine& magazine)
{
    if (!TakeFromShared(bucket, magazine))
        return nullptr;
    AtomicNode* node = magazine.head;
    magazine.head = LoadNext(node);
    --magazine.count;
    return node;
}

// Fills an empty magazine: a whole cache another thread handed back, else a full batch with one compare-exchange,
// else every single free block, else a new page. The used count grows by what the magazine takes.
bool BucketAllocator::TakeFromShared(Bucket& bucket, BucketMagazine& magazine)
{
    for (;;) {
        if (AtomicNode* chain = bucket.handedOn.Pop()) {
            magazine.head = chain;
            magazine.count = ChainLength(chain);
            AddUsed(bucket, magazine.count);
            return true;
        }
        if (AtomicNode* batch = bucket.batches.Pop()) {
            magazine.head = batch;
            magazine.count = kBatchSize;
            AddUsed(bucket, kBatchSize);
            return true;
        }
        if (AtomicNode* chain = bucket.freeList.PopAll()) {
            magazine.head = chain;
            magazine.count = ChainLength(chain);
            AddUsed(bucket, magazine.count);
            while (magazine.count > kCacheCapacity)
                HandBackBatch(bucket, magazine);
            return true;
        }
        if (!WaitForGrowth(bucket))
            return false;
    }
}

void* BucketAllocator::AllocateFromShared(Bucket& bucket)
{
    for (;;) {
        if (AtomicNode* node = bucket.freeList.Pop()) {
            AddUsed(bucket, 1);
            return node;
        }
        if (AtomicNode* batch = bucket.batches.Pop()) {
            AtomicNode* rest = LoadNext(batch);
            bucket.freeList.PushChain(rest, NodeAt(rest, kBatchSize - 2));
            AddUsed(bucket, 1);
            return batch;
        }
        if (AtomicNode* chain = bucket.handedOn.Pop()) {
            if (AtomicNode* rest = LoadNext(chain))
                bucket.freeList.PushChain(rest, NodeAt(rest, ChainLength(rest) - 1));
            AddUsed(bucket, 1);
            return chain;
        }
        if (!WaitForGrowth(bucket))
            return nullptr;
    }
}

// Grows the bucket by a page unless another thread did so meanwhile; false once the bucket cannot grow.
bool BucketAllocator::WaitForGrowth(Bucket& bucket)
{
    if (bucket.canGrow.load(std::memory_order_acquire) == 0)
        return false;
    uint32_t growth = bucket.growthCount.load(std::memory_order_acquire);
    MutexLock lock(bucket.lock);
    // Another thread may have carved a page for this shortage meanwhile.
    return growth != bucket.growthCount.load(std::memory_order_acquire) || Grow(bucket);
}

bool BucketAllocator::Grow(Bucket& bucket)
{
    uint32_t before = m_PageCursor.fetch_add(static_cast<uint32_t>(kPageSize), std::memory_order_acq_rel);
    uint32_t index = before & kCursorIndexMask;
    uint32_t offset = before & ~kCursorIndexMask;
    // The cursor names a reserve block that the free path already recognises.
    ORBEL_ASSERT(index < m_ReserveBlockCount.load(std::memory_order_acquire));
    if (before + kPageSize < m_ReserveBlockSize) {
        char* page = m_ReserveBlocks[index].firstPage + offset;
        uintptr_t entry = m_ReserveBlocks[index].pageBucketsOrigin + reinterpret_cast<uintptr_t>(page) / kPageSize;
        *reinterpret_cast<uint8_t*>(entry) = static_cast<uint8_t>(GetBucketIndex(bucket.blockSize));
        CarvePage(bucket, page);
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
    if (static_cast<int>(count) >= m_MaxReserveBlocks || !m_ReserveBlocks || !m_PageBuckets)
        return false;
    char* start = static_cast<char*>(LowLevelAllocate(m_ReserveBlockSize));
    if (!start)
        return false;
    ReserveBlock& record = m_ReserveBlocks[count];
    record.start = start;
    record.end = start + m_ReserveBlockSize;
    record.firstPage = reinterpret_cast<char*>(AlignSize(reinterpret_cast<uintptr_t>(start), kPageSize));
    record.pageBucketsOrigin = reinterpret_cast<uintptr_t>(m_PageBuckets + count * m_PagesPerReserveBlock) -
                               reinterpret_cast<uintptr_t>(start) / kPageSize;
    // The free path must recognise the block before any of its pages is handed out: count first, cursor next.
    m_ReserveBlockCount.store(count + 1, std::memory_order_release);
    // The first page used is the one at offset kPageSize: the one at 0 may start before the block.
    m_PageCursor.store(count | static_cast<uint32_t>(kPageSize), std::memory_order_release);
    return true;
}

// The page's blocks go to the shared lists as full batches (one compare-exchange for all of them) and the
// remainder as single blocks.
void BucketAllocator::CarvePage(Bucket& bucket, char* page)
{
    bucket.growthCount.fetch_add(1, std::memory_order_acq_rel);
    *reinterpret_cast<uint32_t*>(page) = static_cast<uint32_t>(bucket.blockSize);
    AtomicNode* firstBatch = nullptr;
    AtomicNode* lastBatch = nullptr;
    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    uint32_t count = 0;
    for (char* block = page + kPageHeaderSize; block <= page + kPageSize - bucket.stride; block += bucket.stride) {
        AtomicNode* node = reinterpret_cast<AtomicNode*>(block);
        StoreNext(node, nullptr);
        if (last)
            StoreNext(last, node);
        else
            first = node;
        last = node;
        if (++count < kBatchSize)
            continue;
        if (lastBatch)
            __atomic_store_n(NextBatchLink(lastBatch), first, __ATOMIC_RELAXED);
        else
            firstBatch = first;
        lastBatch = first;
        first = last = nullptr;
        count = 0;
    }
    if (firstBatch)
        bucket.batches.PushChain(firstBatch, lastBatch);
    if (first)
        bucket.freeList.PushChain(first, last);
}

// A full cache hands a batch back before taking the block.
void BucketAllocator::DeallocateSlow(void* block)
{
    int index = BucketIndexOfBlock(block);
    BucketThreadCache* cache = &CurrentThreadCache();
    if (cache->ownerId != m_CacheOwnerId)
        cache = BindThreadCache();
    if (!cache) {
        Bucket& bucket = *m_Buckets[index];
        bucket.freeList.Push(static_cast<AtomicNode*>(block));
        bucket.usedCount.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    BucketMagazine& magazine = cache->magazines[index];
    if (magazine.count >= kCacheCapacity)
        HandBackBatch(*m_Buckets[index], magazine);
    AtomicNode* node = static_cast<AtomicNode*>(block);
    StoreNext(node, magazine.head);
    magazine.head = node;
    ++magazine.count;
}

bool BucketAllocator::TryDeallocate(void* block)
{
    if (!ContainsBlock(block))
        return false;
    Deallocate(block);
    return true;
}

bool BucketAllocator::Contains(const void* block)
{
    return ContainsBlock(block);
}

size_t BucketAllocator::GetPtrSize(const void* block)
{
    if (!ContainsBlock(block))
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
