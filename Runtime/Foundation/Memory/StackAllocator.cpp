#include "Runtime/Foundation/Memory/StackAllocator.h"

#include "Runtime/Foundation/Memory/LowLevelAllocator.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kGrowthDoublingLimit = 1048576;
constexpr size_t kHeaderSize = sizeof(StackAllocator::BlockHeader);
} // namespace

StackAllocator::StackAllocator(size_t blockSize, int overflowLabel, const char* name)
    : Allocator(name), m_Block(static_cast<char*>(LowLevelAllocate(blockSize))), m_BlockSize(m_Block ? blockSize : 0),
      m_OverflowLabel(overflowLabel)
{
    m_TotalReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    LowLevelFree(m_Block, m_BlockSize);
}

StackAllocator::BlockHeader* StackAllocator::HeaderOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - kHeaderSize);
}

bool StackAllocator::InStackBlock(const void* block) const
{
    const char* address = static_cast<const char*>(block);
    return m_Block && address >= m_Block && address < m_Block + m_BlockSize;
}

char* StackAllocator::Top() const
{
    if (!m_LastBlock)
        return m_Block;
    return static_cast<char*>(m_LastBlock) + SizeOf(m_LastBlock);
}

Allocator* StackAllocator::OverflowAllocator() const
{
    return GetMemorySystem()->GetAllocator(m_OverflowLabel);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    size_t header = AlignSize(kHeaderSize, alignment);
    size_t need = header + AlignSize(size, alignment);
    char* start = reinterpret_cast<char*>(AlignSize(reinterpret_cast<uintptr_t>(Top()), alignment));
    char* end = m_Block + m_BlockSize;
    if (m_Block && start >= m_Block && start <= end && static_cast<size_t>(end - start) >= need && size < need) {
        char* user = start + header;
        BlockHeader* blockHeader = HeaderOf(user);
        blockHeader->previous = m_LastBlock;
        blockHeader->sizeWord = size * 2;
        RegisterAllocation(size, kHeaderSize);
        m_LastBlock = user;
        return user;
    }

    Allocator* overflow = OverflowAllocator();
    void* block = overflow ? overflow->Allocate(size, AlignSize(alignment, 16)) : nullptr;
    if (block) {
        m_OverflowBytes += overflow->GetPtrSize(block);
        m_PeakOverflowBytes = std::max(m_PeakOverflowBytes, m_OverflowBytes);
    }
    return block;
}

void StackAllocator::Deallocate(void* block)
{
    TryDeallocate(block);
}

bool StackAllocator::TryDeallocate(void* block)
{
    if (!block)
        return true;
    if (block == m_LastBlock || InStackBlock(block)) {
        BlockHeader* header = HeaderOf(block);
        RegisterDeallocation(header->sizeWord >> 1, kHeaderSize);
        header->sizeWord |= 1;
        if (block == m_LastBlock) {
            // Blocks freed out of order are reclaimed once everything above them is free.
            m_LastBlock = header->previous;
            while (m_LastBlock && IsFreed(m_LastBlock))
                m_LastBlock = HeaderOf(m_LastBlock)->previous;
        }
        return true;
    }
    Allocator* overflow = OverflowAllocator();
    m_OverflowBytes -= overflow->GetPtrSize(block);
    overflow->Deallocate(block);
    return true;
}

bool StackAllocator::Contains(const void* block)
{
    if (block && block == m_LastBlock)
        return true;
    if (m_LastBlock && InStackBlock(block))
        return true;
    Allocator* overflow = OverflowAllocator();
    return overflow && overflow->Contains(block);
}

size_t StackAllocator::GetPtrSize(const void* block)
{
    if (InStackBlock(block))
        return SizeOf(block);
    return OverflowAllocator()->GetPtrSize(block);
}

void* StackAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (!block)
        return Allocate(size, alignment);
    if (!InStackBlock(block)) {
        Allocator* overflow = OverflowAllocator();
        size_t oldSize = overflow->GetPtrSize(block);
        void* fresh = overflow->Reallocate(block, size, AlignSize(alignment, 16));
        if (fresh) {
            m_OverflowBytes = m_OverflowBytes - oldSize + overflow->GetPtrSize(fresh);
            m_PeakOverflowBytes = std::max(m_PeakOverflowBytes, m_OverflowBytes);
        }
        return fresh;
    }

    size_t current = SizeOf(block);
    char* end = m_Block + m_BlockSize;
    size_t roomAfterTop = static_cast<size_t>(end - Top());
    bool resizable = block == m_LastBlock || size <= current;
    if (resizable && IsAligned(block, alignment) && size < current + roomAfterTop) {
        BlockHeader* header = HeaderOf(block);
        header->sizeWord = size * 2 | (header->sizeWord & 1);
        m_TotalAllocatedBytes = m_TotalAllocatedBytes - current + size;
        m_PeakAllocatedBytes = std::max(m_PeakAllocatedBytes, m_TotalAllocatedBytes);
        return block;
    }
    void* fresh = Allocate(size, alignment);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, std::min(current, size));
    TryDeallocate(block);
    return fresh;
}

void StackAllocator::FrameMaintenance(bool)
{
    if (m_LastBlock || m_OverflowBytes != 0 || m_PeakOverflowBytes == 0)
        return;
    size_t wanted = m_BlockSize + m_PeakOverflowBytes;
    size_t newSize = 1;
    while (newSize < wanted)
        newSize = newSize <= kGrowthDoublingLimit ? newSize * 2 : newSize + kGrowthDoublingLimit;
    char* block = static_cast<char*>(LowLevelAllocate(newSize));
    if (!block)
        return;
    LowLevelFree(m_Block, m_BlockSize);
    m_Block = block;
    m_BlockSize = newSize;
    m_TotalReservedBytes = newSize;
    m_OverflowBytes = 0;
    m_PeakOverflowBytes = 0;
}

bool StackAllocator::SetBlockSize(size_t size)
{
    if (m_LastBlock)
        return false;
    char* block = static_cast<char*>(LowLevelReallocate(m_Block, size, m_BlockSize));
    if (!block)
        return false;
    m_Block = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
    return true;
}
