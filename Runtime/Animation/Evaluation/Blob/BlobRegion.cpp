#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"

#include "Runtime/Foundation/Memory/Tlsf.h"

#include <algorithm>
#include <mutex>
#include <sys/mman.h>

namespace {
// 1 GiB of address space: far within a 32-bit distance from end to end, and no memory until used.
constexpr size_t kRegionBytes = size_t(1) << 30;

struct Region
{
    char* base = nullptr;
    size_t size = 0;
    TlsfControl* pool = nullptr;
    std::mutex lock;
};

Region& GetRegion()
{
    static Region* region = [] {
        auto* created = new Region;
        const size_t bytes = std::min(kRegionBytes, TlsfPoolSizeMax());
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory != MAP_FAILED) {
            created->pool = TlsfCreate(memory, bytes);
            if (created->pool) {
                created->base = static_cast<char*>(memory);
                created->size = bytes;
            } else {
                munmap(memory, bytes);
            }
        }
        return created;
    }();
    return *region;
}
} // namespace

void* BlobRegionAllocate(size_t size, size_t alignment)
{
    Region& region = GetRegion();
    if (!region.pool || size > region.size)
        return nullptr;
    std::lock_guard<std::mutex> guard(region.lock);
    return TlsfAllocateAligned(region.pool, std::max<size_t>(alignment, 1), std::max<size_t>(size, 1));
}

void BlobRegionFree(void* block)
{
    if (!block)
        return;
    Region& region = GetRegion();
    ORBEL_ASSERT_MSG(IsInBlobRegion(block), "a block given back to the blob region did not come from it");
    if (!region.pool || !IsInBlobRegion(block))
        return;
    std::lock_guard<std::mutex> guard(region.lock);
    TlsfFree(region.pool, block);
}

size_t BlobRegionCapacity()
{
    return GetRegion().size;
}

bool IsInBlobRegion(const void* address)
{
    const Region& region = GetRegion();
    const char* at = static_cast<const char*>(address);
    return region.base && at >= region.base && at < region.base + region.size;
}
