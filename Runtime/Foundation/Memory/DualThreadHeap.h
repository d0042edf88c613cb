#pragma once

#include "Runtime/Foundation/Memory/Allocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>

class BucketAllocator;
class DynamicHeapAllocator;

// The shared bucket allocator in front of two heaps: one used by the main thread without locking, one with
// locking for every other thread. Other threads' frees into the main-thread heap wait in a queue that the
// main thread drains.
class DualThreadHeap : public Allocator
{
public:
    DualThreadHeap(const char* name, BucketAllocator* bucketAllocator, DynamicHeapAllocator* mainThreadHeap,
                   DynamicHeapAllocator* otherThreadHeap);
    ~DualThreadHeap() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) override;
    size_t GetPtrSize(const void* block) override;
    bool CheckIntegrity() override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookkeepingSize() const override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    DynamicHeapAllocator* GetMainThreadHeap() const { return m_MainThreadHeap; }
    DynamicHeapAllocator* GetOtherThreadHeap() const { return m_OtherThreadHeap; }
    // Blocks waiting for the main thread (0 without a queue).
    size_t GetPendingFreeCount();

private:
    struct PendingFreeQueue
    {
        void** blocks = nullptr;
        size_t count = 0;
        size_t capacity = 0;
        std::atomic<bool> pending{false};
        DynamicHeapAllocator* freeingHeap;
        DynamicHeapAllocator* arrayHeap;
        Mutex lock;
    };

    DynamicHeapAllocator* CurrentHeap() const;
    bool IsBucketRequest(size_t size, size_t alignment) const;
    void PushPendingFree(void* block);
    void DrainPendingFrees();
    void* MoveBlock(void* block, size_t oldSize, size_t size, size_t alignment);

    BucketAllocator* m_BucketAllocator;
    DynamicHeapAllocator* m_MainThreadHeap;
    DynamicHeapAllocator* m_OtherThreadHeap;
    std::atomic<PendingFreeQueue*> m_PendingFreeQueue{nullptr};
};
