#include "Runtime/Foundation/Jobs/JobRangeSplit.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <algorithm>

int GetJobBatchCount(int items, int minimumPerBatch)
{
    const int workers = static_cast<int>(GetJobWorkerCount());
    if (workers == 0 || minimumPerBatch <= 0)
        return 1;
    const int64_t wanted = std::max<int64_t>(0, (int64_t(items) + minimumPerBatch - 1) / minimumPerBatch);
    return static_cast<int>(std::min<int64_t>(std::min(kMaxJobBatches, 2 * workers + 2), wanted));
}

int SplitRangeIntoBatches(JobRangeSlice* slices, int items, int batches)
{
    if (items <= 0 || batches <= 0)
        return 0;
    const int perBatch = static_cast<int>((int64_t(items) + batches - 1) / batches);
    const int count = static_cast<int>((int64_t(items) + perBatch - 1) / perBatch);
    for (int index = 0; index < count; ++index)
        slices[index] = JobRangeSlice{index * perBatch, perBatch, count};
    slices[count - 1].count = items - (count - 1) * perBatch;
    return count;
}

int SplitJobRange(JobRangeSlice* slices, int items, int minimumPerBatch)
{
    return SplitRangeIntoBatches(slices, items, GetJobBatchCount(items, minimumPerBatch));
}

WorkBlockRun AppendWorkBlocks(WorkBlockState& state, uint32_t itemCount, WorkBlockArray<WorkBlockEntry>& entries,
                              WorkBlockArray<uint32_t>& owners)
{
    WorkBlockRun run{static_cast<uint32_t>(entries.size()), 0};
    if (state.capacity == 0) {
        ReportMessage("Work blocks need a capacity of at least one item", 0, "", __LINE__, kReportError);
        return run;
    }
    uint32_t handled = 0;
    while (handled < itemCount) {
        if (state.blocks.empty() || state.placed >= state.capacity) {
            state.blocks.push_back(WorkBlock{static_cast<uint32_t>(entries.size()), 0});
            state.placed = 0;
        }
        const uint32_t piece = std::min(state.capacity - state.placed, itemCount - handled);
        entries.push_back(WorkBlockEntry{handled, piece});
        owners.push_back(state.itemSetIndex);
        ++state.blocks.back().entryCount;
        state.placed += piece;
        handled += piece;
        ++run.entryCount;
    }
    ++state.itemSetIndex;
    return run;
}
