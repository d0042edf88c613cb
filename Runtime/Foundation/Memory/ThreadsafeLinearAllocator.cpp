#include "Runtime/Foundation/Memory/ThreadsafeLinearAllocator.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/LowLevelAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr size_t kOverflowBit = 1u << 8;
constexpr size_t kIndexMask = 0xFF;
constexpr int kOffsetShift = 9;
constexpr uint32_t kMarkerMask = 0x0FFFFFFF;
constexpr int kFrameSlotCount = 4;
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name)
    : Allocator(name), m_BlockSize(blockSize), m_MaxBlocks(std::min(maxBlocks, static_cast<int>(kIndexMask) + 1))
{
    m_Blocks = static_cast<BlockRecord*>(LowLevelAllocate(sizeof(BlockRecord) * static_cast<size_t>(m_MaxBlocks)));
    if (!m_Blocks) {
        m_MaxBlocks = 0;
        return;
    }
    for (int i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) BlockRecord{nullptr, {0}, {0}};
    FindFreeBlock(-1);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    MutexLock lock(m_Lock);
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        LowLevelFree(m_Blocks[i].memory, m_BlockSize);
    LowLevelFree(m_Blocks, sizeof(BlockRecord) * static_cast<size_t>(m_MaxBlocks));
}

ThreadsafeLinearAllocator::BlockHeader* ThreadsafeLinearAllocator::HeaderOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - kHeaderSize);
}

// Makes an empty block current: a drained one first, else a new one while the maximum allows.
bool ThreadsafeLinearAllocator::FindFreeBlock(int current)
{
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (i != current && m_Blocks[i].liveCount.load(std::memory_order_acquire) == 0) {
            m_Blocks[i].used.store(0, std::memory_order_release);
            m_CurrentBlock.store(i, std::memory_order_release);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(LowLevelAllocate(m_BlockSize));
    if (!memory)
        return false;
    m_Blocks[count].memory = memory;
    m_Blocks[count].used.store(0, std::memory_order_release);
    m_BlockCount.fetch_add(1, std::memory_order_acq_rel);
    m_CurrentBlock.store(count, std::memory_order_release);
    return true;
}

void* ThreadsafeLinearAllocator::PlaceBlock(char* base, size_t size, size_t alignment, size_t tag)
{
    char* user = reinterpret_cast<char*>(AlignSize(reinterpret_cast<uintptr_t>(base) + kHeaderSize, alignment));
    BlockHeader* header = HeaderOf(user);
    header->size = size;
    header->offsetAndIndex = static_cast<size_t>(user - base) << kOffsetShift | tag;
    header->marker = (static_cast<size_t>(m_FrameSlot.load(std::memory_order_relaxed)) << 28) | kLiveMarker;
    return user;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t total, size_t size, size_t alignment)
{
    m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
    char* base = static_cast<char*>(AllocateWithOptions(total, 16, kMemTempOverflow, 0, "", __LINE__));
    if (!base) {
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    return PlaceBlock(base, size, alignment, kOverflowBit);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    size_t total = size + alignment + kHeaderSize - 1;
    if (total >= m_BlockSize || total < size)
        return AllocateOverflow(total, size, alignment);
    for (;;) {
        int index = m_CurrentBlock.load(std::memory_order_acquire);
        if (index < 0)
            return AllocateOverflow(total, size, alignment);
        BlockRecord& record = m_Blocks[index];
        record.liveCount.fetch_add(1, std::memory_order_acq_rel);
        size_t used = record.used.fetch_add(total, std::memory_order_acq_rel) + total;
        if (used <= m_BlockSize)
            return PlaceBlock(record.memory + used - total, size, alignment, static_cast<size_t>(index));
        record.liveCount.fetch_sub(1, std::memory_order_acq_rel);
        MutexLock lock(m_Lock);
        if (m_CurrentBlock.load(std::memory_order_acquire) == index && !FindFreeBlock(index)) {
            int expected = index;
            m_CurrentBlock.compare_exchange_strong(expected, -1);
        }
    }
}

void ThreadsafeLinearAllocator::ReviveBlock(int index)
{
    MutexLock lock(m_Lock);
    if (m_CurrentBlock.load(std::memory_order_acquire) != -1 ||
        m_Blocks[index].liveCount.load(std::memory_order_acquire) != 0)
        return;
    m_Blocks[index].used.store(0, std::memory_order_release);
    m_CurrentBlock.store(index, std::memory_order_release);
}

void ThreadsafeLinearAllocator::Deallocate(void* block)
{
    if (!block)
        return;
    BlockHeader* header = HeaderOf(block);
    if ((header->marker & kMarkerMask) != kLiveMarker) {
        ReportMessage("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, "", __LINE__,
                      kReportError);
        return;
    }
    header->marker = (header->marker & 0xFDCDCDCD) | 0x0DCDCDCD;
    size_t word = header->offsetAndIndex;
    if (word & kOverflowBit) {
        FreeWithLabel(static_cast<char*>(block) - (word >> kOffsetShift), kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    int index = static_cast<int>(word & kIndexMask);
    uint32_t live = m_Blocks[index].liveCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (live == 0 && m_CurrentBlock.load(std::memory_order_acquire) == -1)
        ReviveBlock(index);
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* block)
{
    Deallocate(block);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (!block)
        return Allocate(size, alignment);
    size_t stored = HeaderOf(block)->size;
    if (stored >= size && IsAligned(block, alignment))
        return block;
    void* fresh = Allocate(size, alignment);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, std::min(stored, size));
    Deallocate(block);
    return fresh;
}

bool ThreadsafeLinearAllocator::Contains(const void* block)
{
    const char* address = static_cast<const char*>(block);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (address >= m_Blocks[i].memory && address < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load(std::memory_order_acquire) >= 1) {
        Allocator* overflow = GetMemorySystem()->GetAllocator(kMemTempOverflow);
        return overflow && overflow->Contains(block);
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* block)
{
    return HeaderOf(block)->size;
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (m_Blocks[i].liveCount.load(std::memory_order_relaxed) != 0)
            total += std::min(m_Blocks[i].used.load(std::memory_order_relaxed), m_BlockSize);
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_BlockCount.load(std::memory_order_relaxed)) * m_BlockSize;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    m_FrameSlot.store((m_FrameSlot.load(std::memory_order_relaxed) + 1) % kFrameSlotCount, std::memory_order_relaxed);
    if (!cleanup)
        return;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (m_Blocks[i].liveCount.load(std::memory_order_acquire) != 0) {
            ReportMessage("There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact "
                          "performance",
                          0, "", __LINE__, kReportError);
            return;
        }
    }
}
