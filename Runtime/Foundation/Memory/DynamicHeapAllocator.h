#pragma once

#include "Runtime/Foundation/Memory/Allocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

struct TlsfControl;

// General heap: blocks come from TLSF pools of system memory; requests of a quarter of the pool size or
// more go to system memory directly as large blocks.
class DynamicHeapAllocator final : public Allocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) override;
    size_t GetPtrSize(const void* block) override;
    bool CheckIntegrity() override;

    // Bytes that a large block needs beyond its requested size: alignment slack and the pointer-sized
    // header word.
    static size_t GetLargeAllocationOverhead(size_t alignment) { return alignment + sizeof(size_t) - 1; }

    // Pools that become empty, and freed large blocks, are kept for the next pool or large block this heap
    // needs, up to this many bytes together, instead of going back to the system at once (0, the default:
    // everything goes back). They stay reserved.
    void SetSparePoolLimit(size_t bytes);
    size_t GetSparePoolBytes() const { return m_SparePoolBytes; }

    // Between Begin and End on a thread (they nest), that thread's requests of up to kRunBlockSizeMax bytes are
    // cut from slabs: one pool block per heap and size, taken at once and handed out front to back by bumping a
    // pointer, each block behind a 16-byte header that names its slab. A file's batch of alike objects then costs
    // one pool allocation per slab and no pool work per object. Each block is still freed on its own, from any
    // thread, and counted as its own allocation; a slab goes back to its pool with its last block. Blocks of a
    // slab not yet handed out count as allocated until the slab is closed (when it is used up, or at End); then
    // its unused end goes back to the pool. A scope's first slab of a size holds kSlabBytesMin bytes and each
    // further one twice its predecessor, up to an equal share of a pool of at most kSlabBytesMax: a small batch
    // takes little, a large one few slabs.
    static constexpr size_t kRunBlockSizeMax = 1024;
    static constexpr size_t kSlabBytesMin = 16384;
    static constexpr size_t kSlabBytesMax = 131072;
    static void BeginBulkAllocation();
    static void EndBulkAllocation();

    // A slab's record, at the start of its pool block, and a thread's place in the slab it cuts from (both
    // defined with the heap's code).
    struct Slab;
    struct SlabCursor;

private:
    struct HeapPool
    {
        HeapPool* prev;
        HeapPool* next;
        TlsfControl* tlsf;
        char* memory;
        size_t size;
        uint32_t allocationCount;
        HeapPool** list; // the list the pool is linked into
        uint32_t frontCount; // its blocks kept in the front
    };

    // Freed pool blocks kept by size class for the next request of that class, which then costs no split, no
    // merge and no free-list search. A kept block counts as freed, so the byte counts stay exact, and stays a
    // used block of its pool until the pool empties: then its kept blocks go back to it first, so that the
    // empty pool still goes back to the system. A class lists its blocks with their pools and sizes, last kept
    // first out, so that handing one out touches none of the block's memory (on a churning heap it is rarely in
    // the cache any more).
    // A class up to kFrontBlockSizeMax keeps up to kFrontClassDepth blocks within kFrontClassBytes (at least
    // one) and serves its own requests only.
    static constexpr int kFrontSmallClassCount = 64; // every request grid step up to kFrontBlockSizeMax
    static constexpr size_t kFrontBlockSizeMax = 1024;
    static constexpr uint32_t kFrontClassDepth = 8;
    // A kept block: its address, with its size in 16-byte units in the top bits that user addresses leave
    // clear, and its pool. A class's newest slots share one cache line and its count sits in a small table of
    // the heap, so keeping or taking a block touches one line of the front besides the heap's own.
    static constexpr int kFrontSizeShift = 48;
    struct FrontSlot
    {
        uintptr_t blockAndSize;
        HeapPool* pool;
        void* Block() const { return reinterpret_cast<void*>(blockAndSize & ((uintptr_t(1) << kFrontSizeShift) - 1)); }
        size_t Size() const { return (blockAndSize >> kFrontSizeShift) << 4; }
    };
    static constexpr size_t kFrontClassBytes = 8192;
    static constexpr size_t kFrontBytesMax = 1048576;
    // Larger blocks, up to kFrontLargeSizeMax, have a budget of their own and a few blocks per class, and a
    // request takes the nearest kept block of its class or up to kFrontLargeWindow - 1 classes above (less than
    // a quarter larger): with 32 classes per power of two an exact match is too rare at these sizes. Kept blocks
    // stay inside their pools, so the budget bounds how much pool memory waits in the front, not new memory.
    static constexpr int kFrontClassCount = 256; // every request grid step up to kFrontLargeSizeMax
    static constexpr size_t kFrontLargeSizeMax = 65536;
    static constexpr int kFrontLargeWindow = 8;
    static constexpr uint32_t kFrontLargeDepth = 4; // one cache line of slots
    static_assert(kFrontLargeDepth <= kFrontClassDepth && kFrontLargeDepth * sizeof(FrontSlot) <= 64);
    static_assert((kFrontLargeSizeMax >> 4) < (size_t(1) << (64 - kFrontSizeShift)));
    static constexpr size_t kFrontLargeBytesMax = 2 * 1048576;
    // The classes' slots: kFrontClassDepth per small class, then kFrontLargeDepth per larger class, so that
    // classes lie on lines of their own and spread over the cache evenly.
    static constexpr size_t kFrontSlotCount =
        kFrontSmallClassCount * kFrontClassDepth + (kFrontClassCount - kFrontSmallClassCount) * kFrontLargeDepth;
    static constexpr size_t kCacheLine = 64;
    static constexpr size_t kFrontMemoryBytes = kFrontSlotCount * sizeof(FrontSlot) + kCacheLine; // room to align
    FrontSlot* FrontSlotsOf(int index)
    {
        return index < kFrontSmallClassCount ? m_Front + index * kFrontClassDepth
                                             : m_Front + kFrontSmallClassCount * kFrontClassDepth +
                                                   (index - kFrontSmallClassCount) * kFrontLargeDepth;
    }

    struct LargeAllocation
    {
        LargeAllocation* next;
        char* systemBlock;
        char* userBlock;
        size_t systemSize;
        size_t size;
    };

    HeapPool*& ListFor(size_t roundedSize) { return roundedSize < m_SplitSize ? m_SmallPools : m_LargePools; }
    bool RoundRequest(size_t size, size_t alignment, size_t* rounded);
    void* AllocateFromPools(HeapPool*& list, size_t rounded, size_t alignment, HeapPool** pool);
    HeapPool* TakeSparePool(size_t size, size_t rounded, size_t alignment, void** block);
    void ReturnToPool(HeapPool* pool, void* block, size_t size, bool mayKeep);
    void ReleaseEmptyPool(HeapPool*& list, HeapPool* pool);
    void* AllocateFromNewPool(HeapPool*& list, size_t size, size_t rounded, size_t alignment, HeapPool** pool);
    void* AllocateFromHeapPools(size_t size, size_t rounded, size_t alignment);
    void* TakeFromHeapPools(HeapPool*& list, size_t size, size_t rounded, size_t alignment, HeapPool** pool);
    void* TakeFromFront(size_t rounded, size_t alignment);
    int NearestKeptClass(int index) const;
    void MarkFrontClass(int index, bool kept);
    size_t& FrontBytesOf(int index) { return index < kFrontSmallClassCount ? m_FrontBytes : m_FrontLargeBytes; }
    bool KeepInFront(HeapPool* pool, void* block, size_t size);
    void FlushFront(HeapPool* pool);
    void* AllocateFromSlab(size_t blockSize);
    bool OpenSlab(SlabCursor& cursor, size_t blockSize);
    void CloseSlab(SlabCursor& cursor);
    void FreeSlabBlock(void* block);
    void ReleaseSlab(Slab* slab);
    bool CheckSlab(const Slab& slab) const;
    void* AllocateLarge(size_t size, size_t alignment);
    LargeAllocation* AllocateLargeRecord(size_t size, size_t systemSize);
    LargeAllocation* TakeSpareLarge(size_t systemSize);
    void ReleaseLarge(LargeAllocation* record);
    void FreeSpare(size_t limit);
    void GiveBackSpare(char* memory, size_t size, void* record, size_t recordSize);
    static bool InPool(const HeapPool& pool, const void* block)
    {
        return block >= pool.memory && block < pool.memory + pool.size;
    }
    HeapPool* FindPool(const void* block) const;
    HeapPool* FindPoolOfFreedBlock(const void* block);
    LargeAllocation* FindLarge(const void* block) const;
    void LinkFront(HeapPool*& list, HeapPool* pool);
    void Unlink(HeapPool*& list, HeapPool* pool);
    bool NeedsLockForQuery() const;

    size_t m_SplitSize;
    HeapPool* m_SmallPools = nullptr;
    HeapPool* m_LargePools = nullptr;
    Mutex m_Lock;
    bool m_UseLocking;
    size_t m_PoolSize;
    size_t m_SlabBytesMax; // 0: the pools are too small for slabs
    LargeAllocation* m_LargeAllocations = nullptr;
    // Empty pools kept for reuse, linked through `next`; their pages are already touched.
    HeapPool* m_SparePools = nullptr;
    // Freed large blocks kept for reuse, linked through `next`, counted in the spare bytes.
    LargeAllocation* m_SpareLarge = nullptr;
    // The pools of the last frees, latest first: a load's objects are freed in runs from one pool, and mixed
    // sizes spread over the small pools and a few large ones, so this spares the walk over every pool of the
    // heap for most frees.
    static constexpr int kLastFreePoolCount = 4;
    HeapPool* m_LastFreePools[kLastFreePoolCount] = {};
    size_t m_SparePoolBytes = 0;
    size_t m_SparePoolLimit = 0;
    FrontSlot* m_Front = nullptr; // made on the first block kept, inside m_FrontMemory, on a line boundary
    void* m_FrontMemory = nullptr;
    size_t m_FrontBytes = 0;
    size_t m_FrontLargeBytes = 0;
    uint64_t m_FrontKept[kFrontClassCount / 64] = {}; // the classes holding a block
    uint8_t m_FrontCounts[kFrontClassCount] = {};
    // Every slab of the heap, for the integrity check; linked through the slabs' records.
    Slab* m_Slabs = nullptr;
};
