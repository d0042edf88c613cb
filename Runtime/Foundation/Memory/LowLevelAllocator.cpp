#include "Runtime/Foundation/Memory/LowLevelAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {
// Blocks of at least this size are mapped on their own, aligned to it and advised for large pages: a pool filled
// in bulk then costs a fault (and, under a hypervisor that shadows page tables, a mapping) per 2 MiB instead of
// one per 4 KiB page.
constexpr size_t kLargePageSize = size_t(2) << 20;

size_t MappedSize(size_t size)
{
    return (size + kLargePageSize - 1) & ~(kLargePageSize - 1);
}

void* MapLargePages(size_t size)
{
    const size_t mapped = MappedSize(size);
    const size_t reserved = mapped + kLargePageSize;
    void* region = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(region);
    const uintptr_t aligned = (start + kLargePageSize - 1) & ~(uintptr_t(kLargePageSize) - 1);
    if (aligned > start)
        munmap(region, aligned - start);
    const uintptr_t end = start + reserved;
    if (end > aligned + mapped)
        munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE); // a refusal only costs the faults
#endif
    return reinterpret_cast<void*>(aligned);
}
} // namespace

void* LowLevelAllocate(size_t size)
{
    if (size >= kLargePageSize)
        return MapLargePages(size);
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

void LowLevelFree(void* block, size_t size)
{
    if (block && size >= kLargePageSize) {
        munmap(block, MappedSize(size));
        return;
    }
    std::free(block);
}
