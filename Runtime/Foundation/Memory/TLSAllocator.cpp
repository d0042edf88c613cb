#include "Runtime/Foundation/Memory/TLSAllocator.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"

#include <atomic>

namespace {
thread_local StackAllocator* t_StackAllocator = nullptr;
std::atomic<int> g_InstanceCount{0};
} // namespace

TLSAllocator::TLSAllocator(const char* name) : Allocator(name)
{
    // The thread-local slot is process-wide: a second instance would share it.
    if (g_InstanceCount.fetch_add(1) != 0)
        ReportMessage("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, "",
                      __LINE__, kReportError);
}

TLSAllocator::~TLSAllocator()
{
    g_InstanceCount.fetch_sub(1);
}

StackAllocator* TLSAllocator::GetCurrentAllocator()
{
    return t_StackAllocator;
}

void* TLSAllocator::Allocate(size_t size, size_t alignment)
{
    return t_StackAllocator ? t_StackAllocator->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    return t_StackAllocator ? t_StackAllocator->Reallocate(block, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* block)
{
    if (t_StackAllocator)
        t_StackAllocator->TryDeallocate(block);
}

bool TLSAllocator::TryDeallocate(void* block)
{
    return t_StackAllocator && t_StackAllocator->TryDeallocate(block);
}

bool TLSAllocator::Contains(const void* block)
{
    return t_StackAllocator && t_StackAllocator->Contains(block);
}

size_t TLSAllocator::GetPtrSize(const void* block)
{
    return t_StackAllocator ? t_StackAllocator->GetPtrSize(block) : 0;
}

bool TLSAllocator::IsAssigned() const
{
    return t_StackAllocator != nullptr;
}

template <typename Getter> size_t TLSAllocator::SumOverRegistered(Getter getter) const
{
    MutexLock lock(m_RegistryLock);
    size_t total = 0;
    for (StackAllocator* allocator : m_Registered) {
        if (allocator)
            total += getter(*allocator);
    }
    return total;
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    return SumOverRegistered([](const StackAllocator& a) { return a.GetAllocatedMemorySize(); });
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    return SumOverRegistered([](const StackAllocator& a) { return a.GetReservedMemorySize(); });
}

size_t TLSAllocator::GetBookkeepingSize() const
{
    return SumOverRegistered([](const StackAllocator& a) { return a.GetBookkeepingSize(); });
}

void TLSAllocator::ThreadInitialize(Allocator* stackAllocator)
{
    StackAllocator* allocator = static_cast<StackAllocator*>(stackAllocator);
    t_StackAllocator = allocator;
    MutexLock lock(m_RegistryLock);
    for (StackAllocator*& slot : m_Registered) {
        if (!slot) {
            slot = allocator;
            return;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* allocator = t_StackAllocator;
    if (!allocator)
        return;
    t_StackAllocator = nullptr;
    {
        MutexLock lock(m_RegistryLock);
        for (StackAllocator*& slot : m_Registered) {
            if (slot == allocator)
                slot = nullptr;
        }
    }
    allocator->~StackAllocator();
    FreeWithLabel(allocator, kMemManager);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    if (t_StackAllocator)
        t_StackAllocator->FrameMaintenance(cleanup);
}
