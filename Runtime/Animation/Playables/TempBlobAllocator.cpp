#include "Runtime/Animation/Playables/TempBlobAllocator.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

namespace {
uintptr_t AlignUp(uintptr_t address, size_t alignment)
{
    const uintptr_t step = alignment > 1 ? uintptr_t(alignment) : 1;
    return (address + step - 1) & ~(step - 1);
}
} // namespace

TempBlobAllocator::~TempBlobAllocator()
{
    // Newest first, as the stack takes them back.
    while (m_Chunk) {
        Chunk* previous = m_Chunk->previous;
        FreeWithLabel(m_Chunk, kMemTempAlloc);
        m_Chunk = previous;
    }
}

void* TempBlobAllocator::AllocateFromStack(size_t size, size_t alignment)
{
    if (size >= kReach)
        return nullptr;
    void* block = AllocateWithLabel(size, kMemTempAlloc, alignment, __FILE__, __LINE__);
    if (!block)
        return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (m_Anchor == 0) {
        m_Anchor = address;
        return block;
    }
    // Both ends of the block within kReach of the anchor keep any two blocks within a 32-bit offset.
    const uintptr_t low = address < m_Anchor ? m_Anchor - address : address - m_Anchor;
    if (low < kReach && (address + size < m_Anchor || address + size - m_Anchor < kReach))
        return block;
    FreeWithLabel(block, kMemTempAlloc);
    return nullptr;
}

void* TempBlobAllocator::Carve(size_t size, size_t alignment)
{
    // An empty block still takes a byte: two blocks at one address would let giving back the first rewind under
    // the second.
    size = size ? size : 1;
    const uintptr_t start = AlignUp(m_Next, alignment);
    if (!m_Chunk || start < m_Next || start > m_End || m_End - start < size)
        return nullptr;
    m_Next = start + size;
    m_Latest = start;
    return reinterpret_cast<void*>(start);
}

void* TempBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (void* block = Carve(size, alignment))
        return block;
    // A block that would take much of a chunk gets its own. Chunks are all one size, so where temporaries come
    // from a heap that keeps each size apart (threads without a stack of their own) they still lie together.
    if (size >= kChunkSize / 2 || alignment >= kChunkSize / 4)
        return AllocateFromStack(size, alignment);
    void* memory = AllocateFromStack(kChunkSize, alignof(std::max_align_t));
    if (!memory)
        return nullptr;
    Chunk* chunk = static_cast<Chunk*>(memory);
    chunk->previous = m_Chunk;
    m_Chunk = chunk;
    m_Next = reinterpret_cast<uintptr_t>(chunk) + sizeof(Chunk);
    m_End = reinterpret_cast<uintptr_t>(chunk) + kChunkSize;
    m_Latest = 0;
    return Carve(size, alignment);
}

bool TempBlobAllocator::IsCarved(uintptr_t address) const
{
    for (const Chunk* chunk = m_Chunk; chunk; chunk = chunk->previous) {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(chunk);
        if (address >= begin && address - begin < kChunkSize)
            return true;
    }
    return false;
}

void TempBlobAllocator::Deallocate(void* block)
{
    if (!block)
        return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (address == m_Latest) {
        m_Next = m_Latest;
        m_Latest = 0;
        return;
    }
    if (!IsCarved(address))
        FreeWithLabel(block, kMemTempAlloc);
}
