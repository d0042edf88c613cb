#include "Runtime/Foundation/Memory/LowLevelAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {
// Blocks of at least this size are mapped on their own, aligned to it, and unless asked otherwise their whole large
// pages are advised as such (a tail past the last whole one keeps small pages, so a block just over a multiple of
// the size does not clear a large page for a few bytes).
constexpr size_t kLargePageSize = size_t(2) << 20;
constexpr size_t kPageSize = 4096;

void* MapAligned(size_t size, bool largePages)
{
    const size_t mapped = (size + kPageSize - 1) & ~(kPageSize - 1);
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
    if (largePages) // a refusal only costs the faults
        madvise(reinterpret_cast<void*>(aligned), size & ~(kLargePageSize - 1), MADV_HUGEPAGE);
#else
    (void)largePages;
#endif
    return reinterpret_cast<void*>(aligned);
}

void* Allocate(size_t size, bool largePages)
{
    if (size >= kLargePageSize)
        return MapAligned(size, largePages);
    void* block = nullptr;
    if (posix_memalign(&block, 16, size ? size : 1) != 0)
        return nullptr;
    return block;
}
} // namespace

void* LowLevelAllocate(size_t size)
{
    return Allocate(size, true);
}

void* LowLevelAllocateSmallPages(size_t size)
{
    return Allocate(size, false);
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
        munmap(block, size); // the kernel unmaps whole pages
        return;
    }
    std::free(block);
}
