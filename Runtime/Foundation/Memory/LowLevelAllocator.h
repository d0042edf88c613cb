#pragma once

#include <cstddef>

// System memory behind every pool, stack block, reserve block and allocator record: 16-byte aligned. A block
// is freed with the size it was taken with (blocks of 2 MiB or more are mapped on their own).
void* LowLevelAllocate(size_t size);
void* LowLevelReallocate(void* block, size_t newSize, size_t oldSize);
void LowLevelFree(void* block, size_t size);
