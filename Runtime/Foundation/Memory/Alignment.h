#pragma once

#include <cstddef>
#include <cstdint>

// Rounding up to a power-of-two alignment.
constexpr size_t AlignSize(size_t size, size_t alignment)
{
    return (size + alignment - 1) & ~(alignment - 1);
}

inline char* AlignPointer(char* pointer, size_t alignment)
{
    return reinterpret_cast<char*>(AlignSize(reinterpret_cast<uintptr_t>(pointer), alignment));
}

inline bool IsAligned(const void* block, size_t alignment)
{
    return (reinterpret_cast<uintptr_t>(block) & (alignment - 1)) == 0;
}
