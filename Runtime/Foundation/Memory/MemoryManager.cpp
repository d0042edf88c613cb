#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

// Temporary system-heap implementation of the entry points until the labelled allocators exist.

namespace
{
size_t RoundAlignment(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}
} // namespace

void* AllocateWithOptions(size_t size, size_t alignment, int, int, const char*, int)
{
    void* block = nullptr;
    if (posix_memalign(&block, RoundAlignment(alignment), size ? size : 1) != 0)
        return nullptr;
    return block;
}

void* AllocateWithLabel(size_t size, int label, size_t alignment, const char* file, int line)
{
    return AllocateWithOptions(size, alignment, label, 0, file, line);
}

void* ReallocateWithLabel(void* block, size_t size, size_t alignment, int label, int options, const char* file,
                          int line)
{
    if (!block)
        return AllocateWithOptions(size, alignment, label, options, file, line);
    if (size == 0) {
        FreeWithLabel(block, label);
        return nullptr;
    }
    void* fresh = AllocateWithOptions(size, alignment, label, options, file, line);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, std::min(malloc_usable_size(block), size));
    std::free(block);
    return fresh;
}

void FreeWithLabel(void* block, int)
{
    std::free(block);
}

void ThreadMemoryInitialize()
{
}

void ThreadMemoryCleanup()
{
}
