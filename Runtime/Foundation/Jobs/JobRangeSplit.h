#pragma once

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <vector>

// Shaping parallel loops for the global scheduler: how many batches an index range gets, the slices of those
// batches, and the cutting of item runs into fixed-capacity blocks.

// One batch of a split range: its first index, its number of items and the number of slices in the split.
struct JobRangeSlice
{
    int32_t start;
    int32_t count;
    int32_t total;
};

// The most batches a parallel loop is split into.
constexpr int kMaxJobBatches = 16;

// min(16, 2 x workers + 2, ceil(items / minimumPerBatch)); 1 when the global scheduler has no workers.
int GetJobBatchCount(int items, int minimumPerBatch);
// Slices of ceil(items / batches) items (the last one shorter); returns how many were written, at most
// batches (0 for an empty range). slices must have room for batches entries.
int SplitRangeIntoBatches(JobRangeSlice* slices, int items, int batches);
// SplitRangeIntoBatches with GetJobBatchCount batches; slices must have room for kMaxJobBatches entries.
int SplitJobRange(JobRangeSlice* slices, int items, int minimumPerBatch);

// Blocks of at most capacity items, each a run of entries; an entry is a piece of one item set.
struct WorkBlock
{
    uint32_t firstEntry;
    uint32_t entryCount;
};

struct WorkBlockEntry
{
    uint32_t start;
    uint32_t count;
};

template <typename T> using WorkBlockArray = std::vector<T, stl_allocator<T, kMemTempJobAlloc>>;

// Where the cutting stands between calls: the blocks so far, the items placed in the last one and the index
// of the next item set.
struct WorkBlockState
{
    WorkBlockArray<WorkBlock> blocks;
    uint32_t capacity = 0;
    uint32_t placed = 0;
    uint32_t itemSetIndex = 0;
};

struct WorkBlockRun
{
    uint32_t firstEntry;
    uint32_t entryCount;
};

// Cuts one item set of itemCount items into entries that fill the blocks, appending one owner (the item set's
// index) per entry. A capacity of 0 is refused with an error.
WorkBlockRun AppendWorkBlocks(WorkBlockState& state, uint32_t itemCount, WorkBlockArray<WorkBlockEntry>& entries,
                              WorkBlockArray<uint32_t>& owners);
