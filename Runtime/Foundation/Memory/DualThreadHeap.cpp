#include "Runtime/Foundation/Memory/DualThreadHeap.h"

#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr size_t kMinimumQueueCapacity = 128;

// Guards the creation of every dual-thread heap's queue.
Mutex& QueueCreationLock()
{
    static Mutex lock;
    return lock;
}
} // namespace

DualThreadHeap::DualThreadHeap(const char* name, BucketAllocator* bucketAllocator, DynamicHeapAllocator* mainThreadHeap,
                               DynamicHeapAllocator* otherThreadHeap)
    : Allocator(name), m_BucketAllocator(bucketAllocator), m_MainThreadHeap(mainThreadHeap),
      m_OtherThreadHeap(otherThreadHeap)
{
}

DualThreadHeap::~DualThreadHeap() = default;

DynamicHeapAllocator* DualThreadHeap::CurrentHeap() const
{
    return IsMainThread() ? m_MainThreadHeap : m_OtherThreadHeap;
}

bool DualThreadHeap::IsBucketRequest(size_t size, size_t alignment) const
{
    return m_BucketAllocator && size <= m_BucketAllocator->GetMaxBlockSize() && alignment <= 16;
}

void* DualThreadHeap::Allocate(size_t size, size_t alignment)
{
    if (IsBucketRequest(size, alignment)) {
        if (void* block = m_BucketAllocator->BucketAllocator::Allocate(size, alignment))
            return block;
    }
    if (IsMainThread()) {
        PendingFreeQueue* queue = m_PendingFreeQueue.load(std::memory_order_acquire);
        if (queue && queue->pending.load(std::memory_order_acquire))
            DrainPendingFrees();
        return m_MainThreadHeap->Allocate(size, alignment);
    }
    return m_OtherThreadHeap->Allocate(size, alignment);
}

void DualThreadHeap::Deallocate(void* block)
{
    TryDeallocate(block);
}

bool DualThreadHeap::TryDeallocate(void* block)
{
    if (m_BucketAllocator && m_BucketAllocator->DeallocateIfOwned(block))
        return true;
    if (IsMainThread())
        return m_MainThreadHeap->TryDeallocate(block) || m_OtherThreadHeap->TryDeallocate(block);
    if (m_OtherThreadHeap->TryDeallocate(block))
        return true;
    // Only blocks of the main-thread heap wait for it; any other block would never be freed from the queue,
    // so the caller searches for its owner instead.
    if (!m_MainThreadHeap->Contains(block))
        return false;
    PushPendingFree(block);
    return true;
}

void DualThreadHeap::PushPendingFree(void* block)
{
    PendingFreeQueue* queue = m_PendingFreeQueue.load(std::memory_order_acquire);
    if (!queue) {
        MutexLock lock(QueueCreationLock());
        queue = m_PendingFreeQueue.load(std::memory_order_acquire);
        if (!queue) {
            void* memory = AllocateWithLabel(sizeof(PendingFreeQueue), kMemManager, 16, "", __LINE__);
            queue = new (memory) PendingFreeQueue;
            queue->freeingHeap = m_MainThreadHeap;
            queue->arrayHeap = m_OtherThreadHeap;
            m_PendingFreeQueue.store(queue, std::memory_order_release);
        }
    }
    MutexLock lock(queue->lock);
    if (queue->count + 1 > queue->capacity) {
        size_t capacity = std::max(2 * queue->capacity, kMinimumQueueCapacity);
        void** blocks = static_cast<void**>(queue->arrayHeap->Reallocate(queue->blocks, capacity * sizeof(void*), 16));
        if (!blocks)
            return; // the block stays allocated rather than corrupting the queue
        queue->blocks = blocks;
        queue->capacity = capacity;
    }
    queue->blocks[queue->count++] = block;
    queue->pending.store(true, std::memory_order_release);
}

void DualThreadHeap::DrainPendingFrees()
{
    PendingFreeQueue* queue = m_PendingFreeQueue.load(std::memory_order_acquire);
    if (!queue)
        return;
    MutexLock lock(queue->lock);
    queue->pending.store(false, std::memory_order_relaxed);
    for (size_t i = 0; i < queue->count; ++i)
        queue->freeingHeap->TryDeallocate(queue->blocks[i]);
    queue->count = 0;
}

size_t DualThreadHeap::GetPendingFreeCount()
{
    PendingFreeQueue* queue = m_PendingFreeQueue.load(std::memory_order_acquire);
    if (!queue)
        return 0;
    MutexLock lock(queue->lock);
    return queue->count;
}

void* DualThreadHeap::MoveBlock(void* block, size_t oldSize, size_t size, size_t alignment)
{
    void* fresh = Allocate(size, alignment);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, std::min(oldSize, size));
    TryDeallocate(block);
    return fresh;
}

void* DualThreadHeap::Reallocate(void* block, size_t size, size_t alignment)
{
    if (m_BucketAllocator && m_BucketAllocator->ContainsBlock(block)) {
        if (IsBucketRequest(size, alignment)) {
            if (void* fresh = m_BucketAllocator->BucketAllocator::Reallocate(block, size, alignment))
                return fresh;
        }
        return MoveBlock(block, m_BucketAllocator->GetPtrSize(block), size, alignment);
    }
    DynamicHeapAllocator* heap = CurrentHeap();
    if (heap->Contains(block))
        return heap->Reallocate(block, size, alignment);
    DynamicHeapAllocator* other = heap == m_MainThreadHeap ? m_OtherThreadHeap : m_MainThreadHeap;
    size_t oldSize = other->GetPtrSize(block);
    void* fresh = heap->Allocate(size, alignment);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, std::min(oldSize, size));
    TryDeallocate(block);
    return fresh;
}

bool DualThreadHeap::Contains(const void* block)
{
    if (m_BucketAllocator && m_BucketAllocator->ContainsBlock(block))
        return true;
    DynamicHeapAllocator* heap = CurrentHeap();
    DynamicHeapAllocator* other = heap == m_MainThreadHeap ? m_OtherThreadHeap : m_MainThreadHeap;
    return heap->Contains(block) || other->Contains(block);
}

size_t DualThreadHeap::GetPtrSize(const void* block)
{
    if (m_BucketAllocator && m_BucketAllocator->ContainsBlock(block))
        return m_BucketAllocator->GetPtrSize(block);
    if (m_MainThreadHeap->Contains(block))
        return m_MainThreadHeap->GetPtrSize(block);
    return m_OtherThreadHeap->GetPtrSize(block);
}

bool DualThreadHeap::CheckIntegrity()
{
    bool valid = m_OtherThreadHeap->CheckIntegrity();
    if (IsMainThread())
        valid = m_MainThreadHeap->CheckIntegrity() && valid;
    return valid;
}

size_t DualThreadHeap::GetAllocatedMemorySize() const
{
    return m_MainThreadHeap->GetAllocatedMemorySize() + m_OtherThreadHeap->GetAllocatedMemorySize();
}

size_t DualThreadHeap::GetReservedMemorySize() const
{
    return m_MainThreadHeap->GetReservedMemorySize() + m_OtherThreadHeap->GetReservedMemorySize();
}

size_t DualThreadHeap::GetBookkeepingSize() const
{
    return m_MainThreadHeap->GetBookkeepingSize() + m_OtherThreadHeap->GetBookkeepingSize();
}

void DualThreadHeap::FrameMaintenance(bool cleanup)
{
    PendingFreeQueue* queue = m_PendingFreeQueue.load(std::memory_order_acquire);
    if (!queue)
        return;
    DrainPendingFrees();
    if (cleanup) {
        {
            MutexLock lock(queue->lock);
            queue->arrayHeap->Deallocate(queue->blocks);
            queue->blocks = nullptr;
            queue->capacity = 0;
        }
        ThreadCleanup();
    }
}

void DualThreadHeap::ThreadCleanup()
{
    if (!IsMainThread())
        return;
    PendingFreeQueue* queue = m_PendingFreeQueue.load(std::memory_order_acquire);
    if (!queue)
        return;
    DrainPendingFrees();
    {
        MutexLock lock(queue->lock);
        queue->arrayHeap->Deallocate(queue->blocks);
    }
    m_PendingFreeQueue.store(nullptr, std::memory_order_release);
    queue->~PendingFreeQueue();
    FreeWithLabel(queue, kMemManager);
}
