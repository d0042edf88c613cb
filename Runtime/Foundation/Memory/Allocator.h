#pragma once

#include "Runtime/Foundation/Memory/Alignment.h"

#include <cstddef>
#include <cstdint>

// Abstract base of every allocator of the memory system. The counters are plain: each allocator keeps them
// exact only as far as its own locking allows.
class Allocator
{
public:
    explicit Allocator(const char* name);
    virtual ~Allocator();
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* block, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* block) = 0;
    virtual bool TryDeallocate(void* block);
    virtual bool Contains(const void* block) = 0;
    virtual size_t GetPtrSize(const void* block) = 0;
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }
    virtual size_t GetAllocatedMemorySize() const { return m_TotalAllocatedBytes; }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes; }
    virtual size_t GetBookkeepingSize() const { return m_BookKeepingMemoryUsage; }
    virtual size_t GetNumberOfAllocations() const { return m_NumAllocations; }
    virtual void ThreadInitialize(Allocator*) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }
    int GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    void RegisterAllocation(size_t size, size_t bookkeeping);
    void RegisterDeallocation(size_t size, size_t bookkeeping);
    // The same for many blocks at once, without bookkeeping.
    void RegisterAllocations(size_t count, size_t bytes);
    void RegisterDeallocations(size_t count, size_t bytes);

    const char* m_Name;
    int m_AllocatorIdentifier;
    size_t m_NumAllocations = 0;
    size_t m_TotalAllocatedBytes = 0;
    size_t m_TotalReservedBytes = 0;
    size_t m_PeakAllocatedBytes = 0;
    size_t m_BookKeepingMemoryUsage = 0;
};

// Holds a mutex for a scope only when asked to.
template <typename MutexType> class ConditionalLock
{
public:
    ConditionalLock(MutexType& mutex, bool take) : m_Mutex(take ? &mutex : nullptr)
    {
        if (m_Mutex)
            m_Mutex->Lock();
    }
    ~ConditionalLock()
    {
        if (m_Mutex)
            m_Mutex->Unlock();
    }
    ConditionalLock(const ConditionalLock&) = delete;
    ConditionalLock& operator=(const ConditionalLock&) = delete;

private:
    MutexType* m_Mutex;
};

