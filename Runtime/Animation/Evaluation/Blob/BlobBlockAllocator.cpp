#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"

#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"

#include <algorithm>
#include <new>

namespace {
constexpr size_t kMaxBlockCapacity = UINT32_MAX;

uintptr_t AlignUp(uintptr_t address, size_t alignment)
{
    return (address + (alignment - 1)) & ~uintptr_t(alignment - 1);
}
} // namespace

BlobBlockAllocator::BlockHeader* BlobBlockAllocator::NewBlock(size_t capacity)
{
    // The capacity field is 32 bits: a larger room could not be recorded.
    if (capacity == 0 || capacity > kMaxBlockCapacity)
        return nullptr;
    void* memory = BlobRegionAllocate(kDataOffset + capacity, kBlockAlignment);
    if (!memory)
        return nullptr;
    auto* block = new (memory) BlockHeader;
    block->next = nullptr;
    block->dataStart = static_cast<char*>(memory) + kDataOffset;
    block->capacity = static_cast<uint32_t>(capacity);
    return block;
}

void BlobBlockAllocator::Append(BlockHeader* block)
{
    if (m_Current)
        m_Current->next = block;
    else
        m_Head = block;
    m_Current = block;
    m_Cursor = block->dataStart;
}

void* BlobBlockAllocator::Allocate(size_t size, size_t alignment)
{
    void* block = m_Refusing ? nullptr : TryAllocate(size, alignment);
    if (!block && !m_Refusing) {
        m_Refusing = true;
        m_RefusedSize = size;
    }
    return block;
}

void* BlobBlockAllocator::TryAllocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    ORBEL_ASSERT_MSG((alignment & (alignment - 1)) == 0, "a blob alignment must be a power of two");
    if ((alignment & (alignment - 1)) != 0 || size > kMaxBlockCapacity)
        return nullptr;

    // A request fits when its aligned start plus its size stays inside the block, so a reserved block holds
    // exactly the allocations that add up to its size.
    if (m_Current) {
        const uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_Current->dataStart) + m_Current->capacity;
        if (start <= end && size <= end - start) {
            m_Cursor = reinterpret_cast<char*>(start + size);
            return reinterpret_cast<void*>(start);
        }
    }

    // A block's data starts 16-byte aligned; a wider alignment needs the difference as slack.
    const size_t slack = alignment > kBlockAlignment ? alignment - kBlockAlignment : 0;
    if (size > kMaxBlockCapacity - slack)
        return nullptr;
    BlockHeader* block = NewBlock(std::max<size_t>(m_BlockSize, size + slack));
    if (!block)
        return nullptr;
    Append(block);
    const uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment);
    m_Cursor = reinterpret_cast<char*>(start + size);
    return reinterpret_cast<void*>(start);
}

bool BlobBlockAllocator::Reserve(size_t size)
{
    if (size == 0)
        return true;
    if (m_Refusing)
        return false;
    BlockHeader* block = NewBlock(size);
    if (!block)
        return false;
    Append(block);
    return true;
}

void BlobBlockAllocator::Release()
{
    for (BlockHeader* block = m_Head; block;) {
        BlockHeader* next = block->next;
        BlobRegionFree(block);
        block = next;
    }
    m_Head = nullptr;
    m_Current = nullptr;
    m_Cursor = nullptr;
    m_RefusedSize = 0;
    m_Refusing = false;
}

size_t BlobBlockAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const BlockHeader* block = m_Head; block; block = block->next)
        ++count;
    return count;
}

uint32_t BlobBlockAllocator::GetCurrentBlockCapacity() const
{
    return m_Current ? m_Current->capacity : 0;
}

size_t BlobBlockAllocator::GetCurrentBlockUsed() const
{
    return m_Current ? size_t(m_Cursor - m_Current->dataStart) : 0;
}
