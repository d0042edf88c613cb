#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"

#include <cstddef>

// The one region every blob block comes from: address space reserved once (pages are committed as they are
// touched) and carved by a two-level segregated-fit pool. Keeping all blocks inside it keeps every distance between
// a blob field and its target within 32 bits. A full region answers null.
void* BlobRegionAllocate(size_t size, size_t alignment);
void BlobRegionFree(void* block);
// The reserved size in bytes (0 when the reservation failed), and whether an address lies inside the region.
size_t BlobRegionCapacity();
bool IsInBlobRegion(const void* address);

// The plain allocator: each block from the region, freed one by one.
class BlobRegionAllocator : public BlobAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override { return BlobRegionAllocate(size, alignment); }
    void Deallocate(void* block) override { BlobRegionFree(block); }
};
