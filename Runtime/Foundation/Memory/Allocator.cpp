#include "Runtime/Foundation/Memory/Allocator.h"

#include <atomic>

namespace {
std::atomic<int> g_NextAllocatorIdentifier{0};
}

Allocator::Allocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(g_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

Allocator::~Allocator() = default;

bool Allocator::TryDeallocate(void* block)
{
    if (!Contains(block))
        return false;
    Deallocate(block);
    return true;
}

void Allocator::RegisterAllocation(size_t size, size_t bookkeeping)
{
    m_BookKeepingMemoryUsage += bookkeeping;
    RegisterAllocations(1, size);
}

void Allocator::RegisterDeallocation(size_t size, size_t bookkeeping)
{
    m_BookKeepingMemoryUsage -= bookkeeping;
    RegisterDeallocations(1, size);
}

void Allocator::RegisterAllocations(size_t count, size_t bytes)
{
    m_TotalAllocatedBytes += bytes;
    m_NumAllocations += count;
    if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_TotalAllocatedBytes;
}

void Allocator::RegisterDeallocations(size_t count, size_t bytes)
{
    m_TotalAllocatedBytes -= bytes;
    m_NumAllocations -= count;
}
