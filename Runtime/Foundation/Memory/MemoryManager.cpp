#include "Runtime/Foundation/Memory/MemoryManager.h"

#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

#include <cstdlib>

// The labelled entry points and the global operator new/delete live in this one file, so that linking any
// entry point also replaces every form of new and delete: a block must never reach the wrong allocator.

namespace {
#if defined(ORBEL_ADDRESS_SANITIZER)
// Every block its own system allocation: the sanitizer then sees what the pools would hide.
inline void* AllocateQuickly(size_t size, size_t alignment, int label, int options, const char* file, int line)
{
    return GetMemorySystem()->AllocateSystemBlock(size, alignment, label, options, file, line);
}
inline void DeallocateQuickly(void* block, int)
{
    std::free(block);
}
#else
// The entry points try the thread's bucket cache inline and leave everything else to these, out of line, so
// that their common case needs no stack frame.
__attribute__((noinline)) void* AllocateGeneral(size_t size, size_t alignment, int label, int options, const char* file,
                                                int line)
{
    return GetMemorySystem()->AllocateGeneral(size, alignment, label, options, file, line);
}

__attribute__((noinline)) void DeallocateGeneral(void* block, int label)
{
    GetMemorySystem()->DeallocateGeneral(block, label);
}

// A bucket block the thread's cache could not take (full, or not its pages).
__attribute__((noinline)) void DeallocateBucketBlock(void* block)
{
    g_MemoryQuickPath.buckets.allocator->DeallocateIfOwned(block);
}

inline void* AllocateQuickly(size_t size, size_t alignment, int label, int options, const char* file, int line)
{
    const MemoryQuickPath& quick = g_MemoryQuickPath;
    if (static_cast<unsigned>(label) < static_cast<unsigned>(kMemLabelCount) &&
        size - 1 < quick.bucketSizeLimit[label] && alignment <= 16) {
        if (void* block = BucketCache::TryAllocateQuickly(quick.buckets, size))
            return block;
    }
    return AllocateGeneral(size, alignment, label, options, file, line);
}

// A block in the bucket allocator's range is a bucket block whatever its label: it goes straight there.
inline void DeallocateQuickly(void* block, int label)
{
    const BucketQuickPath& quick = g_MemoryQuickPath.buckets;
    if (BucketCache::InQuickRange(quick, block)) {
        if (!BucketCache::TryDeallocateQuickly(quick, block))
            DeallocateBucketBlock(block);
        return;
    }
    DeallocateGeneral(block, label);
}
#endif
} // namespace

void* AllocateWithOptions(size_t size, size_t alignment, int label, int options, const char* file, int line)
{
    return AllocateQuickly(size, alignment, label, options, file, line);
}

void* AllocateWithLabel(size_t size, int label, size_t alignment, const char* file, int line)
{
    return AllocateQuickly(size, alignment, label, kMemoryOptionsNone, file, line);
}

void* ReallocateWithLabel(void* block, size_t size, size_t alignment, int label, int options, const char* file,
                          int line)
{
#if defined(ORBEL_ADDRESS_SANITIZER)
    return GetMemorySystem()->ReallocateSystemBlock(block, size, alignment, label, options, file, line);
#else
    return GetMemorySystem()->Reallocate(block, size, alignment, label, options, file, line);
#endif
}

void FreeWithLabel(void* block, int label)
{
    DeallocateQuickly(block, label);
}

void ThreadMemoryInitialize()
{
    GetMemorySystem()->ThreadInitialize(0);
}

void ThreadMemoryCleanup()
{
    GetMemorySystem()->ThreadCleanup();
}

namespace {
constexpr size_t kNewAlignment = 16;
constexpr size_t kEmptyNewSize = 4;

void* NewBlock(size_t size, size_t alignment, const char* file)
{
    return AllocateQuickly(size, alignment, kMemNewDelete, kMemoryOptionsNone, file, 0);
}

// A throwing new never returns null: callers may not check it.
void* NewBlockOrThrow(size_t size, size_t alignment, const char* file)
{
    void* block = NewBlock(size ? size : kEmptyNewSize, alignment, file);
    if (!block)
        throw std::bad_alloc();
    return block;
}

size_t NewAlignment(std::align_val_t alignment)
{
    size_t value = static_cast<size_t>(alignment);
    return value > kNewAlignment ? value : kNewAlignment;
}

void DeleteBlock(void* block)
{
    DeallocateQuickly(block, kMemNewDelete);
}
} // namespace

void* operator new(size_t size)
{
    return NewBlockOrThrow(size, kNewAlignment, "Overloaded New");
}

void* operator new[](size_t size)
{
    return NewBlockOrThrow(size, kNewAlignment, "Overloaded New[]");
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, kNewAlignment, "Overloaded New");
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, kNewAlignment, "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, NewAlignment(alignment), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewBlockOrThrow(size, NewAlignment(alignment), "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, NewAlignment(alignment), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, NewAlignment(alignment), "Overloaded New[]");
}

void operator delete(void* block) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, size_t) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, size_t) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    DeleteBlock(block);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(block);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(block);
}

BulkAllocationScope::BulkAllocationScope()
{
    DynamicHeapAllocator::BeginBulkAllocation();
}

BulkAllocationScope::~BulkAllocationScope()
{
    DynamicHeapAllocator::EndBulkAllocation();
}
