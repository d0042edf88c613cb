#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/Tlsf.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>

namespace {
// Two addresses of the window lie less than 1 GiB apart: far within a 32-bit offset in either direction.
constexpr size_t kWindowBytes = size_t(1) << 30;
// The first span, and the steps the region grows by: each new span as large as all before it (so their count stays
// small), at most kLargestStepBytes unless one request needs more, probing for room kProbeStepBytes at a time.
constexpr size_t kFirstSpanBytes = size_t(8) << 20;
constexpr size_t kLargestStepBytes = size_t(128) << 20;
constexpr size_t kProbeStepBytes = kFirstSpanBytes;
constexpr size_t kPageBytes = 4096;
constexpr size_t kMaxSpans = 64;

struct Span
{
    char* base;
    size_t size;
    TlsfControl* pool;
};

struct Region
{
    Span spans[kMaxSpans] = {};
    size_t count = 0;
    uintptr_t low = 0; // the lowest and the highest address mapped; high - low never exceeds the window
    uintptr_t high = 0;
    size_t reserved = 0;
    std::mutex lock;
};

Region& GetRegion()
{
    // Never destroyed: blocks may come back from destructors that run at exit.
    static Region* region = new Region;
    return *region;
}

size_t RoundUpToPages(size_t bytes)
{
    return (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
}

// The span that serves the request: room for it however the pool rounds its lists (up to one part in 32) and
// aligns it, and at least the next growth step. 0 when no span within the window could.
size_t SpanBytesFor(const Region& region, size_t size, size_t alignment)
{
    const size_t limit = std::min(kWindowBytes, TlsfPoolSizeMax()) - kPageBytes;
    const size_t extra = TlsfPoolOverhead() + 2 * TlsfBlockHeaderSize() + alignment;
    if (size > limit || alignment > limit || size + size / 16 > limit - extra)
        return 0;
    const size_t step = region.count == 0 ? kFirstSpanBytes : std::min(kLargestStepBytes, region.reserved);
    return std::max(step, RoundUpToPages(size + size / 16 + extra));
}

bool FitsWindow(const Region& region, uintptr_t base, size_t bytes)
{
    if (region.count == 0)
        return true;
    return std::max(region.high, base + bytes) - std::min(region.low, base) <= kWindowBytes;
}

// bytes at exactly address, or null. A kernel that does not know the flag takes the address as a hint and may map
// elsewhere: that mapping is given back.
char* MapAt(uintptr_t address, size_t bytes)
{
    void* memory = mmap(reinterpret_cast<void*>(address), bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    if (reinterpret_cast<uintptr_t>(memory) != address) {
        munmap(memory, bytes);
        return nullptr;
    }
    return static_cast<char*>(memory);
}

// Address space for a new span inside the window: right above or below the region first, so that it stays in one
// piece, then where the system puts it, then further out on either side. Null when there is none.
char* MapSpan(const Region& region, size_t bytes)
{
    if (region.count > 0) {
        if (FitsWindow(region, region.high, bytes))
            if (char* memory = MapAt(region.high, bytes))
                return memory;
        if (region.low >= bytes && FitsWindow(region, region.low - bytes, bytes))
            if (char* memory = MapAt(region.low - bytes, bytes))
                return memory;
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr; // no address space anywhere: probing would find none either
    if (FitsWindow(region, reinterpret_cast<uintptr_t>(memory), bytes))
        return static_cast<char*>(memory);
    munmap(memory, bytes);
    for (size_t distance = kProbeStepBytes; distance < kWindowBytes; distance += kProbeStepBytes) {
        const uintptr_t above = region.high + distance;
        const bool aboveFits = FitsWindow(region, above, bytes);
        if (aboveFits)
            if (char* found = MapAt(above, bytes))
                return found;
        const bool belowFits =
            region.low >= bytes + distance && FitsWindow(region, region.low - bytes - distance, bytes);
        if (belowFits)
            if (char* found = MapAt(region.low - bytes - distance, bytes))
                return found;
        if (!aboveFits && !belowFits)
            break;
    }
    return nullptr;
}

// A new span able to serve the request, or null.
Span* Grow(Region& region, size_t size, size_t alignment)
{
    const size_t bytes = SpanBytesFor(region, size, alignment);
    if (bytes == 0 || region.count == kMaxSpans)
        return nullptr;
    char* memory = MapSpan(region, bytes);
    if (!memory)
        return nullptr;
    TlsfControl* pool = TlsfCreate(memory, bytes);
    if (!pool) {
        munmap(memory, bytes);
        return nullptr;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(memory);
    region.low = region.count == 0 ? base : std::min(region.low, base);
    region.high = region.count == 0 ? base + bytes : std::max(region.high, base + bytes);
    region.reserved += bytes;
    Span& span = region.spans[region.count++];
    span = Span{memory, bytes, pool};
    return &span;
}

Span* FindSpan(Region& region, const void* address)
{
    const char* at = static_cast<const char*>(address);
    for (size_t index = 0; index < region.count; ++index) {
        Span& span = region.spans[index];
        if (at >= span.base && at < span.base + span.size)
            return &span;
    }
    return nullptr;
}

void* AllocateLocked(Region& region, size_t size, size_t alignment)
{
    // The newest span is the largest and the likeliest to have room.
    for (size_t index = region.count; index-- > 0;)
        if (void* block = TlsfAllocateAligned(region.spans[index].pool, alignment, size))
            return block;
    if (Span* span = Grow(region, size, alignment))
        return TlsfAllocateAligned(span->pool, alignment, size);
    return nullptr;
}
} // namespace

void* BlobRegionAllocate(size_t size, size_t alignment)
{
    size = std::max<size_t>(size, 1);
    alignment = std::max<size_t>(alignment, 1);
    Region& region = GetRegion();
    size_t reserved = 0;
    {
        std::lock_guard<std::mutex> guard(region.lock);
        if (void* block = AllocateLocked(region, size, alignment))
            return block;
        reserved = region.reserved;
    }
    ReportMessage(FormatString("Could not allocate memory for animation data: out of memory (%zu bytes asked with "
                               "alignment %zu; the blob region holds %zu bytes and may span %zu)",
                               size, alignment, reserved, kWindowBytes)
                      .c_str(),
                  0, __FILE__, __LINE__, kReportError);
    return nullptr;
}

void BlobRegionFree(void* block)
{
    if (!block)
        return;
    Region& region = GetRegion();
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(region.lock);
        if (Span* span = FindSpan(region, block)) {
            TlsfFree(span->pool, block);
            found = true;
        }
    }
    ORBEL_ASSERT_MSG(found, "a block given back to the blob region did not come from it");
}

size_t BlobRegionCapacity()
{
    return kWindowBytes;
}

size_t BlobRegionReservedBytes()
{
    Region& region = GetRegion();
    std::lock_guard<std::mutex> guard(region.lock);
    return region.reserved;
}

bool IsInBlobRegion(const void* address)
{
    Region& region = GetRegion();
    std::lock_guard<std::mutex> guard(region.lock);
    return FindSpan(region, address) != nullptr;
}
