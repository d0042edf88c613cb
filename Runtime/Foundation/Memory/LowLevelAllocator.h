#pragma once

#include <cstddef>

// System memory behind every pool, stack block, reserve block and allocator record: 16-byte aligned. A block
// is freed with the size it was taken with (blocks of 2 MiB or more are mapped on their own).
// Blocks of 2 MiB or more come with large pages: a block filled whole then costs a fault (and, under a hypervisor
// that shadows page tables, a mapping) per 2 MiB instead of one per 4 KiB page. The first touch of a large page
// clears all of it, so memory used only here and there (a pool that may stay nearly empty) takes small pages.
void* LowLevelAllocate(size_t size);
void* LowLevelAllocateSmallPages(size_t size);
void* LowLevelReallocate(void* block, size_t newSize, size_t oldSize);
void LowLevelFree(void* block, size_t size);
