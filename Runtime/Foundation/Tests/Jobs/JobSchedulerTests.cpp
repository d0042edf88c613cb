#include "Runtime/Foundation/Tests/Jobs/JobSystemFixture.h"

#include "Runtime/Foundation/Jobs/JobBatch.h"

#include "Runtime/Foundation/Threads/Thread.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <vector>

namespace {
// A range whose jobs record their indices and whose completion checks that every job ran before it.
struct RangeRecord
{
    static constexpr unsigned int kCount = 1000;
    std::atomic<int> hits[kCount] = {};
    std::atomic<int> finished{0};
    std::atomic<int> completions{0};
    std::atomic<int> finishedAtCompletion{-1};
    std::atomic<bool> completionReturned{false};
    bool slowCompletion = false;
};

void RecordIndexJob(void* userData, unsigned int index)
{
    RangeRecord* record = static_cast<RangeRecord*>(userData);
    record->hits[index].fetch_add(1, std::memory_order_relaxed);
    record->finished.fetch_add(1, std::memory_order_acq_rel);
}

void RecordCompletion(void* userData)
{
    RangeRecord* record = static_cast<RangeRecord*>(userData);
    record->finishedAtCompletion.store(record->finished.load(std::memory_order_acquire));
    record->completions.fetch_add(1);
    if (record->slowCompletion)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    record->completionReturned.store(true, std::memory_order_release);
}

class JobRangeTest : public JobSystemTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(JobRangeTest, RunsEveryIndexOnceThenTheCompletionOnce)
{
    StartJobSystem(GetParam());
    auto record = std::make_unique<RangeRecord>();
    JobTicket ticket;
    SubmitJobRange(ticket, &RecordIndexJob, record.get(), RangeRecord::kCount, &RecordCompletion);
    WaitForJobTicket(ticket);

    EXPECT_TRUE(ticket.IsEmpty());
    EXPECT_EQ(record->completions.load(), 1);
    EXPECT_EQ(record->finishedAtCompletion.load(), static_cast<int>(RangeRecord::kCount));
    for (unsigned int index = 0; index < RangeRecord::kCount; ++index)
        ASSERT_EQ(record->hits[index].load(), 1) << "index " << index;
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, JobRangeTest, ::testing::Values(0, 1, 3, 7));

TEST_F(JobSystemTest, RangeTicketReadsDoneOnlyAfterTheCompletionReturned)
{
    StartJobSystem(3);
    auto record = std::make_unique<RangeRecord>();
    record->slowCompletion = true;
    JobTicket ticket;
    SubmitJobRange(ticket, &RecordIndexJob, record.get(), RangeRecord::kCount, &RecordCompletion);
    PollUntil([&] { return IsJobTicketDone(ticket); });
    EXPECT_TRUE(record->completionReturned.load(std::memory_order_acquire));
    WaitForJobTicket(ticket);
}

TEST_F(JobSystemTest, EmptySubmissionsScheduleNothing)
{
    StartJobSystem(2);
    auto record = std::make_unique<RangeRecord>();
    JobTicket range;
    SubmitJobRange(range, &RecordIndexJob, record.get(), 0, &RecordCompletion);
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_TRUE(IsJobTicketDone(range));
    WaitForJobTicket(range);

    // An empty job list leaves a ticket that still names earlier work as it was.
    std::atomic<int> counter{0};
    JobTicket earlier;
    SubmitJob(earlier, &CountJob, &counter);
    const JobTicket before = earlier;
    SubmitJobList(earlier, nullptr, 0);
    EXPECT_EQ(earlier.bundle, before.bundle);
    EXPECT_EQ(earlier.value, before.value);
    WaitForJobTicket(earlier);
    EXPECT_EQ(counter.load(), 1);
    EXPECT_EQ(record->completions.load(), 0);
}

TEST_F(JobSystemTest, SubmittingIntoABusyTicketWaitsForItsWorkFirst)
{
    StartJobSystem(2);
    auto record = std::make_unique<RangeRecord>();
    JobTicket ticket;
    SubmitJobRange(ticket, &RecordIndexJob, record.get(), RangeRecord::kCount, &RecordCompletion);
    std::atomic<int> counter{0};
    SubmitJob(ticket, &CountJob, &counter);
    EXPECT_EQ(record->completions.load(), 1);
    WaitForJobTicket(ticket);
    EXPECT_EQ(counter.load(), 1);
}

// A job that checks, when it runs, that the range it depends on has completed with its completion.
struct AfterRecord
{
    RangeRecord* range;
    std::atomic<bool> sawRangeComplete{false};
    std::atomic<int> runs{0};
};

void CheckRangeCompleteJob(void* userData)
{
    AfterRecord* after = static_cast<AfterRecord*>(userData);
    after->sawRangeComplete.store(after->range->completionReturned.load(std::memory_order_acquire));
    after->runs.fetch_add(1);
}

void SlowIndexJob(void* userData, unsigned int index)
{
    if (index % 100 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RecordIndexJob(userData, index);
}

struct DependencyCase
{
    int workers;
    int rangeFlags;
    int jobFlags;
};

class JobDependencyTest : public JobSystemTest, public ::testing::WithParamInterface<DependencyCase>
{
};

TEST_P(JobDependencyTest, JobAfterATicketStartsOnlyOnceThatBundleIsComplete)
{
    StartJobSystem(GetParam().workers);
    auto record = std::make_unique<RangeRecord>();
    AfterRecord after{record.get()};
    JobTicket range;
    JobTicket job;
    SubmitJobRange(range, &SlowIndexJob, record.get(), RangeRecord::kCount, &RecordCompletion, GetParam().rangeFlags);
    SubmitJobAfter(job, &CheckRangeCompleteJob, &after, range, GetParam().jobFlags);
    WaitForJobTicket(job);

    EXPECT_EQ(after.runs.load(), 1);
    EXPECT_TRUE(after.sawRangeComplete.load());
    EXPECT_TRUE(IsJobTicketDone(range));
    WaitForJobTicket(range);
}

// An immediate job after a queued range starts the range while it is being scheduled.
INSTANTIATE_TEST_SUITE_P(
    ModesAndWorkers, JobDependencyTest,
    ::testing::Values(DependencyCase{0, kJobQueued, kJobQueued}, DependencyCase{0, kJobQueued, kJobImmediate},
                      DependencyCase{3, kJobQueued, kJobQueued}, DependencyCase{3, kJobImmediate, kJobImmediate},
                      DependencyCase{3, kJobQueued, kJobImmediate}, DependencyCase{7, kJobImmediate, kJobQueued},
                      DependencyCase{7, kJobQueued, kJobQueued | kJobNoDefaultDependency}));

TEST_F(JobSystemTest, WaitingStartsADependencyThatNobodyStarted)
{
    // No workers: only the waiting thread can start either bundle.
    StartJobSystem(0);
    auto record = std::make_unique<RangeRecord>();
    AfterRecord after{record.get()};
    JobTicket range;
    JobTicket job;
    SubmitJobRange(range, &RecordIndexJob, record.get(), RangeRecord::kCount, &RecordCompletion);
    SubmitJobAfter(job, &CheckRangeCompleteJob, &after, range);
    EXPECT_FALSE(IsJobTicketDone(range));
    EXPECT_FALSE(IsJobTicketDone(job));

    WaitForJobTicket(job);
    EXPECT_TRUE(after.sawRangeComplete.load());
    EXPECT_TRUE(IsJobTicketDone(range));
    EXPECT_EQ(record->finished.load(), static_cast<int>(RangeRecord::kCount));
}

TEST_F(JobSystemTest, WithoutWorkersEveryJobCompletesOnTheWaitingThread)
{
    StartJobSystem(0);
    EXPECT_EQ(GetJobWorkerCount(), 0u);
    std::atomic<int> counter{0};
    std::vector<JobTicket> tickets(64);
    for (JobTicket& ticket : tickets)
        SubmitJob(ticket, &CountJob, &counter);
    JobListEntry list[3] = {{&CountJob, &counter}, {&CountJob, &counter}, {&CountJob, &counter}};
    JobTicket listTicket;
    SubmitJobList(listTicket, list, 3);
    for (JobTicket& ticket : tickets)
        WaitForJobTicket(ticket);
    WaitForJobTicket(listTicket);
    EXPECT_EQ(counter.load(), 67);
}

TEST_F(JobSystemTest, OldTicketReadsDoneAfterItsBundleIsReused)
{
    // Without workers the wait itself runs the job and hands the bundle back to the pool.
    StartJobSystem(0);
    std::atomic<int> counter{0};
    JobTicket ticket;
    SubmitJob(ticket, &CountJob, &counter);
    const JobTicket old = ticket;
    WaitForJobTicket(ticket);
    // The pool hands the same bundle out again; the old generation must still read as done.
    JobTicket next;
    SubmitJob(next, &CountJob, &counter);
    EXPECT_EQ(next.bundle, old.bundle);
    EXPECT_TRUE(IsJobTicketDone(old));
    EXPECT_FALSE(IsJobTicketDone(next));
    WaitForJobTicket(next);
    EXPECT_EQ(counter.load(), 2);
}

// Main-thread jobs: where and when they run.
struct MainThreadRecord
{
    std::atomic<int> runs{0};
    std::atomic<ThreadID> thread{0};
    JobTicket first;
    JobTicket second;
};

void MainThreadJob(void* userData)
{
    MainThreadRecord* record = static_cast<MainThreadRecord*>(userData);
    record->thread.store(GetCurrentThreadID());
    record->runs.fetch_add(1);
}

void SubmitTwoMainThreadJobs(void* userData)
{
    MainThreadRecord* record = static_cast<MainThreadRecord*>(userData);
    SubmitJob(record->first, &MainThreadJob, record, kJobMainThread);
    SubmitJob(record->second, &MainThreadJob, record, kJobMainThread);
}

TEST_F(JobSystemTest, MainThreadJobsFromAWorkerRunOnePerFrame)
{
    StartJobSystem(2);
    MainThreadRecord record;
    JobTicket submitter;
    SubmitJob(submitter, &SubmitTwoMainThreadJobs, &record);
    PollUntil([&] { return IsJobTicketDone(submitter); });
    WaitForJobTicket(submitter);
    EXPECT_EQ(record.runs.load(), 0);
    EXPECT_FALSE(IsJobTicketDone(record.first));

    EXPECT_TRUE(RunOneMainThreadJob());
    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_TRUE(IsJobTicketDone(record.first));
    EXPECT_FALSE(IsJobTicketDone(record.second));
    EXPECT_EQ(record.thread.load(), GetCurrentThreadID());

    EXPECT_TRUE(RunOneMainThreadJob());
    EXPECT_EQ(record.runs.load(), 2);
    EXPECT_FALSE(RunOneMainThreadJob());
    WaitForJobTicket(record.first);
    WaitForJobTicket(record.second);
}

TEST_F(JobSystemTest, MainThreadWaitRunsTheJobItWaitsFor)
{
    StartJobSystem(2);
    MainThreadRecord record;
    SubmitJob(record.first, &MainThreadJob, &record, kJobMainThread);
    SubmitJob(record.second, &MainThreadJob, &record, kJobMainThread);
    WaitForJobTicket(record.second);
    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_EQ(record.thread.load(), GetCurrentThreadID());
    // The frame's turn now goes to the job still waiting, not to the one that already ran.
    EXPECT_TRUE(RunOneMainThreadJob());
    EXPECT_EQ(record.runs.load(), 2);
    EXPECT_FALSE(RunOneMainThreadJob());
    WaitForJobTicket(record.first);
}

struct OrderRecord
{
    std::atomic<int> step{0};
    std::atomic<int> mainJobStep{-1};
    std::atomic<int> afterJobStep{-1};
    std::atomic<ThreadID> mainJobThread{0};
};

void OrderedMainThreadJob(void* userData)
{
    OrderRecord* record = static_cast<OrderRecord*>(userData);
    record->mainJobThread.store(GetCurrentThreadID());
    record->mainJobStep.store(record->step.fetch_add(1));
}

void OrderedAfterJob(void* userData)
{
    OrderRecord* record = static_cast<OrderRecord*>(userData);
    record->afterJobStep.store(record->step.fetch_add(1));
}

class MainThreadDependencyTest : public JobSystemTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(MainThreadDependencyTest, MainThreadDependencyStillRunsOnTheMainThread)
{
    StartJobSystem(GetParam());
    OrderRecord record;
    JobTicket mainJob;
    JobTicket afterJob;
    SubmitJob(mainJob, &OrderedMainThreadJob, &record, kJobMainThread);
    SubmitJobAfter(afterJob, &OrderedAfterJob, &record, mainJob);
    // Workers must leave the dependency alone; the wait below has to run it here.
    WaitForJobTicket(afterJob);
    EXPECT_EQ(record.mainJobThread.load(), GetCurrentThreadID());
    EXPECT_EQ(record.mainJobStep.load(), 0);
    EXPECT_EQ(record.afterJobStep.load(), 1);
    EXPECT_FALSE(RunOneMainThreadJob());
    WaitForJobTicket(mainJob);
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, MainThreadDependencyTest, ::testing::Values(0, 3));

TEST_F(JobSystemTest, MainThreadDependencyWaitsForTheFrameWhenNobodyWaits)
{
    StartJobSystem(2);
    OrderRecord record;
    JobTicket mainJob;
    JobTicket afterJob;
    SubmitJob(mainJob, &OrderedMainThreadJob, &record, kJobMainThread);
    SubmitJobAfter(afterJob, &OrderedAfterJob, &record, mainJob);
    EXPECT_FALSE(IsJobTicketDone(afterJob));
    EXPECT_TRUE(RunOneMainThreadJob());
    PollUntil([&] { return IsJobTicketDone(afterJob); });
    EXPECT_EQ(record.mainJobThread.load(), GetCurrentThreadID());
    EXPECT_EQ(record.afterJobStep.load(), 1);
    WaitForJobTicket(afterJob);
    WaitForJobTicket(mainJob);
}

// Jobs that submit and wait on their own child work, as culling and skinning jobs do.
struct NestedRecord
{
    std::atomic<int> children{0};
};

void SubmitChildrenJob(void* userData)
{
    NestedRecord* record = static_cast<NestedRecord*>(userData);
    JobTicket child;
    SubmitJobRange(child, &CountRangeJob, &record->children, 50, nullptr);
    WaitForJobTicket(child);
}

TEST_F(JobSystemTest, JobsMaySubmitAndWaitOnTheirOwnWork)
{
    StartJobSystem(3);
    NestedRecord record;
    std::vector<JobTicket> tickets(20);
    for (JobTicket& ticket : tickets)
        SubmitJob(ticket, &SubmitChildrenJob, &record);
    for (JobTicket& ticket : tickets)
        WaitForJobTicket(ticket);
    EXPECT_EQ(record.children.load(), 20 * 50);
}

TEST(JobSystemAbsent, SubmissionsRunAtOnceAndQueriesAnswerEmpty)
{
    ASSERT_FALSE(IsJobSystemCreated());
    auto record = std::make_unique<RangeRecord>();
    JobTicket ticket;
    SubmitJobRange(ticket, &RecordIndexJob, record.get(), 10, &RecordCompletion);
    EXPECT_TRUE(ticket.IsEmpty());
    EXPECT_EQ(record->finished.load(), 10);
    EXPECT_EQ(record->completions.load(), 1);
    std::atomic<int> counter{0};
    SubmitJob(ticket, &CountJob, &counter);
    EXPECT_EQ(counter.load(), 1);
    EXPECT_FALSE(RunOneReadyJob());
    EXPECT_FALSE(RunOneMainThreadJob());
    EXPECT_EQ(GetJobWorkerCount(), 0u);
}

// Confined to a few processors (taskset, a container's CPU set), the default scheduler starts one worker fewer than
// those, not than the machine's.
TEST_F(JobSystemTest, DefaultWorkerCountFollowsTheProcessorsTheThreadMayRunOn)
{
    struct AffinityRestorer
    {
        cpu_set_t original;
        ~AffinityRestorer() { sched_setaffinity(0, sizeof(original), &original); }
    } restorer;
    cpu_set_t& original = restorer.original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original))
            allowed.push_back(cpu);
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(GetDefaultJobWorkerCount(), std::min<size_t>(allowed.size() - 1, 128));

    for (size_t count = 1; count <= std::min<size_t>(allowed.size(), 2); ++count) {
        SCOPED_TRACE(count);
        cpu_set_t confined;
        CPU_ZERO(&confined);
        for (size_t index = 0; index < count; ++index)
            CPU_SET(allowed[index], &confined);
        ASSERT_EQ(sched_setaffinity(0, sizeof(confined), &confined), 0);
        EXPECT_EQ(GetDefaultJobWorkerCount(), count - 1);
        StartJobSystem(-1);
        EXPECT_EQ(GetJobWorkerCount(), count - 1);
        DestroyJobSystem();
    }
}

TEST_F(JobSystemTest, RunOneReadyJobStartsQueuedWorkOnThePollingThread)
{
    StartJobSystem(0);
    std::atomic<int> counter{0};
    JobTicket ticket;
    SubmitJobRange(ticket, &CountRangeJob, &counter, 3, nullptr);
    int runs = 0;
    while (RunOneReadyJob())
        ++runs;
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(counter.load(), 3);
    EXPECT_TRUE(IsJobTicketDone(ticket));
    WaitForJobTicket(ticket);
}

// Instances other than the global one, as subsystems make for their own worker pools.
TEST(JobSchedulerInstance, ShutdownWhenIdleFinishesQueuedWorkAndASecondShutdownDoesNothing)
{
    RecordMainThread();
    std::atomic<int> counter{0};
    MainThreadRecord mainRecord;
    JobScheduler* scheduler = new JobScheduler(3, -1, 0, "Test Workers", "Test Worker");
    std::vector<JobTicket> tickets(200);
    for (JobTicket& ticket : tickets)
        scheduler->ScheduleJob(ticket, &CountJob, &counter, nullptr, 0, kJobQueued);
    JobTicket mainJob;
    scheduler->ScheduleJob(mainJob, &MainThreadJob, &mainRecord, nullptr, 0, kJobMainThread);

    scheduler->Shutdown(JobScheduler::kQuitWhenIdle);
    EXPECT_EQ(counter.load(), 200);
    // Main-thread work still queued runs on the thread that shuts down.
    EXPECT_EQ(mainRecord.runs.load(), 1);
    EXPECT_EQ(mainRecord.thread.load(), GetCurrentThreadID());

    scheduler->Shutdown(JobScheduler::kQuitAtOnce);
    delete scheduler;
    EXPECT_EQ(counter.load(), 200);
}

TEST(JobSchedulerInstance, WorkersCarryTheirThreadNameAndPriorityChangesApply)
{
    struct NameRecord
    {
        char name[16] = {};
        std::atomic<bool> done{false};
    } record;
    JobScheduler scheduler(1, -1, 0, "Named Workers", "Named Worker");
    scheduler.SetWorkerPriority(kBelowNormalPriority);
    JobTicket ticket;
    scheduler.ScheduleJob(
        ticket,
        [](void* userData) {
            NameRecord* named = static_cast<NameRecord*>(userData);
            pthread_getname_np(pthread_self(), named->name, sizeof(named->name));
            named->done.store(true, std::memory_order_release);
        },
        &record, nullptr, 0, kJobQueued);
    while (!record.done.load(std::memory_order_acquire))
        std::this_thread::yield();
    EXPECT_STREQ(record.name, "Named Worker");
    EXPECT_EQ(std::string(scheduler.GetName()), "Named Workers");
}
} // namespace

namespace {
struct StartOrder
{
    std::atomic<bool> gateStarted{false};
    std::atomic<bool> gateOpen{false};
    std::atomic<int> started{0};
    std::vector<std::atomic<int>> ids;
    explicit StartOrder(int count) : ids(count) {}
};

struct OrderedJob
{
    StartOrder* order;
    int id;
};

void GateJob(void* userData)
{
    StartOrder* order = static_cast<StartOrder*>(userData);
    order->gateStarted.store(true);
    while (!order->gateOpen.load())
        std::this_thread::yield();
}

void RecordStartJob(void* userData)
{
    const OrderedJob* job = static_cast<const OrderedJob*>(userData);
    job->order->ids[job->order->started.load()].store(job->id);
    job->order->started.fetch_add(1);
}
} // namespace

// With one worker, queued work from the main thread starts in the order it was scheduled: single jobs past
// what a short queue would hold, then, while the worker runs those, a batch and single jobs again.
TEST_F(JobSystemTest, QueuedJobsOfTheMainThreadStartInSubmissionOrder)
{
    StartJobSystem(1);
    constexpr int kSingles = 3000;
    constexpr int kBatched = 64;
    constexpr int kCount = 2 * kSingles + kBatched;
    StartOrder order(kCount);
    JobTicket gate;
    SubmitJob(gate, &GateJob, &order);
    PollUntil([&] { return order.gateStarted.load(); });

    std::vector<OrderedJob> jobs(kCount);
    std::vector<JobTicket> tickets(kCount);
    for (int id = 0; id < kCount; ++id)
        jobs[id] = OrderedJob{&order, id};
    for (int id = 0; id < kSingles; ++id)
        SubmitJob(tickets[id], &RecordStartJob, &jobs[id]);
    // The rest is scheduled while the worker works through the first jobs.
    order.gateOpen.store(true);
    PollUntil([&] { return order.started.load() > 0; });
    {
        JobBatch batch(kJobQueued, -1);
        for (int id = kSingles; id < kSingles + kBatched; ++id)
            batch.AddJob(tickets[id], &RecordStartJob, &jobs[id]);
    }
    for (int id = kSingles + kBatched; id < kCount; ++id)
        SubmitJob(tickets[id], &RecordStartJob, &jobs[id]);

    // The worker alone runs them: this thread only polls.
    PollUntil([&] { return order.started.load() == kCount; });
    int outOfOrder = 0;
    for (int position = 0; position < kCount; ++position)
        outOfOrder += order.ids[position].load() != position;
    EXPECT_EQ(outOfOrder, 0);
    WaitForJobTicket(gate);
    for (JobTicket& ticket : tickets)
        WaitForJobTicket(ticket);
}
