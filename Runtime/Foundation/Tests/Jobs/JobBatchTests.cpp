#include "Runtime/Foundation/Jobs/JobBatch.h"
#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobTicketList.h"
#include "Runtime/Foundation/Tests/Jobs/JobSystemFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <vector>

namespace {
struct BatchCountCase
{
    int workers;
    int items;
    int minimumPerBatch;
    int expected;
};

class JobBatchCountTest : public JobSystemTest, public ::testing::WithParamInterface<BatchCountCase>
{
};

TEST_P(JobBatchCountTest, FollowsWorkersItemsAndTheCap)
{
    const BatchCountCase& test = GetParam();
    StartJobSystem(test.workers);
    EXPECT_EQ(GetJobBatchCount(test.items, test.minimumPerBatch), test.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobBatchCountTest,
                         ::testing::Values(BatchCountCase{7, 10000, 500, 16}, BatchCountCase{3, 10000, 500, 8},
                                           BatchCountCase{0, 10000, 500, 1}, BatchCountCase{1, 1000, 500, 2},
                                           BatchCountCase{7, 1000, 500, 2}, BatchCountCase{7, 1, 500, 1},
                                           BatchCountCase{2, 2147483000, 1000, 6}));

TEST(JobRangeSplit, SlicesCoverTheRangeWithTheLastOneShorter)
{
    struct Case
    {
        int items;
        int batches;
        std::vector<JobRangeSlice> expected;
    };
    const Case cases[] = {
        {10, 4, {{0, 3, 4}, {3, 3, 4}, {6, 3, 4}, {9, 1, 4}}},
        {10, 6, {{0, 2, 5}, {2, 2, 5}, {4, 2, 5}, {6, 2, 5}, {8, 2, 5}}},
        {7, 1, {{0, 7, 1}}},
        {3, 16, {{0, 1, 3}, {1, 1, 3}, {2, 1, 3}}},
        {0, 4, {}},
    };
    for (const Case& test : cases) {
        JobRangeSlice slices[kMaxJobBatches] = {};
        const int count = SplitRangeIntoBatches(slices, test.items, test.batches);
        ASSERT_EQ(count, static_cast<int>(test.expected.size())) << test.items << " into " << test.batches;
        for (int index = 0; index < count; ++index) {
            EXPECT_EQ(slices[index].start, test.expected[index].start);
            EXPECT_EQ(slices[index].count, test.expected[index].count);
            EXPECT_EQ(slices[index].total, test.expected[index].total);
        }
    }
}

// A parallel loop as callers write it: split, one range job per slice, each job summing its slice.
struct SumOverSlices
{
    JobRangeSlice slices[kMaxJobBatches];
    std::vector<int> values;
    std::atomic<long long> sum{0};
};

void SumSliceJob(void* userData, unsigned int index)
{
    SumOverSlices* work = static_cast<SumOverSlices*>(userData);
    const JobRangeSlice& slice = work->slices[index];
    long long sum = 0;
    for (int item = slice.start; item < slice.start + slice.count; ++item)
        sum += work->values[item];
    work->sum.fetch_add(sum);
}

TEST_F(JobSystemTest, SplitJobRangeDrivesARangeSubmissionOverEveryItem)
{
    StartJobSystem(3);
    SumOverSlices work;
    for (int value = 1; value <= 9999; ++value)
        work.values.push_back(value);
    const int count = SplitJobRange(work.slices, 9999, 500);
    EXPECT_EQ(count, 8);
    JobTicket ticket;
    SubmitJobRange(ticket, &SumSliceJob, &work, count, nullptr);
    WaitForJobTicket(ticket);
    EXPECT_EQ(work.sum.load(), 9999LL * 10000 / 2);
}

TEST_F(JobSystemTest, BatchFlushesWhenItsThresholdIsReached)
{
    StartJobSystem(3);
    std::atomic<int> counter{0};
    std::vector<JobTicket> tickets(64);
    JobBatch batch(kJobQueued, 64);
    for (int index = 0; index < 63; ++index)
        batch.AddJob(tickets[index], &CountJob, &counter);
    EXPECT_EQ(batch.GetCollectedCount(), 63);
    batch.AddJob(tickets[63], &CountJob, &counter);
    EXPECT_EQ(batch.GetCollectedCount(), 0);
    PollUntil([&] { return counter.load() == 64; });
    for (JobTicket& ticket : tickets)
        WaitForJobTicket(ticket);
    EXPECT_EQ(counter.load(), 64);
}

TEST_F(JobSystemTest, BatchWithoutThresholdHoldsItsJobsUntilFlushed)
{
    StartJobSystem(3);
    std::atomic<int> counter{0};
    std::vector<JobTicket> tickets(100);
    JobBatch batch(kJobQueued, -1);
    for (JobTicket& ticket : tickets)
        batch.AddJob(ticket, &CountJob, &counter);
    EXPECT_EQ(batch.GetCollectedCount(), 100);
    EXPECT_EQ(counter.load(), 0);
    EXPECT_FALSE(IsJobTicketDone(tickets[10]));

    // Waiting before the flush runs that one job here; the flush must not run it again.
    WaitForJobTicket(tickets[10]);
    EXPECT_EQ(counter.load(), 1);
    batch.Flush();
    for (JobTicket& ticket : tickets)
        WaitForJobTicket(ticket);
    EXPECT_EQ(counter.load(), 100);
}

TEST_F(JobSystemTest, BatchJobsHonourTheirDependency)
{
    StartJobSystem(2);
    std::atomic<int> counter{0};
    JobTicket first;
    SubmitJobRange(first, &CountRangeJob, &counter, 500, nullptr);
    struct Observed
    {
        std::atomic<int>* counter;
        std::atomic<int> seen{-1};
    } observed{&counter};
    JobTicket after;
    {
        JobBatch batch(kJobQueued, -2);
        batch.AddJob(
            after,
            [](void* userData) {
                Observed* record = static_cast<Observed*>(userData);
                record->seen.store(record->counter->load());
            },
            &observed, first);
    }
    WaitForJobTicket(after);
    EXPECT_EQ(observed.seen.load(), 500);
    WaitForJobTicket(first);
}

TEST_F(JobSystemTest, CombinedTicketListCompletesAfterEveryRange)
{
    StartJobSystem(3);
    std::atomic<int> counter{0};
    JobTicketListSlot slot;
    BeginJobTicketList(slot, 3);
    for (int range = 0; range < 3; ++range)
        SubmitJobRangeToList(slot, &CountRangeJob, &counter, 100, JobTicket(), nullptr);
    CombineJobTicketList(slot);
    EXPECT_EQ(slot.list, nullptr);
    WaitForJobTicket(slot.ticket);
    EXPECT_EQ(counter.load(), 300);

    // Beyond the capacity the range is reported and still runs.
    BeginJobTicketList(slot, 1);
    SubmitJobRangeToList(slot, &CountRangeJob, &counter, 10, JobTicket(), nullptr);
    {
        ReportCapture capture;
        SubmitJobRangeToList(slot, &CountRangeJob, &counter, 10, JobTicket(), nullptr);
        EXPECT_TRUE(capture.Contains("Job ticket list is full"));
    }
    BeginJobTicketList(slot, 0);
    EXPECT_EQ(counter.load(), 320);
    EXPECT_TRUE(slot.ticket.IsEmpty());
}

TEST(WorkBlocks, ItemSetsFillFixedCapacityBlocks)
{
    WorkBlockState state;
    state.capacity = 4;
    WorkBlockArray<WorkBlockEntry> entries;
    WorkBlockArray<uint32_t> owners;

    const WorkBlockRun first = AppendWorkBlocks(state, 6, entries, owners);
    const WorkBlockRun second = AppendWorkBlocks(state, 3, entries, owners);
    const WorkBlockRun empty = AppendWorkBlocks(state, 0, entries, owners);

    EXPECT_EQ(first.firstEntry, 0u);
    EXPECT_EQ(first.entryCount, 2u);
    EXPECT_EQ(second.firstEntry, 2u);
    EXPECT_EQ(second.entryCount, 2u);
    EXPECT_EQ(empty.entryCount, 0u);
    EXPECT_EQ(state.itemSetIndex, 3u);

    const uint32_t expectedEntries[][2] = {{0, 4}, {4, 2}, {0, 2}, {2, 1}};
    ASSERT_EQ(entries.size(), 4u);
    for (size_t index = 0; index < entries.size(); ++index) {
        EXPECT_EQ(entries[index].start, expectedEntries[index][0]);
        EXPECT_EQ(entries[index].count, expectedEntries[index][1]);
    }
    EXPECT_EQ(owners, (WorkBlockArray<uint32_t>{0, 0, 1, 1}));
    const uint32_t expectedBlocks[][2] = {{0, 1}, {1, 2}, {3, 1}};
    ASSERT_EQ(state.blocks.size(), 3u);
    for (size_t index = 0; index < state.blocks.size(); ++index) {
        EXPECT_EQ(state.blocks[index].firstEntry, expectedBlocks[index][0]);
        EXPECT_EQ(state.blocks[index].entryCount, expectedBlocks[index][1]);
    }
}

TEST(WorkBlocks, ZeroCapacityIsRefused)
{
    WorkBlockState state;
    WorkBlockArray<WorkBlockEntry> entries;
    WorkBlockArray<uint32_t> owners;
    ReportCapture capture;
    const WorkBlockRun run = AppendWorkBlocks(state, 5, entries, owners);
    EXPECT_EQ(run.entryCount, 0u);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(capture.Contains("capacity"));
}
} // namespace
