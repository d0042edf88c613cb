#pragma once

#include "Runtime/Foundation/Memory/Allocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

class StackAllocator;

// Forwards every operation to the calling thread's StackAllocator (one thread-local slot) and keeps a
// registry of the stack allocators for the statistics.
class TLSAllocator : public Allocator
{
public:
    static constexpr int kMaxRegisteredAllocators = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) override;
    size_t GetPtrSize(const void* block) override;
    bool IsAssigned() const override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookkeepingSize() const override;
    void ThreadInitialize(Allocator* stackAllocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's stack allocator, null when it has none.
    static StackAllocator* GetCurrentAllocator();

private:
    template <typename Getter> size_t SumOverRegistered(Getter getter) const;

    StackAllocator* m_Registered[kMaxRegisteredAllocators] = {};
    mutable Mutex m_RegistryLock;
};
