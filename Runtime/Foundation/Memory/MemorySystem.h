#pragma once

#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <cstddef>
#include <cstdint>

class Allocator;
class DynamicHeapAllocator;
class TLSAllocator;

// Single owner of every allocator and of the table from memory label to allocator. It and its allocators
// live in one static area (a bump area that is never freed), so that allocation works before any heap
// exists; until the main thread's set-up every request goes to the fallback heap "ALLOC_FALLBACK".
class MemorySystem
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kCustomAllocatorSlots = 512;
    static constexpr size_t kFallbackPoolSize = 1048576;
    static constexpr size_t kMainThreadTempSize = 524288;
    static constexpr size_t kOtherThreadTempSize = 65536;
    // Requests this close to SIZE_MAX (plus their alignment) are refused before any allocator sees them.
    static constexpr size_t kOverflowMargin = 65536;

    // Places a memory system at the start of the given area; the allocators follow it there. The process
    // uses GetMemorySystem(); tests may build their own over a buffer of their own.
    static MemorySystem* CreateInArea(void* area, size_t areaSize);

    void* Allocate(size_t size, size_t alignment, int label, int options, const char* file, int line);
    // The common case of Allocate alone, without any call: null when it does not apply.
    void* TryAllocateFromBucketCache(size_t size, size_t alignment, int label);
    void* Reallocate(void* block, size_t size, size_t alignment, int label, int options, const char* file, int line);
    void Deallocate(void* block, int label);
    // Allocate and Deallocate without the bucket-cache attempt, for callers that made it already.
    void* AllocateGeneral(size_t size, size_t alignment, int label, int options, const char* file, int line);
    void DeallocateGeneral(void* block, int label);
    void DeallocateBySearch(void* block);

    // The address-sanitizer flavour's entry points: every block is its own system allocation, so that the
    // sanitizer sees each block's bounds, its use after free and its leaks, which the pools would hide. Same
    // failure reports as Allocate and Reallocate.
    void* AllocateSystemBlock(size_t size, size_t alignment, int label, int options, const char* file, int line);
    void* ReallocateSystemBlock(void* block, size_t size, size_t alignment, int label, int options, const char* file,
                                int line);

    Allocator* GetAllocator(int label);
    Allocator* FindAllocatorContaining(const void* block);

    void InitializeDefaultAllocators();
    void ThreadInitialize(size_t tempSize);
    void ThreadCleanup();
    // Destroys every allocator and sends every label back to the fallback heap (the main thread's last step).
    void DestroyAllocators();

    void FrameMaintenance(bool cleanup);
    void ThreadTempFrameMaintenance();
    bool SetTempAllocatorSize(size_t size);

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();

    void AppendMemoryOverview(EngineString& text);
    void ReportOutOfMemory(size_t size, size_t alignment, int label, int line, const char* file);

    bool IsActive() const { return m_IsActive; }
    bool AreAllocatorsInitialized() const { return m_AllocatorsInitialized; }
    int GetAllocatorCount() const { return m_NumAllocators; }
    Allocator* GetAllocatorAt(int index) const { return index < m_NumAllocators ? m_Allocators[index] : nullptr; }
    DynamicHeapAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    BucketAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    TLSAllocator* GetTempAllocator() const { return m_TempAllocator; }

private:
    MemorySystem(char* areaCursor, char* areaEnd);
    template <typename T, typename... Args> T* NewInArea(Args&&... args);
    char* TextInArea(size_t size);
    DynamicHeapAllocator* CreateHeap(size_t poolSize, size_t splitSize, bool useLocking, const char* name);
    void CreateDualThreadHeap(const char* name, size_t mainPool, size_t threadPool, size_t splitSize,
                              size_t threadSplitSize);
    void AddAllocator(Allocator* allocator, DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* otherHeap);
    void CreateAllocators();
    void AssignLabels();
    void MarkBucketLabels();
    void DescribeQuickPath();
    Allocator* AllocatorForLabel(int label);
    bool IsBucketLabel(int label) const
    {
        return static_cast<unsigned>(label) < static_cast<unsigned>(kMemLabelCount) && m_LabelUsesBuckets[label];
    }
    Allocator* FindCustomAllocatorContaining(const void* block);
    void* ReallocateTemporary(void* block, size_t size, size_t alignment, int label, int options, const char* file,
                              int line);
    void* MoveBlock(void* block, void* fresh, size_t size);
    bool RefuseOverflow(size_t size, size_t alignment, int options);

    int m_NumAllocators = 0;
    bool m_AllocatorsInitialized = false;
    bool m_IsActive = false;
    TLSAllocator* m_TempAllocator = nullptr;
    BucketAllocator* m_BucketAllocator = nullptr;
    DynamicHeapAllocator* m_FallbackAllocator = nullptr;
    Allocator* m_Allocators[kMaxAllocators] = {};
    DynamicHeapAllocator* m_MainAllocators[kMaxAllocators] = {};
    DynamicHeapAllocator* m_ThreadAllocators[kMaxAllocators] = {};
    Mutex m_CustomAllocatorLock;
    uintptr_t m_CustomAllocators[kCustomAllocatorSlots];
    Allocator* m_LabelAllocators[kMemLabelCount] = {};
    // Labels whose allocator is a dual-thread heap, which serves small blocks from the bucket allocator first.
    bool m_LabelUsesBuckets[kMemLabelCount] = {};
    char* m_AreaCursor;
    char* m_AreaEnd;
};

// Most requests are small blocks of a label served by a dual-thread heap: they go straight to the calling
// thread's bucket cache, which the heap would try first anyway. Size 0, a cache that needs refilling or
// emptying, and everything else take the general path.
inline void* MemorySystem::TryAllocateFromBucketCache(size_t size, size_t alignment, int label)
{
    if (IsBucketLabel(label) && size - 1 < m_BucketAllocator->GetMaxBlockSize() && alignment <= 16)
        return m_BucketAllocator->TryAllocateFromCache(size);
    return nullptr;
}

inline void* MemorySystem::Allocate(size_t size, size_t alignment, int label, int options, const char* file, int line)
{
    if (void* block = TryAllocateFromBucketCache(size, alignment, label))
        return block;
    return AllocateGeneral(size, alignment, label, options, file, line);
}

// A bucket block of a bucket label goes straight to the bucket allocator, with one search of its reserve.
inline void MemorySystem::Deallocate(void* block, int label)
{
    if (!(IsBucketLabel(label) && m_BucketAllocator->DeallocateIfOwned(block)))
        DeallocateGeneral(block, label);
}

// The process-wide memory system, created in static memory on first use. The pointer is visible so that the
// labelled entry points reach the memory system without a call.
extern MemorySystem* g_MemorySystem;

// What the labelled entry points read for their common case, at a fixed address: while the process memory
// system's allocators are active, small requests of labels served by a dual-thread heap and frees of blocks in
// the bucket allocator's first reserve block go to the thread's bucket cache without reaching the memory
// system. All zero otherwise.
struct MemoryQuickPath
{
    BucketQuickPath buckets;
    // Per label, the largest size taken from the bucket cache (0: none; size 0 never is).
    uint32_t bucketSizeLimit[kMemLabelCount];
};
extern MemoryQuickPath g_MemoryQuickPath;
MemorySystem* CreateProcessMemorySystem();

inline MemorySystem* GetMemorySystem()
{
    MemorySystem* memory = g_MemorySystem;
    return memory ? memory : CreateProcessMemorySystem();
}
