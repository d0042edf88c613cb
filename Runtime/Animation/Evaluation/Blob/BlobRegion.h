#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"

#include <cstddef>

// The one region every blob block comes from, so that any blob field reaches any other block by a 32-bit offset:
// all of its address space lies inside one window of BlobRegionCapacity() bytes. The address space is mapped in
// spans as the region fills (pages are committed as they are touched), each span carved by a two-level
// segregated-fit pool, and never all at once: a process under an address-space limit keeps what it does not use.
// A request the region can not serve (it is full, or the system gives no more address space near it) answers null
// and is logged as out of memory with the size asked.
void* BlobRegionAllocate(size_t size, size_t alignment);
void BlobRegionFree(void* block);
// The window's size: the most the region may ever span, and so the largest request it could serve.
size_t BlobRegionCapacity();
// The address space mapped so far, in bytes.
size_t BlobRegionReservedBytes();
bool IsInBlobRegion(const void* address);

// The plain allocator: each block from the region, freed one by one.
class BlobRegionAllocator : public BlobAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override { return BlobRegionAllocate(size, alignment); }
    void Deallocate(void* block) override { BlobRegionFree(block); }
};
