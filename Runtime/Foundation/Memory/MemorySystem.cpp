#include "Runtime/Foundation/Memory/MemorySystem.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DualThreadHeap.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Memory/TLSAllocator.h"
#include "Runtime/Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace {
constexpr size_t kStaticAreaSize = 64 * 1024;
alignas(64) char g_StaticArea[kStaticAreaSize];

constexpr size_t kMB = 1048576;
// Empty pools the default heaps keep for reuse: objects loaded from a file fill many pools at once and an unload
// empties them together, so the next load would otherwise take a page fault on every page again. Room for a
// scene of 200,000 game objects.
constexpr size_t kDefaultSparePoolLimit = 256 * kMB;
// The same for the file-data heaps: a file's tables (its metadata, its object table) are large blocks of about
// the same size on every load.
constexpr size_t kFileDataSpareLimit = 64 * kMB;
constexpr size_t kOutOfMemoryTextReserve = 30720;
constexpr size_t kOverviewLineSize = 10240;
constexpr int kOutOfMemoryReportLine = 1045;

bool IsTemporaryLabel(int label)
{
    return label >= kMemTempLabels && label <= kMemTempOverflow;
}

size_t RoundAlignment(size_t alignment)
{
    return alignment == 0 ? 16 : ((alignment - 1) | 15) + 1;
}

} // namespace

MemorySystem* g_MemorySystem = nullptr;
constinit MemoryQuickPath g_MemoryQuickPath{};

MemorySystem* CreateProcessMemorySystem()
{
    // Not guarded against two threads: the first use happens during static initialisation.
    if (!g_MemorySystem)
        g_MemorySystem = MemorySystem::CreateInArea(g_StaticArea, sizeof(g_StaticArea));
    return g_MemorySystem;
}

MemorySystem* MemorySystem::CreateInArea(void* area, size_t areaSize)
{
    char* start = AlignPointer(static_cast<char*>(area), alignof(MemorySystem));
    char* end = static_cast<char*>(area) + areaSize;
    if (start + sizeof(MemorySystem) > end)
        std::abort();
    return new (start) MemorySystem(start + sizeof(MemorySystem), end);
}

MemorySystem::MemorySystem(char* areaCursor, char* areaEnd) : m_AreaCursor(areaCursor), m_AreaEnd(areaEnd)
{
    for (int i = 0; i < kCustomAllocatorSlots; ++i)
        m_CustomAllocators[i] = static_cast<uintptr_t>(i + 1);
    m_FallbackAllocator = NewInArea<DynamicHeapAllocator>(kFallbackPoolSize, size_t(0), true, "ALLOC_FALLBACK");
    std::fill(std::begin(m_LabelAllocators), std::end(m_LabelAllocators), m_FallbackAllocator);
}

template <typename T, typename... Args> T* MemorySystem::NewInArea(Args&&... args)
{
    char* place = AlignPointer(m_AreaCursor, alignof(T));
    if (place + sizeof(T) > m_AreaEnd)
        std::abort();
    m_AreaCursor = place + sizeof(T);
    return new (place) T(std::forward<Args>(args)...);
}

char* MemorySystem::TextInArea(size_t size)
{
    if (m_AreaCursor + size > m_AreaEnd)
        std::abort();
    char* text = m_AreaCursor;
    m_AreaCursor += size;
    return text;
}

DynamicHeapAllocator* MemorySystem::CreateHeap(size_t poolSize, size_t splitSize, bool useLocking, const char* name)
{
    return NewInArea<DynamicHeapAllocator>(poolSize, splitSize, useLocking, name);
}

void MemorySystem::AddAllocator(Allocator* allocator, DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* otherHeap)
{
    if (m_NumAllocators >= kMaxAllocators)
        std::abort();
    m_Allocators[m_NumAllocators] = allocator;
    m_MainAllocators[m_NumAllocators] = mainHeap;
    m_ThreadAllocators[m_NumAllocators] = otherHeap;
    ++m_NumAllocators;
}

void MemorySystem::CreateDualThreadHeap(const char* name, size_t mainPool, size_t threadPool, size_t splitSize,
                                        size_t threadSplitSize)
{
    // The heaps' names are derived texts kept in the static area beside them.
    size_t length = std::strlen(name);
    char* mainName = TextInArea(length + sizeof("_MAIN"));
    char* threadName = TextInArea(length + sizeof("_THREAD"));
    std::snprintf(mainName, length + sizeof("_MAIN"), "%s_MAIN", name);
    std::snprintf(threadName, length + sizeof("_THREAD"), "%s_THREAD", name);
    DynamicHeapAllocator* mainHeap = CreateHeap(mainPool, splitSize, false, mainName);
    DynamicHeapAllocator* threadHeap = CreateHeap(threadPool, threadSplitSize, true, threadName);
    AddAllocator(NewInArea<DualThreadHeap>(name, m_BucketAllocator, mainHeap, threadHeap), mainHeap, threadHeap);
}

void MemorySystem::CreateAllocators()
{
    m_BucketAllocator = NewInArea<BucketAllocator>("ALLOC_BUCKET", size_t(16), 8, 4 * kMB, 1, true);
    CreateDualThreadHeap("ALLOC_DEFAULT", 4 * kMB, 1 * kMB, 1024, 1024);
    m_MainAllocators[0]->SetSparePoolLimit(kDefaultSparePoolLimit);
    m_ThreadAllocators[0]->SetSparePoolLimit(kDefaultSparePoolLimit);
    std::fill(std::begin(m_LabelAllocators), std::end(m_LabelAllocators), m_Allocators[0]);
    AddAllocator(NewInArea<ThreadsafeLinearAllocator>(1 * kMB, 64, "ALLOC_TEMP_JOB"), nullptr, nullptr);
    CreateDualThreadHeap("ALLOC_GFX", 4 * kMB, 1 * kMB, 0, 0);
    CreateDualThreadHeap("ALLOC_CACHEOBJECTS", 8 * kMB, 2 * kMB, 0, 0);
    m_MainAllocators[3]->SetSparePoolLimit(kFileDataSpareLimit);
    m_ThreadAllocators[3]->SetSparePoolLimit(kFileDataSpareLimit);
    CreateDualThreadHeap("ALLOC_TYPETREE", 4 * kMB, 1 * kMB, 0, 0);
    CreateDualThreadHeap("ALLOC_PROFILER", 4 * kMB, 4 * kMB, 0, 0);
    AssignLabels();
}

void MemorySystem::AssignLabels()
{
    Allocator* gfx = m_Allocators[2];
    Allocator* cacheObjects = m_Allocators[3];
    Allocator* typeTree = m_Allocators[4];
    Allocator* profiler = m_Allocators[5];
    m_LabelAllocators[kMemTempJobAlloc] = m_Allocators[1];
    m_LabelAllocators[kMemThread] = m_ThreadAllocators[0];
    for (int label :
         {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        m_LabelAllocators[label] = gfx;
    for (int label : {kMemTextureCache, kMemSerialization, kMemFile})
        m_LabelAllocators[label] = cacheObjects;
    m_LabelAllocators[kMemGfxThread] = m_ThreadAllocators[2];
    for (int label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelAllocators[label] = profiler;
    m_LabelAllocators[kMemTypeTree] = typeTree;
}

void MemorySystem::InitializeDefaultAllocators()
{
    CreateAllocators();
    m_TempAllocator = NewInArea<TLSAllocator>("ALLOC_TEMP_THREAD");
    m_LabelAllocators[kMemTempAlloc] = m_TempAllocator;
    AddAllocator(m_TempAllocator, nullptr, nullptr);
    MarkBucketLabels();
    m_AllocatorsInitialized = true;
    m_IsActive = true;
    DescribeQuickPath();
}

void MemorySystem::DescribeQuickPath()
{
    if (this != g_MemorySystem)
        return;
    MemoryQuickPath quick{};
    if (m_IsActive && m_BucketAllocator) {
        m_BucketAllocator->DescribeQuickPath(quick.buckets);
        for (int label = 0; label < kMemLabelCount && quick.buckets.allocator; ++label)
            quick.bucketSizeLimit[label] =
                m_LabelUsesBuckets[label] ? static_cast<uint32_t>(m_BucketAllocator->GetMaxBlockSize()) : 0;
    }
    g_MemoryQuickPath = quick;
}

void MemorySystem::MarkBucketLabels()
{
    for (int label = 0; label < kMemLabelCount; ++label) {
        m_LabelUsesBuckets[label] = false;
        for (int i = 0; i < m_NumAllocators; ++i) {
            if (m_LabelAllocators[label] == m_Allocators[i] && m_MainAllocators[i])
                m_LabelUsesBuckets[label] = m_BucketAllocator != nullptr;
        }
    }
}

Allocator* MemorySystem::GetAllocator(int label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_LabelAllocators[label];
    int slot = label - kMemLabelCount;
    if (slot < 0 || slot >= kCustomAllocatorSlots)
        return nullptr;
    MutexLock lock(m_CustomAllocatorLock);
    uintptr_t value = m_CustomAllocators[slot];
    return value > static_cast<uintptr_t>(kCustomAllocatorSlots) ? reinterpret_cast<Allocator*>(value) : nullptr;
}

// Labels without an allocator (an unregistered custom label) are served by the default label's allocator.
Allocator* MemorySystem::AllocatorForLabel(int label)
{
    Allocator* allocator = GetAllocator(label);
    return allocator ? allocator : m_LabelAllocators[kMemDefault];
}

bool MemorySystem::RefuseOverflow(size_t size, size_t alignment, int options)
{
    if (SIZE_MAX - size >= alignment + kOverflowMargin)
        return false;
    bool quiet = (options & kMemoryOptionsReturnNullOnFailure) != 0;
    ReportMessage("Overflow in memory allocator.", 0, "", __LINE__, quiet ? kReportWarning : kReportInternalError);
    return true;
}

void* MemorySystem::AllocateGeneral(size_t size, size_t alignment, int label, int options, const char* file, int line)
{
    for (;;) {
        if (size == 0)
            size = 1;
        alignment = RoundAlignment(alignment);
        if (RefuseOverflow(size, alignment, options))
            return nullptr;
        if (!m_IsActive)
            return m_FallbackAllocator->Allocate(size, alignment);
        if (label == kMemTempAlloc) {
            if (void* block = m_TempAllocator->Allocate(size, alignment))
                return block;
            label = kMemTempOverflow;
            continue;
        }
        void* block = AllocatorForLabel(label)->Allocate(size, alignment);
        if (!block && !(options & kMemoryOptionsReturnNullOnFailure))
            ReportOutOfMemory(size, alignment, label, line, file);
        return block;
    }
}

void* MemorySystem::AllocateSystemBlock(size_t size, size_t alignment, int label, int options, const char* file,
                                        int line)
{
    if (size == 0)
        size = 1;
    alignment = std::bit_ceil(RoundAlignment(alignment));
    if (RefuseOverflow(size, alignment, options))
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        block = nullptr;
    if (!block && !(options & kMemoryOptionsReturnNullOnFailure))
        ReportOutOfMemory(size, alignment, label, line, file);
    return block;
}

void* MemorySystem::ReallocateSystemBlock(void* block, size_t size, size_t alignment, int label, int options,
                                          const char* file, int line)
{
    if (!block)
        return AllocateSystemBlock(size, alignment, label, options, file, line);
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    void* fresh = AllocateSystemBlock(size, alignment, label, options, file, line);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, std::min(malloc_usable_size(block), size));
    std::free(block);
    return fresh;
}

void* MemorySystem::MoveBlock(void* block, void* fresh, size_t size)
{
    Allocator* owner = FindAllocatorContaining(block);
    size_t oldSize = owner ? owner->GetPtrSize(block) : malloc_usable_size(block);
    std::memcpy(fresh, block, std::min(oldSize, size));
    DeallocateBySearch(block);
    return fresh;
}

// A failed temporary reallocation moves the block to a new TempOverflow block once; it never retries for ever,
// and never hands a block to an allocator that does not own it.
void* MemorySystem::ReallocateTemporary(void* block, size_t size, size_t alignment, int label, int options,
                                        const char* file, int line)
{
    if (label == kMemTempAlloc && !m_TempAllocator->IsAssigned())
        label = kMemTempOverflow; // without a stack the block came from TempOverflow
    Allocator* allocator = label == kMemTempAlloc ? m_TempAllocator : AllocatorForLabel(label);
    if (void* fresh = allocator->Reallocate(block, size, alignment))
        return fresh;
    if (label == kMemTempOverflow) {
        if (!(options & kMemoryOptionsReturnNullOnFailure))
            ReportOutOfMemory(size, alignment, label, line, file);
        return nullptr;
    }
    void* fresh = Allocate(size, alignment, kMemTempOverflow, options, file, line);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, std::min(allocator->GetPtrSize(block), size));
    Deallocate(block, label);
    return fresh;
}

void* MemorySystem::Reallocate(void* block, size_t size, size_t alignment, int label, int options, const char* file,
                               int line)
{
    if (!block)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0) {
        Deallocate(block, label);
        return nullptr;
    }
    alignment = RoundAlignment(alignment);
    if (RefuseOverflow(size, alignment, options))
        return nullptr;
    if (!m_IsActive)
        return m_FallbackAllocator->Reallocate(block, size, alignment);
    if (IsTemporaryLabel(label))
        return ReallocateTemporary(block, size, alignment, label, options, file, line);

    Allocator* allocator = AllocatorForLabel(label);
    if (allocator->Contains(block)) {
        void* fresh = allocator->Reallocate(block, size, alignment);
        if (!fresh && !(options & kMemoryOptionsReturnNullOnFailure))
            ReportOutOfMemory(size, alignment, label, line, file);
        return fresh;
    }
    // The block belongs to another allocator (for example the fallback heap before the set-up).
    void* fresh = Allocate(size, alignment, label, options, file, line);
    if (!fresh)
        return nullptr;
    return MoveBlock(block, fresh, size);
}

void MemorySystem::DeallocateGeneral(void* block, int label)
{
    if (!block)
        return;
    if (!m_IsActive) {
        if (Allocator* owner = FindAllocatorContaining(block))
            owner->Deallocate(block);
        return;
    }
    if (label == kMemTempAlloc) {
        if (m_TempAllocator->IsAssigned()) {
            m_TempAllocator->TryDeallocate(block);
            return;
        }
        label = kMemTempOverflow;
    }
    if (IsTemporaryLabel(label)) {
        AllocatorForLabel(label)->Deallocate(block);
        return;
    }
    if (!AllocatorForLabel(label)->TryDeallocate(block))
        DeallocateBySearch(block);
}

void MemorySystem::DeallocateBySearch(void* block)
{
    if (Allocator* owner = FindAllocatorContaining(block)) {
        owner->Deallocate(block);
        return;
    }
    if (m_IsActive)
        std::free(block); // it came from system memory directly
}

Allocator* MemorySystem::FindCustomAllocatorContaining(const void* block)
{
    MutexLock lock(m_CustomAllocatorLock);
    for (uintptr_t value : m_CustomAllocators) {
        if (value > static_cast<uintptr_t>(kCustomAllocatorSlots)) {
            Allocator* allocator = reinterpret_cast<Allocator*>(value);
            if (allocator->Contains(block))
                return allocator;
        }
    }
    return nullptr;
}

Allocator* MemorySystem::FindAllocatorContaining(const void* block)
{
    for (int i = 0; i < m_NumAllocators; ++i) {
        Allocator* allocator = m_Allocators[i];
        if (allocator && allocator->IsAssigned() && allocator->Contains(block))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(block))
        return m_FallbackAllocator;
    if (Allocator* custom = FindCustomAllocatorContaining(block))
        return custom;
    if (m_TempAllocator && m_TempAllocator->Contains(block))
        return m_TempAllocator;
    return nullptr;
}

void MemorySystem::ThreadInitialize(size_t tempSize)
{
    bool mainThread = IsMainThread();
    size_t defaultSize = kOtherThreadTempSize;
    if (mainThread && !m_AllocatorsInitialized) {
        InitializeDefaultAllocators();
        defaultSize = kMainThreadTempSize;
    }
    if (!m_TempAllocator)
        return; // no thread gets a stack before the main thread's set-up
    void* memory = AllocateWithLabel(sizeof(StackAllocator), kMemManager, 16, "", __LINE__);
    if (!memory)
        return;
    int overflowLabel = mainThread ? kMemTempJobAlloc : kMemTempOverflow;
    StackAllocator* stack =
        new (memory) StackAllocator(tempSize ? tempSize : defaultSize, overflowLabel, "ALLOC_TEMP_THREAD");
    m_TempAllocator->ThreadInitialize(stack);
}

void MemorySystem::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (m_BucketAllocator)
        m_BucketAllocator->ThreadCleanup();
    if (IsMainThread())
        DestroyAllocators();
}

namespace {
// Blocks still live at the final clean-up may belong to code that runs after it (exit handlers of loaded
// libraries): their allocator keeps its pages, which the end of the process gives back. Nothing finds the
// allocator any more, so a later delete of such a block does nothing.
void DestroyUnlessInUse(Allocator* allocator)
{
    if (allocator && allocator->GetAllocatedMemorySize() == 0)
        allocator->~Allocator();
}
} // namespace

void MemorySystem::DestroyAllocators()
{
    m_TempAllocator = nullptr;
    m_IsActive = false;
    DescribeQuickPath();
    for (int i = m_NumAllocators - 1; i >= 0; --i) {
        for (Allocator* allocator : {m_Allocators[i], static_cast<Allocator*>(m_MainAllocators[i]),
                                     static_cast<Allocator*>(m_ThreadAllocators[i])}) {
            DestroyUnlessInUse(allocator);
        }
        m_Allocators[i] = nullptr;
        m_MainAllocators[i] = nullptr;
        m_ThreadAllocators[i] = nullptr;
    }
    m_NumAllocators = 0;
    std::fill(std::begin(m_LabelUsesBuckets), std::end(m_LabelUsesBuckets), false);
    DestroyUnlessInUse(m_BucketAllocator);
    m_BucketAllocator = nullptr;
    std::fill(std::begin(m_LabelAllocators), std::end(m_LabelAllocators), m_FallbackAllocator);
}

void MemorySystem::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemorySystem::ThreadTempFrameMaintenance()
{
    if (m_TempAllocator)
        m_TempAllocator->FrameMaintenance(false);
}

bool MemorySystem::SetTempAllocatorSize(size_t size)
{
    StackAllocator* stack = TLSAllocator::GetCurrentAllocator();
    return stack && stack->SetBlockSize(size);
}

size_t MemorySystem::GetTotalAllocatedMemory()
{
    size_t total = m_BucketAllocator ? m_BucketAllocator->GetAllocatedMemorySize() : 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetAllocatedMemorySize();
    MutexLock lock(m_CustomAllocatorLock);
    for (uintptr_t value : m_CustomAllocators) {
        if (value > static_cast<uintptr_t>(kCustomAllocatorSlots))
            total += reinterpret_cast<Allocator*>(value)->GetAllocatedMemorySize();
    }
    return total;
}

size_t MemorySystem::GetTotalReservedMemory()
{
    size_t total = m_BucketAllocator ? m_BucketAllocator->GetReservedMemorySize() : 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetReservedMemorySize();
    MutexLock lock(m_CustomAllocatorLock);
    for (uintptr_t value : m_CustomAllocators) {
        if (value > static_cast<uintptr_t>(kCustomAllocatorSlots))
            total += reinterpret_cast<Allocator*>(value)->GetReservedMemorySize();
    }
    return total;
}

size_t MemorySystem::GetTotalUnusedReservedMemory()
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

void MemorySystem::AppendMemoryOverview(EngineString& text)
{
    text += "Memory overview\n\n";
    char line[kOverviewLineSize];
    for (int i = 0; i < m_NumAllocators; ++i) {
        Allocator* allocator = m_Allocators[i];
        if (!allocator)
            continue;
        std::snprintf(line, sizeof(line), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                      allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                      allocator->GetReservedMemorySize());
        text += line;
    }
}

void MemorySystem::ReportOutOfMemory(size_t size, size_t alignment, int label, int line, const char* file)
{
    char buffer[512];
    try {
        EngineString text;
        text.reserve(kOutOfMemoryTextReserve);
        text += "Could not allocate memory: System out of memory!\n";
        std::snprintf(buffer, sizeof(buffer), "Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size,
                      static_cast<int>(alignment), GetMemoryLabelName(label));
        text += buffer;
        std::snprintf(buffer, sizeof(buffer), "Allocation happend at: Line:%d in %s\n", line, file ? file : "");
        text += buffer;
        AppendMemoryOverview(text);
        PrintToLog("%s", text.c_str());
        ReportMessage(text.c_str(), 0, "", kOutOfMemoryReportLine, kReportFatalError);
    } catch (const std::bad_alloc&) {
        // No memory is left even for the report's text: report what fits on the stack.
        std::snprintf(buffer, sizeof(buffer),
                      "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %d alignment. "
                      "MemoryLabel: %s\n",
                      size, static_cast<int>(alignment), GetMemoryLabelName(label));
        PrintToLog("%s", buffer);
        ReportMessage(buffer, 0, "", kOutOfMemoryReportLine, kReportFatalError);
    }
}
