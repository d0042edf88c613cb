#include "Runtime/Foundation/Memory/LowLevelAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void* LowLevelAllocate(size_t size)
{
    void* block = nullptr;
    if (posix_memalign(&block, 16, size ? size : 1) != 0)
        return nullptr;
    return block;
}

void* LowLevelReallocate(void* block, size_t newSize, size_t oldSize)
{
    void* fresh = LowLevelAllocate(newSize);
    if (!fresh)
        return nullptr;
    if (block)
        std::memcpy(fresh, block, std::min(oldSize, newSize));
    LowLevelFree(block, oldSize);
    return fresh;
}

void LowLevelFree(void* block, size_t)
{
    std::free(block);
}
