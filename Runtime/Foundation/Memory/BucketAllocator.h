#pragma once

#include "Runtime/Foundation/Memory/Allocator.h"
// The tagged compare-exchange header uses __int128, which -Wpedantic rejects.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include "Runtime/Foundation/Threads/AtomicStack.h"
#pragma GCC diagnostic pop
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>

// A thread's free blocks of one bucket, private to the thread.
struct BucketMagazine
{
    AtomicNode* head;
    uint32_t count;
};

struct BucketQuickPath;
struct BucketThreadCache;
struct BucketThreadCaches;

// Lock-free small-block allocator: one size class (bucket) per granularity step, carved out of 16 KB pages
// of large reserve blocks. A block's size class is in the header word of its page (and, for the free path,
// in a table of pages), so blocks carry no header of their own.
//
// Each thread keeps a small cache of free blocks per bucket, so that the common allocate/free pair takes no
// locked instruction. A thread with a cache owns the pages it carves (through an owner record it holds while it
// runs): its cache takes blocks only from its own pages, its frees of blocks of other owners' pages go back to
// those owners through a lock-free list, so no two running threads write blocks of one cache line. A thread
// gives its record up at ThreadCleanup and when it ends; the next thread that needs one takes it over with its
// pages and its handed-back cache whole. Threads without a record, and allocators without a cache slot, serve
// from the shared lists and pages.
// The used and peak counts count blocks outside the free lists: blocks held in thread caches count as used until
// they are handed back.
class BucketAllocator : public Allocator
{
public:
    static constexpr size_t kPageSize = 16384;
    static constexpr size_t kPageHeaderSize = 16;
    static constexpr int kMaxBucketCount = 16;
    static constexpr int kMaxReserveBlocks = 255; // the page cursor keeps the block index in 8 bits
    // Blocks moved between a thread cache and the shared lists at once; a cache holds at most twice as many.
    static constexpr uint32_t kBatchSize = 32;
    static constexpr uint32_t kCacheCapacity = 2 * kBatchSize;
    // Allocators alive at once that get thread caches; any further one serves every thread from its shared lists.
    // One more slot, the first, is kept for an allocator that asks for it (the process memory system's), so
    // that the inline entry paths reach its caches at a fixed thread-local address.
    static constexpr int kCachedAllocatorSlots = 4;
    static constexpr int kFirstSlot = 0;
    static constexpr int kBoundSlotCount = kCachedAllocatorSlots + 1;
    // Threads that hold an owner record at once; further threads serve from the shared lists.
    static constexpr int kOwnerCount = 64;

    BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t reserveBlockSize,
                    int maxReserveBlocks, bool wantsFirstSlot = false);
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
    // Hands the calling thread's cache back to the shared lists.
    void ThreadCleanup() override;

    // Hands back every cache of the calling thread, whichever allocator it belongs to; runs at thread exit.
    static void ReleaseCurrentThreadCaches();

    // The common case alone, without any call: a pop from the calling thread's cache. Null when the request
    // needs more work, which Allocate then does. The size must be 1 to the largest block size.
    void* TryAllocateFromCache(size_t size);
    // Deallocate for a block that may be another allocator's: false (and nothing done) when it is not one of
    // these. One search of the reserve blocks, however the free ends.
    bool DeallocateIfOwned(void* block);
    // Fills the inline paths' record when this allocator holds the first cache slot (zero otherwise).
    void DescribeQuickPath(BucketQuickPath& quick) const;

    size_t GetMaxBlockSize() const { return m_MaxBlockSize; }
    // Contains without the virtual call, for the hot free path.
    bool ContainsBlock(const void* block) const { return FindReserveBlock(block) >= 0; }
    // Index of the bucket that serves a request of this size.
    int GetBucketIndex(size_t size) const { return size ? static_cast<int>((size - 1) >> m_GranularityShift) : 0; }

private:
    // Full batches of kBatchSize blocks, each linked through its blocks' first words like a cache, so that a
    // cache takes or gives one with a single compare-exchange. The stack links batches through the second
    // word of a batch's first block (every block has at least two words).
    class BatchList
    {
    public:
        void PushChain(AtomicNode* firstBatch, AtomicNode* lastBatch);
        AtomicNode* Pop();

    private:
        TaggedPointer m_Head{nullptr, 0};
    };

    // The shared lists and the used count change from any thread: each gets its own cache line so that the
    // two do not slow each other down.
    struct alignas(64) Bucket
    {
        alignas(64) BatchList batches;
        AtomicStack freeList; // single free blocks, those not in a full batch
        alignas(64) std::atomic<uint32_t> usedCount{0};
        alignas(64) std::atomic<uint32_t> growthCount{0};
        std::atomic<uint32_t> peakUsedCount{0};
        std::atomic<uint32_t> canGrow{1};
        size_t blockSize = 0;
        size_t stride = 0;
        Mutex lock;
    };

    // The pages of one thread at a time, and their free blocks outside its cache.
    struct alignas(64) Owner
    {
        // Blocks of these pages freed by other threads: pushed by any thread, taken whole by the holder.
        std::atomic<AtomicNode*> returned[kMaxBucketCount]{};
        // Blocks beyond the holder's cache, under spareLock (taken by the holder, tried by threads short of
        // blocks), and the cache while no thread holds the record.
        alignas(64) BucketMagazine spare[kMaxBucketCount]{};
        std::atomic<bool> spareLock{false};
        BucketMagazine parked[kMaxBucketCount]{};
        std::atomic<bool> held{false};
    };

    struct ReserveBlock
    {
        char* start;
        char* end;
        char* firstPage;
        // Address of the page entry of address 0: adding an address divided by the page size, times the entry
        // size, gives the entry of that address's page.
        uintptr_t pageEntriesOrigin;
    };

    BucketThreadCache& CurrentThreadCache() const;
    BucketThreadCache* BindThreadCache();
    void* AllocateSlow(int index);
    void* AllocateFromShared(Bucket& bucket);
    void* RefillAndAllocate(BucketThreadCache& cache, int index);
    bool FillFromOwner(Owner& owner, int index, BucketMagazine& magazine);
    bool TakeFromOthers(uint32_t ownerTag, int index, BucketMagazine& magazine);
    AtomicNode* GatherFromOthers(Owner& owner, int index, bool exhausted);
    void SpillBatch(Owner& owner, int index, BucketMagazine& magazine);
    void HandBackCache(BucketThreadCache& cache);
    void DeallocateSlow(void* block, uint16_t entry);
    void ReturnToOwner(uint32_t ownerTag, int index, void* block);
    void AddUsed(Bucket& bucket, uint32_t count);
    bool WaitForGrowth(Bucket& bucket);
    bool Grow(Bucket& bucket);
    char* TakePage(Bucket& bucket, uint32_t ownerTag);
    bool AddReserveBlock();
    void CarvePage(Bucket& bucket, char* page);
    AtomicNode* LinkPage(Bucket& bucket, char* page, AtomicNode*& last);
    int FindReserveBlock(const void* block) const;
    uint16_t PageEntry(int reserveBlock, const void* block) const;
    void RegisterCacheSlot(bool wantsFirstSlot);
    void UnregisterCacheSlot();

    size_t m_Granularity;
    int m_GranularityShift;
    size_t m_MaxBlockSize;
    size_t m_ReserveBlockSize;
    ReserveBlock* m_ReserveBlocks = nullptr;
    // The bucket (low byte) and owner tag (high byte: record index + 1, 0 for a shared page) of every carved
    // page, by reserve block and page: the free path reads it instead of the page header, whose cache line the
    // page's first blocks share with whichever threads write them.
    uint16_t* m_PageEntries = nullptr;
    Owner* m_Owners = nullptr;
    size_t m_PagesPerReserveBlock;
    std::atomic<uint32_t> m_ReserveBlockCount{0};
    std::atomic<uint32_t> m_PageCursor{0};
    int m_MaxReserveBlocks;
    int m_BucketCount;
    Bucket* m_Buckets[kMaxBucketCount] = {};
    int m_CacheSlot;
    uint64_t m_CacheOwnerId;
    Mutex m_Lock;
};

// A thread's caches for one allocator; the owner id names the allocator the blocks belong to (0: none), the
// owner tag the record whose pages the thread holds (0: none, every free goes the slow way).
struct BucketThreadCache
{
    uint64_t ownerId;
    uint32_t ownerTag;
    BucketMagazine magazines[BucketAllocator::kMaxBucketCount];
};

// Every cache of one thread. Constant-initialised and trivially destructible, so that reaching it costs no
// initialisation check and it stays usable while later thread-local destructors free memory. The last slot is
// never bound: allocators without a slot of their own point there and always take the shared path.
struct BucketThreadCaches
{
    BucketThreadCache slots[BucketAllocator::kBoundSlotCount + 1];
    bool retired;
};
// Initial-exec: position-independent code would otherwise reach it through a call, which costs the inline
// paths below their frameless form. The engine links into executables, where this model always holds.
extern thread_local constinit BucketThreadCaches t_BucketThreadCaches __attribute__((tls_model("initial-exec")));

// What the inline entry paths need of the allocator in the first cache slot, in one line at a fixed address:
// the range of its first reserve block (blocks outside it take the general path) with that block's page
// entries, and the owner id its caches carry. All zero while no allocator is described.
struct BucketQuickPath
{
    uintptr_t start;
    uintptr_t size;
    uintptr_t pageEntriesOrigin;
    uint64_t ownerId;
    BucketAllocator* allocator;
    uint32_t granularityShift;
};

namespace BucketCache {
// The common case of both paths, on a cache already known to be bound to the allocator.
inline void* Pop(BucketThreadCache& cache, size_t index)
{
    BucketMagazine& magazine = cache.magazines[index];
    AtomicNode* node = magazine.head;
    if (__builtin_expect(node == nullptr, 0))
        return nullptr;
    magazine.head = LoadNext(node);
    --magazine.count;
    return node;
}

// entry is the block's page entry: the block goes to the cache when its page is the cache's own.
inline bool Push(BucketThreadCache& cache, uint16_t entry, void* block)
{
    if (__builtin_expect((entry >> 8) != cache.ownerTag, 0))
        return false;
    BucketMagazine& magazine = cache.magazines[entry & 0xFF];
    if (__builtin_expect(magazine.count >= BucketAllocator::kCacheCapacity, 0))
        return false;
    AtomicNode* node = static_cast<AtomicNode*>(block);
    StoreNext(node, magazine.head);
    magazine.head = node;
    ++magazine.count;
    return true;
}

inline uint16_t PageEntryAt(uintptr_t pageEntriesOrigin, const void* block)
{
    return *reinterpret_cast<const uint16_t*>(pageEntriesOrigin + reinterpret_cast<uintptr_t>(block) /
                                                                     BucketAllocator::kPageSize * sizeof(uint16_t));
}

// The inline paths of the described allocator: one thread-local access, one range check for a free.
inline void* TryAllocateQuickly(const BucketQuickPath& quick, size_t size)
{
    BucketThreadCache& cache = t_BucketThreadCaches.slots[BucketAllocator::kFirstSlot];
    if (__builtin_expect(cache.ownerId != quick.ownerId, 0))
        return nullptr;
    return Pop(cache, (size - 1) >> quick.granularityShift);
}

inline bool InQuickRange(const BucketQuickPath& quick, const void* block)
{
    return reinterpret_cast<uintptr_t>(block) - quick.start < quick.size;
}

// For a block in the quick range.
inline bool TryDeallocateQuickly(const BucketQuickPath& quick, void* block)
{
    BucketThreadCache& cache = t_BucketThreadCaches.slots[BucketAllocator::kFirstSlot];
    uint16_t entry = PageEntryAt(quick.pageEntriesOrigin, block);
    if (__builtin_expect(cache.ownerId != quick.ownerId, 0))
        return false;
    return Push(cache, entry, block);
}
} // namespace BucketCache

// The allocate/free pair of the common case stays inline: a pop from or push onto the thread's own cache.
inline BucketThreadCache& BucketAllocator::CurrentThreadCache() const
{
    return t_BucketThreadCaches.slots[m_CacheSlot];
}

inline void* BucketAllocator::TryAllocateFromCache(size_t size)
{
    BucketThreadCache& cache = CurrentThreadCache();
    if (__builtin_expect(cache.ownerId != m_CacheOwnerId, 0))
        return nullptr;
    return BucketCache::Pop(cache, (size - 1) >> m_GranularityShift);
}

inline void* BucketAllocator::Allocate(size_t size, size_t alignment)
{
    if (size > m_MaxBlockSize || alignment > 16)
        return nullptr;
    if (size == 0)
        size = 1;
    if (void* block = TryAllocateFromCache(size))
        return block;
    return AllocateSlow(GetBucketIndex(size));
}

inline bool BucketAllocator::DeallocateIfOwned(void* block)
{
    int reserveBlock = FindReserveBlock(block);
    if (reserveBlock < 0)
        return false;
    uint16_t entry = PageEntry(reserveBlock, block);
    BucketThreadCache& cache = CurrentThreadCache();
    if (cache.ownerId != m_CacheOwnerId || !BucketCache::Push(cache, entry, block))
        DeallocateSlow(block, entry);
    return true;
}

inline int BucketAllocator::FindReserveBlock(const void* block) const
{
    const char* address = static_cast<const char*>(block);
    uint32_t count = m_ReserveBlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        if (address >= m_ReserveBlocks[i].start && address < m_ReserveBlocks[i].end)
            return static_cast<int>(i);
    }
    return -1;
}

inline uint16_t BucketAllocator::PageEntry(int reserveBlock, const void* block) const
{
    return BucketCache::PageEntryAt(m_ReserveBlocks[reserveBlock].pageEntriesOrigin, block);
}
