#include "Runtime/Animation/Playables/TempBlobAllocator.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

void* TempBlobAllocator::Allocate(size_t size, size_t alignment)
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

void TempBlobAllocator::Deallocate(void* block)
{
    if (block)
        FreeWithLabel(block, kMemTempAlloc);
}
