#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/LowLevelAllocator.h"
#include "Runtime/Foundation/Memory/Tlsf.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/mman.h>

namespace {
constexpr int kLargeAllocationAttempts = 5;
constexpr unsigned char kPadFill = 0xAA;
// A pool taken while a heap grows in bulk: one large page (see LowLevelAllocate).
constexpr size_t kBulkPoolSize = size_t(2) << 20;

void SleepSeconds(double seconds)
{
    timespec request;
    request.tv_sec = static_cast<time_t>(seconds);
    request.tv_nsec = static_cast<long>((seconds - static_cast<double>(request.tv_sec)) * 1e9);
    while (nanosleep(&request, &request) != 0) {
    }
}

// Faults in the whole page range of a fresh pool with one call: filling a pool block by block takes a fault
// per page, each far dearer than the kernel's own loop over the same pages.
void PopulatePool(char* memory, size_t size)
{
#if defined(MADV_POPULATE_WRITE)
    const uintptr_t page = 4096;
    uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE); // a refusal only costs the faults
#else
    (void)memory;
    (void)size;
#endif
}

} // namespace

// A slab: its record, then its blocks, each behind a header of a pool block's shape: the slab where a pool block
// names its previous neighbour, then the size word with kSlabBlockBit, and kFreedSlabBlockBit once freed.
struct DynamicHeapAllocator::Slab
{
    Slab* prev;
    Slab* next;
    HeapPool* pool;
    size_t blockSize;
    uint32_t capacity;
    uint32_t handedOut; // kSlabOpen while a thread cuts from it
    // Blocks not freed; while open also the blocks not yet handed out and one for the cutting thread, so that
    // frees of every block handed out so far never release a slab still in use.
    uint32_t live;
    uint32_t check; // SlabCheck of the fields that never change
};

struct DynamicHeapAllocator::SlabCursor
{
    DynamicHeapAllocator* heap;
    Slab* slab;
    size_t blockSize;
    char* next;
    uint32_t remaining;
    size_t nextSlabBytes;
};

namespace {
using Slab = DynamicHeapAllocator::Slab;
using SlabCursor = DynamicHeapAllocator::SlabCursor;

struct SlabBlockHeader
{
    Slab* slab;
    size_t sizeWord;
};
static_assert(sizeof(Slab) % 16 == 0 && sizeof(SlabBlockHeader) == 16, "slab blocks stay 16-byte aligned");

constexpr size_t kFreedSlabBlockBit = 1;
constexpr size_t kSlabBlockBit = 4; // a bit pool blocks leave clear
constexpr uint32_t kSlabOpen = UINT32_MAX;
constexpr size_t kSlabStrideOverhead = sizeof(SlabBlockHeader);

SlabBlockHeader& SlabHeaderOf(const void* block)
{
    return reinterpret_cast<SlabBlockHeader*>(const_cast<void*>(block))[-1];
}

bool IsSlabBlock(const void* block)
{
    return (SlabHeaderOf(block).sizeWord & kSlabBlockBit) != 0;
}

uint32_t SlabCheck(const Slab& slab)
{
    uint64_t mixed = reinterpret_cast<uintptr_t>(&slab) ^ (reinterpret_cast<uintptr_t>(slab.pool) << 1) ^
                     (uint64_t(slab.blockSize) << 32) ^ slab.capacity;
    mixed *= 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(mixed >> 32) | 1; // never 0, the mark of a released slab
}

constexpr int kSlabCursorCount = 8;

// The largest size of the request grid (RoundRequest's: 16-byte steps up to 512 bytes, 32 steps per power of two
// above) not above the given one.
size_t FloorToRequestGrid(size_t size)
{
    if (size <= 512)
        return size & ~size_t(15);
    const size_t step = size_t(1) << (63 - __builtin_clzll(size) - 5);
    return size & ~(step - 1);
}

// The largest slab: an equal share of a fresh pool on the request grid, so that a pool holds its slabs with little
// left over and its rest is still found for the last of them (a pool's search rounds sizes off the grid up).
size_t SlabBytesMaxFor(size_t poolSize)
{
    if (poolSize < TlsfPoolSizeMin())
        return 0;
    const size_t room = poolSize - TlsfPoolOverhead() + TlsfBlockHeaderSize();
    for (size_t share = 8;; share *= 2) {
        const size_t bytes = room / share > TlsfBlockHeaderSize() ? room / share - TlsfBlockHeaderSize() : 0;
        if (bytes <= DynamicHeapAllocator::kSlabBytesMax)
            return FloorToRequestGrid(bytes);
    }
}

// Constant-initialised and trivially destructible: usable without an initialisation check, also late in a
// thread's exit.
struct BulkSlabs
{
    SlabCursor cursors[kSlabCursorCount];
    int depth;
    int victim;
};
thread_local constinit BulkSlabs t_BulkSlabs = {};

// Front class of the request grid (RoundRequest's: 16-byte steps below 512 bytes, 32 steps per power of two
// above). A request takes the class of its size rounded up; a block serves the class of its size rounded down,
// so every block of a request's class is large enough for it.
[[gnu::always_inline]] inline int FrontClassOf(size_t size, bool roundUp)
{
    if (size < 512)
        return static_cast<int>((roundUp ? size + 15 : size) / 16) - 1;
    int log2 = 63 - __builtin_clzll(size);
    int shift = log2 - 5;
    size_t steps = size >> shift;
    if (roundUp && (size & ((size_t(1) << shift) - 1)) != 0 && ++steps == 64) {
        ++log2;
        steps = 32;
    }
    return 31 + (log2 - 9) * 32 + static_cast<int>(steps - 32);
}

size_t& LargeHeaderWord(void* userBlock)
{
    return reinterpret_cast<size_t*>(userBlock)[-1];
}

// Places a large block in its system block: pad, then the header word with the size, then the block.
char* PlaceLargeBlock(char* system, size_t size, size_t alignment)
{
    const size_t header = sizeof(size_t);
    size_t pad = alignment - 1 - ((reinterpret_cast<uintptr_t>(system) + header - 1) % alignment);
    char* user = system + pad + header;
    std::memset(system, kPadFill, pad);
    LargeHeaderWord(user) = size * 2 | (pad != 0 ? 1 : 0);
    if (pad != 0)
        LargeHeaderWord(user - header) = pad;
    return user;
}
} // namespace

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name)
    : Allocator(name), m_SplitSize(splitSize), m_UseLocking(useLocking), m_PoolSize(poolSize),
      m_SlabBytesMax(SlabBytesMaxFor(poolSize))
{
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    // A slab this thread cuts from must not outlive its heap: it goes with the pools. Slabs are cut from only
    // within a bulk scope, so other threads cut from none of a heap that is being destroyed.
    for (SlabCursor& cursor : t_BulkSlabs.cursors) {
        if (cursor.heap == this)
            cursor = SlabCursor{};
    }
    MutexLock lock(m_Lock);
    for (HeapPool** list : {&m_SmallPools, &m_LargePools}) {
        while (*list) {
            HeapPool* pool = *list;
            Unlink(*list, pool);
            LowLevelFree(pool->memory, pool->size);
            LowLevelFree(pool, sizeof(HeapPool));
        }
    }
    SetSparePoolLimit(0);
    if (m_FrontMemory)
        LowLevelFree(m_FrontMemory, kFrontMemoryBytes);
}

void DynamicHeapAllocator::SetSparePoolLimit(size_t bytes)
{
    MutexLock lock(m_Lock);
    m_SparePoolLimit = bytes;
    FreeSpare(bytes);
}

// Gives spare pools, then spare large blocks, back to the system until at most `limit` bytes are kept.
void DynamicHeapAllocator::FreeSpare(size_t limit)
{
    while (m_SparePools && m_SparePoolBytes > limit) {
        HeapPool* pool = m_SparePools;
        m_SparePools = pool->next;
        GiveBackSpare(pool->memory, pool->size, pool, sizeof(HeapPool));
    }
    while (m_SpareLarge && m_SparePoolBytes > limit) {
        LargeAllocation* record = m_SpareLarge;
        m_SpareLarge = record->next;
        GiveBackSpare(record->systemBlock, record->systemSize, record, sizeof(LargeAllocation));
    }
}

void DynamicHeapAllocator::GiveBackSpare(char* memory, size_t size, void* record, size_t recordSize)
{
    m_SparePoolBytes -= size;
    m_TotalReservedBytes -= size;
    LowLevelFree(memory, size);
    LowLevelFree(record, recordSize);
}

bool DynamicHeapAllocator::NeedsLockForQuery() const
{
    return m_UseLocking || !IsMainThread();
}

void DynamicHeapAllocator::LinkFront(HeapPool*& list, HeapPool* pool)
{
    if (!list) {
        pool->prev = pool->next = pool;
    } else {
        pool->next = list;
        pool->prev = list->prev;
        list->prev->next = pool;
        list->prev = pool;
    }
    list = pool;
    pool->list = &list;
}

void DynamicHeapAllocator::Unlink(HeapPool*& list, HeapPool* pool)
{
    if (pool->next == pool) {
        list = nullptr;
        return;
    }
    pool->prev->next = pool->next;
    pool->next->prev = pool->prev;
    if (list == pool)
        list = pool->next;
}

// Rounds to the alignment and then to the TLSF step of the size's class, so that any block of the free list
// TLSF picks is large enough; false when that overflows.
bool DynamicHeapAllocator::RoundRequest(size_t size, size_t alignment, size_t* rounded)
{
    if (size > SIZE_MAX - (alignment - 1))
        return false;
    size_t value = AlignSize(size, alignment);
    if (value > 32) {
        int log2 = 63 - __builtin_clzll(value);
        size_t step = size_t(1) << (log2 - 5);
        if (value > SIZE_MAX - (step - 1))
            return false;
        value = AlignSize(value, step);
    }
    *rounded = value;
    return true;
}

void* DynamicHeapAllocator::AllocateFromPools(HeapPool*& list, size_t rounded, size_t alignment, HeapPool** pool)
{
    if (!list)
        return nullptr;
    HeapPool* first = list;
    for (HeapPool* candidate = first->prev;; candidate = candidate->prev) {
        if (void* block = TlsfAllocateAligned(candidate->tlsf, alignment, rounded)) {
            MutexLock lock(m_Lock);
            Unlink(list, candidate);
            LinkFront(list, candidate);
            *pool = candidate;
            return block;
        }
        if (candidate == first)
            break;
    }
    return nullptr;
}

// An empty pool kept from earlier use serves before fresh system memory: its pages are resident already, where
// a fresh pool takes a page fault on every page its blocks first touch (most of the cost of filling a heap
// during a load, and again on every later load after the pools went back).
DynamicHeapAllocator::HeapPool* DynamicHeapAllocator::TakeSparePool(size_t size, size_t rounded, size_t alignment,
                                                                    void** block)
{
    for (HeapPool** link = &m_SparePools; *link; link = &(*link)->next) {
        HeapPool* pool = *link;
        if (pool->size <= 2 * size)
            continue;
        if (void* taken = TlsfAllocateAligned(pool->tlsf, alignment, rounded)) {
            *link = pool->next;
            m_SparePoolBytes -= pool->size;
            *block = taken;
            return pool;
        }
    }
    return nullptr;
}

void* DynamicHeapAllocator::AllocateFromNewPool(HeapPool*& list, size_t size, size_t rounded, size_t alignment,
                                                HeapPool** pool)
{
    void* spareBlock = nullptr;
    if (HeapPool* spare = TakeSparePool(size, rounded, alignment, &spareBlock)) {
        {
            MutexLock lock(m_Lock);
            LinkFront(list, spare);
        }
        *pool = spare;
        return spareBlock;
    }
    // A heap that keeps spare pools and already fills another pool is growing in bulk (a load): the new pool
    // will be used whole, so it is taken at least a large page big and its pages are taken at once. A heap's
    // first pool faults page by page.
    const bool growingInBulk = m_SparePoolLimit != 0 && list;
    const size_t firstCandidate = growingInBulk ? std::max(m_PoolSize, kBulkPoolSize) : m_PoolSize;
    for (size_t candidate = firstCandidate; candidate > 2 * size; candidate /= 2) {
        if (candidate < TlsfPoolSizeMin())
            return nullptr;
        // A heap's first pool may stay nearly empty: large pages would clear memory nothing uses.
        char* memory = static_cast<char*>(list ? LowLevelAllocate(candidate) : LowLevelAllocateSmallPages(candidate));
        if (!memory)
            continue;
        if (growingInBulk)
            PopulatePool(memory, candidate);
        HeapPool* record = static_cast<HeapPool*>(LowLevelAllocate(sizeof(HeapPool)));
        TlsfControl* tlsf = record ? TlsfCreate(memory, candidate) : nullptr;
        void* block = tlsf ? TlsfAllocateAligned(tlsf, alignment, rounded) : nullptr;
        if (!block) {
            // A pool too small for this request would stay empty for ever: give it back.
            LowLevelFree(record, sizeof(HeapPool));
            LowLevelFree(memory, candidate);
            return nullptr;
        }
        *record = HeapPool{nullptr, nullptr, tlsf, memory, candidate, 0, nullptr, 0};
        m_TotalReservedBytes += candidate;
        {
            MutexLock lock(m_Lock);
            LinkFront(list, record);
        }
        *pool = record;
        return block;
    }
    return nullptr;
}

// A freed large block kept from earlier use serves a request that fits it and needs at least half of it: its
// pages are resident already, where fresh system memory takes a page fault on every page (the file tables a
// load reads are large blocks of about the same size on every load).
DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::TakeSpareLarge(size_t systemSize)
{
    LargeAllocation** best = nullptr;
    for (LargeAllocation** link = &m_SpareLarge; *link; link = &(*link)->next) {
        size_t spareSize = (*link)->systemSize;
        if (spareSize >= systemSize && spareSize / 2 <= systemSize && (!best || spareSize < (*best)->systemSize))
            best = link;
    }
    if (!best)
        return nullptr;
    LargeAllocation* record = *best;
    *best = record->next;
    m_SparePoolBytes -= record->systemSize;
    m_TotalReservedBytes -= record->systemSize;
    return record;
}

// Keeps a freed large block (already unlinked and unaccounted) while the spare limit allows, else frees it.
void DynamicHeapAllocator::ReleaseLarge(LargeAllocation* record)
{
    if (m_SparePoolBytes + record->systemSize <= m_SparePoolLimit) {
        record->next = m_SpareLarge;
        m_SpareLarge = record;
        m_SparePoolBytes += record->systemSize;
        m_TotalReservedBytes += record->systemSize;
        return;
    }
    LowLevelFree(record->systemBlock, record->systemSize);
    LowLevelFree(record, sizeof(LargeAllocation));
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, size_t alignment)
{
    size_t systemSize = size + GetLargeAllocationOverhead(alignment);
    LargeAllocation* record = nullptr;
    {
        MutexLock lock(m_Lock);
        record = TakeSpareLarge(systemSize);
    }
    if (!record)
        record = AllocateLargeRecord(size, systemSize);
    if (!record)
        return nullptr;
    record->size = size;
    record->userBlock = PlaceLargeBlock(record->systemBlock, size, alignment);
    MutexLock lock(m_Lock);
    record->next = m_LargeAllocations;
    m_LargeAllocations = record;
    m_TotalReservedBytes += size;
    RegisterAllocation(size, record->systemSize - size);
    return record->userBlock;
}

DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::AllocateLargeRecord(size_t size, size_t systemSize)
{
    char* system = nullptr;
    for (int attempt = 1; attempt <= kLargeAllocationAttempts; ++attempt) {
        system = static_cast<char*>(LowLevelAllocate(systemSize));
        if (system)
            break;
        if (attempt == kLargeAllocationAttempts) {
            PrintToLog("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                       static_cast<unsigned long long>(size));
            return nullptr;
        }
        PrintToLog("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation "
                   "%llu.\n",
                   attempt, static_cast<unsigned long long>(size));
        SleepSeconds(attempt * 0.05);
    }
    LargeAllocation* record = static_cast<LargeAllocation*>(LowLevelAllocate(sizeof(LargeAllocation)));
    if (!record) {
        LowLevelFree(system, systemSize);
        return nullptr;
    }
    *record = LargeAllocation{nullptr, system, nullptr, systemSize, 0};
    return record;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment)
{
    size_t rounded = 0;
    if (!RoundRequest(size, alignment, &rounded)) {
        ReportMessage("Size overflow in allocator.", 0, "", __LINE__, kReportInternalError);
        return nullptr;
    }
    if (t_BulkSlabs.depth > 0 && alignment <= 16 && rounded <= kRunBlockSizeMax) {
        if (void* block = AllocateFromSlab(AlignSize(rounded, 16)))
            return block;
    }
    if (void* block = AllocateFromHeapPools(size, rounded, alignment))
        return block;
    // Outside the heap lock: under memory pressure the large path prints and sleeps, and printing takes the log
    // lock, under which the log code allocates.
    return AllocateLarge(size, alignment);
}

[[gnu::always_inline]] inline void* DynamicHeapAllocator::AllocateFromHeapPools(size_t size, size_t rounded,
                                                                                size_t alignment)
{
    ConditionalLock<Mutex> lock(m_Lock, m_UseLocking);
    if (void* block = TakeFromFront(rounded, alignment))
        return block;
    HeapPool* pool = nullptr;
    void* block = TakeFromHeapPools(ListFor(rounded), size, rounded, alignment, &pool);
    if (!block)
        return nullptr;
    ++pool->allocationCount;
    RegisterAllocation(TlsfBlockSize(block), 0);
    return block;
}

// The front's operations run under the heap's lock where it locks.
[[gnu::always_inline]] inline void* DynamicHeapAllocator::TakeFromFront(size_t rounded, size_t alignment)
{
    if (!m_Front || alignment > 16 || rounded > kFrontLargeSizeMax)
        return nullptr;
    int index = FrontClassOf(rounded, true);
    if (index >= kFrontSmallClassCount) {
        index = NearestKeptClass(index);
        if (index < 0)
            return nullptr;
    }
    uint8_t& count = m_FrontCounts[index];
    if (count == 0)
        return nullptr;
    const FrontSlot slot = FrontSlotsOf(index)[--count];
    if (count == 0)
        MarkFrontClass(index, false);
    HeapPool* pool = slot.pool;
    --pool->frontCount;
    ++pool->allocationCount;
    const size_t size = slot.Size();
    FrontBytesOf(index) -= size;
    RegisterAllocation(size, 0);
    return slot.Block();
}

// The first class from `index` on, within the window, that holds a block; -1 for none.
[[gnu::always_inline]] inline int DynamicHeapAllocator::NearestKeptClass(int index) const
{
    const int end = std::min(index + kFrontLargeWindow, kFrontClassCount);
    for (int word = index / 64; word * 64 < end; ++word) {
        uint64_t bits = m_FrontKept[word];
        if (word == index / 64)
            bits &= ~uint64_t(0) << (index % 64);
        if (bits) {
            int found = word * 64 + __builtin_ctzll(bits);
            return found < end ? found : -1;
        }
    }
    return -1;
}

void DynamicHeapAllocator::MarkFrontClass(int index, bool kept)
{
    uint64_t bit = uint64_t(1) << (index % 64);
    m_FrontKept[index / 64] = kept ? m_FrontKept[index / 64] | bit : m_FrontKept[index / 64] & ~bit;
}

[[gnu::always_inline]] inline bool DynamicHeapAllocator::KeepInFront(HeapPool* pool, void* block, size_t size)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (size > kFrontLargeSizeMax || (address >> kFrontSizeShift) != 0)
        return false;
    int index = FrontClassOf(size, false);
    if (index < kFrontSmallClassCount ? size > kFrontBlockSizeMax || m_FrontBytes + size > kFrontBytesMax
                                      : m_FrontLargeBytes + size > kFrontLargeBytesMax)
        return false;
    if (!m_Front) {
        m_FrontMemory = LowLevelAllocate(kFrontMemoryBytes);
        if (!m_FrontMemory)
            return false;
        m_Front = reinterpret_cast<FrontSlot*>(AlignPointer(static_cast<char*>(m_FrontMemory), kCacheLine));
    }
    uint8_t& count = m_FrontCounts[index];
    if (index < kFrontSmallClassCount
            ? count >= kFrontClassDepth || (count + 1) * size > std::max(kFrontClassBytes, size)
            : count >= kFrontLargeDepth)
        return false;
    FrontSlotsOf(index)[count] = FrontSlot{address | (uintptr_t(size >> 4) << kFrontSizeShift), pool};
    if (count++ == 0)
        MarkFrontClass(index, true);
    ++pool->frontCount;
    FrontBytesOf(index) += size;
    return true;
}

void DynamicHeapAllocator::FlushFront(HeapPool* pool)
{
    for (int i = 0; i < kFrontClassCount && pool->frontCount > 0; ++i) {
        FrontSlot* slots = FrontSlotsOf(i);
        uint32_t kept = 0;
        for (uint32_t j = 0; j < m_FrontCounts[i]; ++j) {
            if (slots[j].pool != pool) {
                slots[kept++] = slots[j];
                continue;
            }
            --pool->frontCount;
            FrontBytesOf(i) -= slots[j].Size();
            TlsfFree(pool->tlsf, slots[j].Block());
        }
        m_FrontCounts[i] = static_cast<uint8_t>(kept);
        if (kept == 0)
            MarkFrontClass(i, false);
    }
}

// Under the heap's lock where it locks; the caller counts the block.
void* DynamicHeapAllocator::TakeFromHeapPools(HeapPool*& list, size_t size, size_t rounded, size_t alignment,
                                              HeapPool** pool)
{
    void* block = nullptr;
    if (size < m_PoolSize && list) {
        block = TlsfAllocateAligned(list->tlsf, alignment, rounded);
        if (block)
            *pool = list;
    }
    if (!block && size < m_PoolSize / 4) {
        block = AllocateFromPools(list, rounded, alignment, pool);
        if (!block)
            block = AllocateFromNewPool(list, size, rounded, alignment, pool);
    }
    return block;
}

void DynamicHeapAllocator::BeginBulkAllocation()
{
    ++t_BulkSlabs.depth;
}

void DynamicHeapAllocator::EndBulkAllocation()
{
    if (t_BulkSlabs.depth == 0 || --t_BulkSlabs.depth > 0)
        return;
    for (SlabCursor& cursor : t_BulkSlabs.cursors) {
        if (cursor.heap)
            cursor.heap->CloseSlab(cursor);
        cursor = SlabCursor{};
    }
}

// Hands out the next block of the thread's slab of this heap and size, opening a new slab when it is used up.
// The blocks are never touched by another thread before they are handed out, so this takes no lock.
void* DynamicHeapAllocator::AllocateFromSlab(size_t blockSize)
{
    SlabCursor* cursor = nullptr;
    for (SlabCursor& each : t_BulkSlabs.cursors) {
        if (each.heap == this && each.blockSize == blockSize) {
            cursor = &each;
            break;
        }
        if (!each.heap && !cursor)
            cursor = &each;
    }
    if (!cursor) {
        cursor = &t_BulkSlabs.cursors[t_BulkSlabs.victim];
        t_BulkSlabs.victim = (t_BulkSlabs.victim + 1) % kSlabCursorCount;
        cursor->heap->CloseSlab(*cursor);
        *cursor = SlabCursor{};
    }
    if (cursor->remaining == 0 && !OpenSlab(*cursor, blockSize))
        return nullptr;
    char* block = cursor->next;
    cursor->next += blockSize + kSlabStrideOverhead;
    --cursor->remaining;
    SlabHeaderOf(block) = SlabBlockHeader{cursor->slab, blockSize | kSlabBlockBit};
    return block;
}

// Closes the cursor's used-up slab, if any, and opens the next one of its size in one pool block; every block
// of it counts as allocated until it is closed.
bool DynamicHeapAllocator::OpenSlab(SlabCursor& cursor, size_t blockSize)
{
    CloseSlab(cursor);
    const size_t stride = blockSize + kSlabStrideOverhead;
    size_t bytes = cursor.heap == this ? cursor.nextSlabBytes : 0;
    bytes = std::min(bytes != 0 ? bytes : kSlabBytesMin, m_SlabBytesMax);
    const size_t capacity = bytes > sizeof(Slab) ? (bytes - sizeof(Slab)) / stride : 0;
    if (capacity < 2)
        return false; // a pool this small serves the request as ever
    ConditionalLock<Mutex> lock(m_Lock, m_UseLocking);
    HeapPool* pool = nullptr;
    // The slab lives among blocks of its blocks' size, in the pools of that size. It is taken at its exact size,
    // which is on the request grid when it is a pool's share (see SlabBytesMaxFor).
    char* memory = static_cast<char*>(TakeFromHeapPools(ListFor(blockSize), bytes, bytes, 16, &pool));
    if (!memory)
        return false;
    ++pool->allocationCount;
    const uint32_t count = static_cast<uint32_t>(capacity);
    Slab* slab = new (memory) Slab{nullptr, nullptr, pool, blockSize, count, kSlabOpen, count + 1, 0};
    slab->check = SlabCheck(*slab);
    {
        MutexLock listLock(m_Lock);
        slab->next = m_Slabs;
        if (m_Slabs)
            m_Slabs->prev = slab;
        m_Slabs = slab;
    }
    RegisterAllocations(capacity, capacity * blockSize);
    cursor = SlabCursor{this, slab, blockSize, memory + sizeof(Slab) + kSlabStrideOverhead, count, 2 * bytes};
    return true;
}

// The thread stops cutting from the cursor's slab: its blocks not handed out stop counting and their room goes
// back to the pool; the slab goes with them when no block of it is in use.
void DynamicHeapAllocator::CloseSlab(SlabCursor& cursor)
{
    Slab* slab = cursor.slab;
    if (!slab)
        return;
    cursor.slab = nullptr;
    cursor.next = nullptr;
    const uint32_t unused = cursor.remaining;
    cursor.remaining = 0;
    ConditionalLock<Mutex> lock(m_Lock, m_UseLocking);
    slab->handedOut = slab->capacity - unused;
    RegisterDeallocations(unused, unused * slab->blockSize);
    slab->live -= unused + 1;
    if (slab->live == 0) {
        ReleaseSlab(slab);
        return;
    }
    // Shrinking a used block keeps it in place.
    if (unused != 0)
        TlsfReallocateAligned(slab->pool->tlsf, slab, 16,
                              sizeof(Slab) + slab->handedOut * (slab->blockSize + kSlabStrideOverhead));
}

// Under the heap's lock where it locks. A second free of a block changes nothing.
void DynamicHeapAllocator::FreeSlabBlock(void* block)
{
    SlabBlockHeader& header = SlabHeaderOf(block);
    if (header.sizeWord & kFreedSlabBlockBit)
        return;
    header.sizeWord |= kFreedSlabBlockBit;
    Slab* slab = header.slab;
    RegisterDeallocation(slab->blockSize, 0);
    if (--slab->live == 0)
        ReleaseSlab(slab);
}

void DynamicHeapAllocator::ReleaseSlab(Slab* slab)
{
    {
        MutexLock listLock(m_Lock);
        if (slab->prev)
            slab->prev->next = slab->next;
        else
            m_Slabs = slab->next;
        if (slab->next)
            slab->next->prev = slab->prev;
    }
    slab->check = 0;
    // Not kept in the front: slabs are not taken from there, and its room serves every size once merged.
    ReturnToPool(slab->pool, slab, TlsfBlockSize(slab), false);
}

void* DynamicHeapAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (!block)
        return Allocate(size, alignment);
    if (size == 0) {
        Deallocate(block);
        return nullptr;
    }
    {
        ConditionalLock<Mutex> lock(m_Lock, m_UseLocking);
        if (HeapPool* pool = FindPool(block)) {
            size_t oldSize = TlsfBlockSize(block);
            if (IsSlabBlock(block)) {
                // A slab's block keeps its place and size: it serves any request it still holds.
                if (size <= oldSize && reinterpret_cast<uintptr_t>(block) % alignment == 0)
                    return block;
            } else if (void* fresh =
                           TlsfReallocateAligned(pool->tlsf, block, alignment, AlignSize(size, alignment))) {
                RegisterAllocation(TlsfBlockSize(fresh), 0);
                RegisterDeallocation(oldSize, 0);
                return fresh;
            }
        }
    }
    size_t oldSize = GetPtrSize(block);
    void* fresh = Allocate(size, alignment);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, std::min(oldSize, size));
    Deallocate(block);
    return fresh;
}

void DynamicHeapAllocator::Deallocate(void* block)
{
    TryDeallocate(block);
}

bool DynamicHeapAllocator::TryDeallocate(void* block)
{
    if (!block)
        return true;
    ConditionalLock<Mutex> lock(m_Lock, m_UseLocking);
    if (HeapPool* pool = FindPoolOfFreedBlock(block)) {
        if (IsSlabBlock(block)) {
            FreeSlabBlock(block);
            return true;
        }
        size_t size = TlsfBlockSize(block);
        RegisterDeallocation(size, 0);
        ReturnToPool(pool, block, size, true);
        return true;
    }

    LargeAllocation** link = &m_LargeAllocations;
    while (*link && (*link)->userBlock != block)
        link = &(*link)->next;
    LargeAllocation* record = *link;
    if (!record)
        return false;
    m_TotalReservedBytes -= record->size;
    RegisterDeallocation(record->size, record->systemSize - record->size);
    MutexLock listLock(m_Lock);
    *link = record->next;
    ReleaseLarge(record);
    return true;
}

// A pool block goes back: kept in the front while its pool holds other blocks (if it may be), else to the pool,
// and an emptied pool to the spare pools or the system.
[[gnu::always_inline]] inline void DynamicHeapAllocator::ReturnToPool(HeapPool* pool, void* block, size_t size,
                                                                      bool mayKeep)
{
    --pool->allocationCount;
    if (mayKeep && pool->allocationCount != 0 && KeepInFront(pool, block, size))
        return;
    TlsfFree(pool->tlsf, block);
    if (pool->allocationCount == 0) {
        FlushFront(pool);
        ReleaseEmptyPool(*pool->list, pool);
    }
}

void DynamicHeapAllocator::ReleaseEmptyPool(HeapPool*& list, HeapPool* pool)
{
    for (HeapPool*& last : m_LastFreePools) {
        if (last == pool)
            last = nullptr;
    }
    {
        MutexLock listLock(m_Lock);
        Unlink(list, pool);
    }
    if (m_SparePoolBytes + pool->size <= m_SparePoolLimit) {
        pool->next = m_SparePools;
        m_SparePools = pool;
        m_SparePoolBytes += pool->size;
        return;
    }
    LowLevelFree(pool->memory, pool->size);
    m_TotalReservedBytes -= pool->size;
    LowLevelFree(pool, sizeof(HeapPool));
}

DynamicHeapAllocator::HeapPool* DynamicHeapAllocator::FindPool(const void* block) const
{
    const char* address = static_cast<const char*>(block);
    for (HeapPool* first : {m_SmallPools, m_LargePools}) {
        if (!first)
            continue;
        HeapPool* pool = first;
        do {
            if (InPool(*pool, address))
                return pool;
            pool = pool->next;
        } while (pool != first);
    }
    return nullptr;
}

[[gnu::always_inline]] inline DynamicHeapAllocator::HeapPool*
DynamicHeapAllocator::FindPoolOfFreedBlock(const void* block)
{
    HeapPool* pool = m_LastFreePools[0];
    if (pool && InPool(*pool, block))
        return pool;
    int hit = 1;
    while (hit < kLastFreePoolCount && !(m_LastFreePools[hit] && InPool(*m_LastFreePools[hit], block)))
        ++hit;
    if (hit == kLastFreePoolCount) {
        pool = FindPool(block);
        if (!pool)
            return nullptr;
        hit = kLastFreePoolCount - 1; // the oldest makes room
    } else {
        pool = m_LastFreePools[hit];
    }
    // The pool trades places with the latest, which is cheaper than shifting every entry.
    m_LastFreePools[hit] = m_LastFreePools[0];
    m_LastFreePools[0] = pool;
    return pool;
}

DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLarge(const void* block) const
{
    for (LargeAllocation* record = m_LargeAllocations; record; record = record->next) {
        if (record->userBlock == block)
            return record;
    }
    return nullptr;
}

bool DynamicHeapAllocator::Contains(const void* block)
{
    ConditionalLock<Mutex> lock(m_Lock, NeedsLockForQuery());
    return FindPool(block) || FindLarge(block);
}

size_t DynamicHeapAllocator::GetPtrSize(const void* block)
{
    ConditionalLock<Mutex> lock(m_Lock, NeedsLockForQuery());
    if (FindPool(block))
        return TlsfBlockSize(block);
    return LargeHeaderWord(const_cast<void*>(block)) / 2;
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    MutexLock lock(m_Lock);
    bool valid = true;
    for (HeapPool* first : {m_SmallPools, m_LargePools}) {
        if (!first)
            continue;
        HeapPool* pool = first;
        do {
            valid = TlsfCheck(pool->tlsf) && TlsfCheckPool(pool->tlsf) && valid;
            pool = pool->next;
        } while (pool != first);
    }
    for (const Slab* slab = m_Slabs; slab; slab = slab->next) {
        // A damaged link is not followed.
        if (!FindPool(slab))
            return false;
        valid = CheckSlab(*slab) && valid;
    }
    return valid;
}

// A slab's record must be intact and lie in one of the heap's pools, inside a pool block that holds every block
// handed out; once closed, each of those blocks must name the slab with its size, and as many as it counts live
// must not be freed. An open slab's blocks are its thread's until closed.
bool DynamicHeapAllocator::CheckSlab(const Slab& slab) const
{
    if (slab.check != SlabCheck(slab) || FindPool(&slab) != slab.pool)
        return false;
    if (slab.handedOut == kSlabOpen)
        return slab.live >= 1 && slab.live <= slab.capacity + 1;
    const size_t stride = slab.blockSize + kSlabStrideOverhead;
    if (slab.handedOut > slab.capacity || TlsfBlockSize(&slab) < sizeof(Slab) + slab.handedOut * stride)
        return false;
    const char* block = reinterpret_cast<const char*>(&slab) + sizeof(Slab) + kSlabStrideOverhead;
    uint32_t live = 0;
    for (uint32_t i = 0; i < slab.handedOut; ++i, block += stride) {
        const SlabBlockHeader& header = SlabHeaderOf(block);
        if (header.slab != &slab || (header.sizeWord & ~kFreedSlabBlockBit) != (slab.blockSize | kSlabBlockBit))
            return false;
        live += (header.sizeWord & kFreedSlabBlockBit) == 0 ? 1 : 0;
    }
    return live == slab.live;
}
