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

// A thread's run of alike blocks carved from one heap at once, handed out front to back.
struct BlockRun
{
    DynamicHeapAllocator* heap;
    size_t blockSize;
    char* next;
    uint32_t remaining;
};

constexpr int kRunSlots = 8;

// Constant-initialised and trivially destructible: usable without an initialisation check, also late in a
// thread's exit.
struct BulkRuns
{
    BlockRun runs[kRunSlots];
    int depth;
    int victim;
};
thread_local constinit BulkRuns t_BulkRuns = {};

void ReturnRun(BlockRun& run)
{
    for (uint32_t i = 0; i < run.remaining; ++i)
        run.heap->Deallocate(run.next + i * (run.blockSize + TlsfBlockHeaderSize()));
    run = BlockRun{};
}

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
    : Allocator(name), m_SplitSize(splitSize), m_UseLocking(useLocking), m_PoolSize(poolSize)
{
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    // A run of this thread must not outlive its heap: its blocks go with the pools. Runs live only within a
    // bulk scope, so other threads hold none of a heap that is being destroyed.
    for (BlockRun& run : t_BulkRuns.runs) {
        if (run.heap == this)
            run = BlockRun{};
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
    for (size_t candidate = m_PoolSize; candidate > 2 * size; candidate /= 2) {
        if (candidate < TlsfPoolSizeMin())
            return nullptr;
        char* memory = static_cast<char*>(LowLevelAllocate(candidate));
        if (!memory)
            continue;
        // A heap that keeps spare pools and already fills another pool is growing in bulk (a load): the new
        // pool will be used whole, so its pages are taken at once. A heap's first pool faults page by page.
        if (m_SparePoolLimit != 0 && list)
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
    if (t_BulkRuns.depth > 0 && alignment <= 16 && rounded <= kRunBlockSizeMax) {
        if (void* block = AllocateFromRun(AlignSize(rounded, 16)))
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
    ++t_BulkRuns.depth;
}

void DynamicHeapAllocator::EndBulkAllocation()
{
    if (t_BulkRuns.depth == 0 || --t_BulkRuns.depth > 0)
        return;
    for (BlockRun& run : t_BulkRuns.runs) {
        if (run.heap)
            ReturnRun(run);
    }
}

// Hands out the next block of the thread's run of this heap and size, carving a new run when it is used up.
// The blocks are never touched by another thread before they are handed out, so this takes no lock.
void* DynamicHeapAllocator::AllocateFromRun(size_t blockSize)
{
    BlockRun* slot = nullptr;
    for (BlockRun& run : t_BulkRuns.runs) {
        if (run.heap == this && run.blockSize == blockSize) {
            slot = &run;
            break;
        }
        if (!run.heap && !slot)
            slot = &run;
    }
    if (!slot) {
        slot = &t_BulkRuns.runs[t_BulkRuns.victim];
        t_BulkRuns.victim = (t_BulkRuns.victim + 1) % kRunSlots;
        ReturnRun(*slot);
    }
    if (slot->remaining == 0) {
        uint32_t count = 0;
        char* first = CarveRun(blockSize, &count);
        if (!first)
            return nullptr;
        *slot = BlockRun{this, blockSize, first, count};
    }
    void* block = slot->next;
    slot->next += blockSize + TlsfBlockHeaderSize();
    --slot->remaining;
    return block;
}

// One heap block cut into a run of blocks of one size, each counted as its own allocation.
char* DynamicHeapAllocator::CarveRun(size_t blockSize, uint32_t* count)
{
    const size_t stride = blockSize + TlsfBlockHeaderSize();
    const size_t blocks = std::clamp<size_t>(kRunBytes / stride, 2, 64);
    const size_t runSize = blocks * stride - TlsfBlockHeaderSize();
    size_t runRounded = 0;
    if (!RoundRequest(runSize, 16, &runRounded))
        return nullptr;
    ConditionalLock<Mutex> lock(m_Lock, m_UseLocking);
    HeapPool* pool = nullptr;
    // The run's blocks live among blocks of their own size, in the pools of that size.
    char* first = static_cast<char*>(TakeFromHeapPools(ListFor(blockSize), runSize, runRounded, 16, &pool));
    if (!first)
        return nullptr;
    const size_t carved = TlsfSplitUsed(pool->tlsf, first, blockSize, blocks);
    if (carved == 0) {
        TlsfFree(pool->tlsf, first); // cannot happen: the block was asked for with room for every block
        return nullptr;
    }
    pool->allocationCount += static_cast<uint32_t>(carved);
    for (size_t i = 0; i < carved; ++i)
        RegisterAllocation(TlsfBlockSize(first + i * stride), 0);
    *count = static_cast<uint32_t>(carved);
    return first;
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
            if (void* fresh = TlsfReallocateAligned(pool->tlsf, block, alignment, AlignSize(size, alignment))) {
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
        size_t size = TlsfBlockSize(block);
        RegisterDeallocation(size, 0);
        --pool->allocationCount;
        if (pool->allocationCount != 0 && KeepInFront(pool, block, size))
            return true;
        TlsfFree(pool->tlsf, block);
        if (pool->allocationCount == 0) {
            FlushFront(pool);
            ReleaseEmptyPool(*pool->list, pool);
        }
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
    return valid;
}
