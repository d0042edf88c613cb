#pragma once

#include "Runtime/Foundation/Memory/MemoryLabels.h"

#include <cstddef>
#include <new>
#include <utility>

// Entry points of the process-wide memory system. Every block is taken and returned with a label.

enum MemoryOptions : int
{
    kMemoryOptionsNone = 0,
    kMemoryOptionsReturnNullOnFailure = 1, // no out-of-memory report, just null
};

void* AllocateWithOptions(size_t size, size_t alignment, int label, int options, const char* file, int line);
void* AllocateWithLabel(size_t size, int label, size_t alignment, const char* file, int line);
void* ReallocateWithLabel(void* block, size_t size, size_t alignment, int label, int options, const char* file,
                          int line);
void FreeWithLabel(void* block, int label);

// While one lives on a thread, that thread's many alike small requests (a file's batch of objects) are cut from
// slabs taken from the heap in bulk; each block is still freed on its own, from any thread.
class BulkAllocationScope
{
public:
    BulkAllocationScope();
    ~BulkAllocationScope();
    BulkAllocationScope(const BulkAllocationScope&) = delete;
    BulkAllocationScope& operator=(const BulkAllocationScope&) = delete;
};

// Main-thread memory set-up (creates every allocator on its first call) and tear-down.
void ThreadMemoryInitialize();
void ThreadMemoryCleanup();

#define ORBEL_MALLOC(label, size) AllocateWithLabel((size), (label), 16, "", __LINE__)
#define ORBEL_MALLOC_ALIGNED(label, size, align) AllocateWithLabel((size), (label), (align), "", __LINE__)
#define ORBEL_REALLOC(label, block, size) ReallocateWithLabel((block), (size), 16, (label), 0, "", __LINE__)
#define ORBEL_FREE(label, block) FreeWithLabel((block), (label))

// Constructs a T in a labelled block (alignment at least 16) and destroys it again.
template <typename T, typename... Args> T* NewWithLabel(int label, Args&&... args)
{
    void* block = AllocateWithLabel(sizeof(T), label, alignof(T) > 16 ? alignof(T) : 16, "", __LINE__);
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T> void DeleteWithLabel(T* object, int label)
{
    if (!object)
        return;
    object->~T();
    FreeWithLabel(object, label);
}
