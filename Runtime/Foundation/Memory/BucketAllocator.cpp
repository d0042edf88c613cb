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

// Guards an owner record's spare blocks: its holder takes it in the slow paths, a thread short of blocks only tries it.
class SpareLock
{
public:
    explicit SpareLock(std::atomic<bool>& flag) : m_Flag(flag)
    {
        while (m_Flag.exchange(true, std::memory_order_acquire)) {
            while (m_Flag.load(std::memory_order_relaxed)) {
            }
        }
    }
    ~SpareLock() { m_Flag.store(false, std::memory_order_release); }
    SpareLock(const SpareLock&) = delete;
    SpareLock& operator=(const SpareLock&) = delete;

private:
    std::atomic<bool>& m_Flag;
};

// Puts a chain in front of a private list.
void Prepend(BucketMagazine& list, AtomicNode* chain)
{
    if (!chain)
        return;
    uint32_t count = 1;
    AtomicNode* last = chain;
    for (AtomicNode* next = LoadNext(last); next; next = LoadNext(last)) {
        last = next;
        ++count;
    }
    StoreNext(last, list.head);
    list.head = chain;
    list.count += count;
}

// Moves up to count blocks from the front of one private list to an empty one; returns how many moved.
uint32_t MoveFront(BucketMagazine& from, BucketMagazine& to, uint32_t count)
{
    count = std::min(count, from.count);
    if (count == 0)
        return 0;
    AtomicNode* last = NodeAt(from.head, count - 1);
    to.head = from.head;
    to.count = count;
    from.head = LoadNext(last);
    from.count -= count;
    StoreNext(last, nullptr);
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
    Owner owners[BucketAllocator::kBoundSlotCount] = {};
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

constexpr uint8_t kSkippedSearches = 63;
thread_local constinit uint8_t t_SkipSearches[BucketAllocator::kMaxBucketCount] = {};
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
                                 int maxReserveBlocks, bool wantsFirstSlot)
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
    size_t pageCount = m_PagesPerReserveBlock * static_cast<size_t>(std::max(m_MaxReserveBlocks, 1));
    m_PageEntries = static_cast<uint16_t*>(
        AllocateWithLabel(pageCount * sizeof(uint16_t), kMemDefault, 16, "", __LINE__));
    if (m_PageEntries)
        std::memset(m_PageEntries, 0, pageCount * sizeof(uint16_t));
    if (!AddReserveBlock()) {
        for (int i = 0; i < m_BucketCount; ++i)
            m_Buckets[i]->canGrow.store(0);
    }
    RegisterCacheSlot(wantsFirstSlot);
    if (m_CacheSlot < kBoundSlotCount) {
        void* memory = AllocateWithLabel(sizeof(Owner) * kOwnerCount, kMemDefault, alignof(Owner), "", __LINE__);
        if (memory)
            m_Owners = new (memory) Owner[kOwnerCount];
    }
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
    FreeWithLabel(m_PageEntries, kMemDefault);
    if (m_Owners) {
        for (int i = 0; i < kOwnerCount; ++i)
            m_Owners[i].~Owner();
        FreeWithLabel(m_Owners, kMemDefault);
    }
}

void BucketAllocator::RegisterCacheSlot(bool wantsFirstSlot)
{
    CacheRegistry& registry = Registry();
    MutexLock lock(registry.lock);
    m_CacheOwnerId = registry.nextId++;
    m_CacheSlot = kBoundSlotCount;
    for (int slot = wantsFirstSlot ? kFirstSlot : kFirstSlot + 1; slot < kBoundSlotCount; ++slot) {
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
    if (m_CacheSlot < kBoundSlotCount)
        registry.owners[m_CacheSlot] = {nullptr, 0};
    BucketThreadCache& cache = t_BucketThreadCaches.slots[m_CacheSlot];
    if (cache.ownerId == m_CacheOwnerId)
        cache = BucketThreadCache{};
}

void BucketAllocator::ReleaseCurrentThreadCaches()
{
    CacheRegistry& registry = Registry();
    MutexLock lock(registry.lock);
    for (int slot = 0; slot < kBoundSlotCount; ++slot) {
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

// Takes the first owner record no thread holds, with the cache its last holder handed back; none when every
// record is held, and the thread then serves from the shared lists.
BucketThreadCache* BucketAllocator::BindThreadCache()
{
    if (m_CacheSlot >= kBoundSlotCount || t_BucketThreadCaches.retired || !m_Owners)
        return nullptr;
    int taken = -1;
    for (int i = 0; i < kOwnerCount && taken < 0; ++i) {
        bool expected = false;
        if (!m_Owners[i].held.load(std::memory_order_relaxed) &&
            m_Owners[i].held.compare_exchange_strong(expected, true, std::memory_order_acquire))
            taken = i;
    }
    if (taken < 0)
        return nullptr;
    // Whatever the slot held belongs to an allocator that no longer exists.
    BucketThreadCache& cache = t_BucketThreadCaches.slots[m_CacheSlot];
    cache = BucketThreadCache{};
    cache.ownerId = m_CacheOwnerId;
    cache.ownerTag = static_cast<uint32_t>(taken + 1);
    Owner& owner = m_Owners[taken];
    for (int i = 0; i < m_BucketCount; ++i) {
        cache.magazines[i] = owner.parked[i];
        owner.parked[i] = BucketMagazine{};
        if (cache.magazines[i].count)
            AddUsed(*m_Buckets[i], cache.magazines[i].count);
    }
    t_CacheRelease.armed = true;
    return &cache;
}

// The cache stays with the owner record, whole, for the next thread that takes the record.
void BucketAllocator::HandBackCache(BucketThreadCache& cache)
{
    if (cache.ownerTag != 0) {
        Owner& owner = m_Owners[cache.ownerTag - 1];
        for (int i = 0; i < m_BucketCount; ++i) {
            owner.parked[i] = cache.magazines[i];
            if (cache.magazines[i].count)
                m_Buckets[i]->usedCount.fetch_sub(cache.magazines[i].count, std::memory_order_relaxed);
        }
        owner.held.store(false, std::memory_order_release);
    }
    cache = BucketThreadCache{};
}

void BucketAllocator::SpillBatch(Owner& owner, int index, BucketMagazine& magazine)
{
    BucketMagazine batch{};
    MoveFront(magazine, batch, kBatchSize);
    {
        SpareLock guard(owner.spareLock);
        Prepend(owner.spare[index], batch.head);
    }
    m_Buckets[index]->usedCount.fetch_sub(kBatchSize, std::memory_order_relaxed);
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
    return RefillAndAllocate(*cache, index);
}

void* BucketAllocator::RefillAndAllocate(BucketThreadCache& cache, int index)
{
    BucketMagazine& magazine = cache.magazines[index];
    if (!magazine.head && !FillFromOwner(m_Owners[cache.ownerTag - 1], index, magazine) &&
        !TakeFromOthers(cache.ownerTag, index, magazine))
        return nullptr;
    AtomicNode* node = magazine.head;
    magazine.head = LoadNext(node);
    --magazine.count;
    return node;
}

// Fills an empty magazine with a batch of the owner's own blocks: those other threads gave back, else its spare
// blocks, else a shared batch, else the free blocks of a record no thread holds, else a new page. The used count grows by what the magazine takes.
bool BucketAllocator::FillFromOwner(Owner& owner, int index, BucketMagazine& magazine)
{
    Bucket& bucket = *m_Buckets[index];
    SpareLock guard(owner.spareLock);
    BucketMagazine& spare = owner.spare[index];
    if (owner.returned[index].load(std::memory_order_relaxed)) {
        Prepend(spare, owner.returned[index].exchange(nullptr, std::memory_order_acquire));
        // Beyond a page's worth the blocks go to the shared lists, where a thread short of blocks once the
        // reserve is used up can still reach them.
        uint32_t limit = static_cast<uint32_t>((kPageSize - kPageHeaderSize) / bucket.stride);
        while (spare.count > limit + kBatchSize) {
            BucketMagazine batch{};
            MoveFront(spare, batch, kBatchSize);
            bucket.batches.PushChain(batch.head, batch.head);
        }
    }
    if (!spare.head)
        Prepend(spare, bucket.batches.Pop());
    if (!spare.head && bucket.canGrow.load(std::memory_order_relaxed))
        Prepend(spare, GatherFromOthers(owner, index, false));
    if (!spare.head) {
        char* page = TakePage(bucket, static_cast<uint32_t>(&owner - m_Owners) + 1);
        if (!page)
            return false;
        AtomicNode* last = nullptr;
        spare.head = LinkPage(bucket, page, last);
        spare.count = ChainLength(spare.head);
    }
    AddUsed(bucket, MoveFront(spare, magazine, kBatchSize));
    return true;
}

// Free blocks of the bucket outside the caller's record: the shared single blocks, else those of a record no
// thread holds (given back, spare, or its handed-back cache); once the reserve is used up (exhausted), also those
// of held records outside their holders' caches. Other records' spare blocks are only tried, never waited for.
AtomicNode* BucketAllocator::GatherFromOthers(Owner& mine, int index, bool exhausted)
{
    BucketMagazine found = {m_Buckets[index]->freeList.PopAll(), 0};
    for (int i = 0; i < kOwnerCount && !found.head; ++i) {
        Owner& other = m_Owners[i];
        bool idle = !other.held.load(std::memory_order_relaxed);
        if (&other == &mine || !(idle || exhausted))
            continue;
        if (other.returned[index].load(std::memory_order_relaxed))
            found.head = other.returned[index].exchange(nullptr, std::memory_order_acquire);
        if (!found.head && !other.spareLock.exchange(true, std::memory_order_acquire)) {
            found = other.spare[index];
            other.spare[index] = BucketMagazine{};
            other.spareLock.store(false, std::memory_order_release);
        }
        bool expected = false;
        if (found.head || !idle || !other.held.compare_exchange_strong(expected, true, std::memory_order_acquire))
            continue;
        found = other.parked[index];
        other.parked[index] = BucketMagazine{};
        other.held.store(false, std::memory_order_release);
    }
    return found.head;
}

// Once the reserve is used up: whatever other records hold outside a cache joins the caller's spare blocks, and
// a batch of it its magazine.
bool BucketAllocator::TakeFromOthers(uint32_t ownerTag, int index, BucketMagazine& magazine)
{
    // A search that found nothing is not repeated for the next few requests: once the reserve is used up, the
    // requests it cannot serve go to the heaps, and each would otherwise walk every record.
    uint8_t& skip = t_SkipSearches[index];
    if (skip) {
        --skip;
        return false;
    }
    Owner& mine = m_Owners[ownerTag - 1];
    AtomicNode* found = GatherFromOthers(mine, index, true);
    if (!found) {
        skip = kSkippedSearches;
        return false;
    }
    SpareLock guard(mine.spareLock);
    Prepend(mine.spare[index], found);
    AddUsed(*m_Buckets[index], MoveFront(mine.spare[index], magazine, kBatchSize));
    return true;
}

// For threads without a cache: single blocks and batches of the shared pages.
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
    char* page = TakePage(bucket, 0);
    if (!page)
        return false;
    CarvePage(bucket, page);
    return true;
}

// A fresh page for the bucket, marked with its bucket and owner; null once the reserve cannot grow.
char* BucketAllocator::TakePage(Bucket& bucket, uint32_t ownerTag)
{
    for (;;) {
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        uint32_t before = m_PageCursor.fetch_add(static_cast<uint32_t>(kPageSize), std::memory_order_acq_rel);
        uint32_t index = before & kCursorIndexMask;
        uint32_t offset = before & ~kCursorIndexMask;
        // The cursor names a reserve block that the free path already recognises.
        ORBEL_ASSERT(index < m_ReserveBlockCount.load(std::memory_order_acquire));
        if (before + kPageSize < m_ReserveBlockSize) {
            char* page = m_ReserveBlocks[index].firstPage + offset;
            uintptr_t entry = m_ReserveBlocks[index].pageEntriesOrigin +
                              reinterpret_cast<uintptr_t>(page) / kPageSize * sizeof(uint16_t);
            *reinterpret_cast<uint16_t*>(entry) =
                static_cast<uint16_t>(GetBucketIndex(bucket.blockSize) | (ownerTag << 8));
            return page;
        }
        MutexLock lock(m_Lock);
        if ((m_PageCursor.load(std::memory_order_acquire) & kCursorIndexMask) == index && !AddReserveBlock()) {
            uint32_t expected = 1;
            bucket.canGrow.compare_exchange_strong(expected, 0);
            return nullptr;
        }
    }
}

bool BucketAllocator::AddReserveBlock()
{
    uint32_t count = m_ReserveBlockCount.load(std::memory_order_acquire);
    if (static_cast<int>(count) >= m_MaxReserveBlocks || !m_ReserveBlocks || !m_PageEntries)
        return false;
    char* start = static_cast<char*>(LowLevelAllocate(m_ReserveBlockSize));
    if (!start)
        return false;
    ReserveBlock& record = m_ReserveBlocks[count];
    record.start = start;
    record.end = start + m_ReserveBlockSize;
    record.firstPage = reinterpret_cast<char*>(AlignSize(reinterpret_cast<uintptr_t>(start), kPageSize));
    record.pageEntriesOrigin = reinterpret_cast<uintptr_t>(m_PageEntries + count * m_PagesPerReserveBlock) -
                               reinterpret_cast<uintptr_t>(start) / kPageSize * sizeof(uint16_t);
    // The free path must recognise the block before any of its pages is handed out: count first, cursor next.
    m_ReserveBlockCount.store(count + 1, std::memory_order_release);
    // The first page used is the one at offset kPageSize: the one at 0 may start before the block.
    m_PageCursor.store(count | static_cast<uint32_t>(kPageSize), std::memory_order_release);
    return true;
}

// Writes the page header and links the page's blocks in address order; returns the first, and the last in last.
AtomicNode* BucketAllocator::LinkPage(Bucket& bucket, char* page, AtomicNode*& last)
{
    *reinterpret_cast<uint32_t*>(page) = static_cast<uint32_t>(bucket.blockSize);
    AtomicNode* first = nullptr;
    last = nullptr;
    for (char* block = page + kPageHeaderSize; block <= page + kPageSize - bucket.stride; block += bucket.stride) {
        AtomicNode* node = reinterpret_cast<AtomicNode*>(block);
        StoreNext(node, nullptr);
        if (last)
            StoreNext(last, node);
        else
            first = node;
        last = node;
    }
    return first;
}

// A shared page's blocks go to the shared lists as full batches (one compare-exchange for all of them) and the
// remainder as single blocks.
void BucketAllocator::CarvePage(Bucket& bucket, char* page)
{
    bucket.growthCount.fetch_add(1, std::memory_order_acq_rel);
    AtomicNode* last = nullptr;
    BucketMagazine rest{};
    rest.head = LinkPage(bucket, page, last);
    rest.count = ChainLength(rest.head);
    AtomicNode* firstBatch = nullptr;
    AtomicNode* lastBatch = nullptr;
    while (rest.count >= kBatchSize) {
        BucketMagazine batch{};
        MoveFront(rest, batch, kBatchSize);
        if (lastBatch)
            __atomic_store_n(NextBatchLink(lastBatch), batch.head, __ATOMIC_RELAXED);
        else
            firstBatch = batch.head;
        lastBatch = batch.head;
    }
    if (firstBatch)
        bucket.batches.PushChain(firstBatch, lastBatch);
    if (rest.head)
        bucket.freeList.PushChain(rest.head, last);
}

// A block of another record's pages goes back to that record; a full cache spills a batch before taking the block.
void BucketAllocator::DeallocateSlow(void* block, uint16_t entry)
{
    int index = entry & 0xFF;
    uint32_t ownerTag = entry >> 8;
    BucketThreadCache* cache = &CurrentThreadCache();
    if (cache->ownerId != m_CacheOwnerId)
        cache = BindThreadCache();
    if (ownerTag != 0 && (!cache || cache->ownerTag != ownerTag)) {
        ReturnToOwner(ownerTag, index, block);
        return;
    }
    if (!cache) {
        Bucket& bucket = *m_Buckets[index];
        bucket.freeList.Push(static_cast<AtomicNode*>(block));
        bucket.usedCount.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    BucketMagazine& magazine = cache->magazines[index];
    if (magazine.count >= kCacheCapacity)
        SpillBatch(m_Owners[cache->ownerTag - 1], index, magazine);
    AtomicNode* node = static_cast<AtomicNode*>(block);
    StoreNext(node, magazine.head);
    magazine.head = node;
    ++magazine.count;
}

void BucketAllocator::ReturnToOwner(uint32_t ownerTag, int index, void* block)
{
    std::atomic<AtomicNode*>& returned = m_Owners[ownerTag - 1].returned[index];
    AtomicNode* node = static_cast<AtomicNode*>(block);
    AtomicNode* head = returned.load(std::memory_order_relaxed);
    do
        StoreNext(node, head);
    while (!returned.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
    m_Buckets[index]->usedCount.fetch_sub(1, std::memory_order_relaxed);
}

void BucketAllocator::Deallocate(void* block)
{
    bool owned = DeallocateIfOwned(block);
    ORBEL_ASSERT(owned);
}

bool BucketAllocator::TryDeallocate(void* block)
{
    return DeallocateIfOwned(block);
}

void BucketAllocator::DescribeQuickPath(BucketQuickPath& quick) const
{
    quick = BucketQuickPath{};
    if (m_CacheSlot != kFirstSlot || m_ReserveBlockCount.load(std::memory_order_acquire) == 0)
        return;
    const ReserveBlock& first = m_ReserveBlocks[0];
    quick.start = reinterpret_cast<uintptr_t>(first.start);
    quick.size = static_cast<uintptr_t>(first.end - first.start);
    quick.pageEntriesOrigin = first.pageEntriesOrigin;
    quick.ownerId = m_CacheOwnerId;
    quick.allocator = const_cast<BucketAllocator*>(this);
    quick.granularityShift = static_cast<uint32_t>(m_GranularityShift);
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
