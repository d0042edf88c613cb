#include "Runtime/Foundation/Jobs/JobBatch.h"
#include "Runtime/Foundation/Tests/Jobs/JobSystemFixture.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Queued work waits in one front per worker; idle workers steal from the others. What that must keep: the
// order of dependencies, first in first out within a front, and no work left behind by sleeping workers.
namespace {
double ClockSeconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Polls without helping the workers; false when the condition is still false after the limit.
bool PollFor(const std::function<bool()>& condition, double seconds = 10.0)
{
    const double end = WallSeconds() + seconds;
    while (!condition()) {
        if (WallSeconds() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Returns once the workers have gone to sleep: the process then uses almost no processor time.
bool WaitForSleepingWorkers()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const double cpu = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu < 0.003)
            return true;
    }
    return false;
}

// Holds the worker that runs it until the test opens it.
struct WorkerHold
{
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
};

void HoldWorkerJob(void* userData)
{
    WorkerHold* gate = static_cast<WorkerHold*>(userData);
    gate->started.store(true);
    while (!gate->open.load())
        std::this_thread::yield();
}

struct DependencyLink
{
    std::atomic<bool> done{false};
    std::atomic<bool> sawPredecessorDone{false};
    const DependencyLink* predecessor = nullptr;
};

void ChainJob(void* userData)
{
    DependencyLink* link = static_cast<DependencyLink*>(userData);
    link->sawPredecessorDone.store(!link->predecessor || link->predecessor->done.load(std::memory_order_acquire));
    link->done.store(true, std::memory_order_release);
}

// Keeps one worker busy, so that the jobs handed to its front run only when the others steal them.
class HeldWorkerTest : public JobSystemTest
{
protected:
    void TearDown() override
    {
        ReleaseHeldWorker();
        JobSystemTest::TearDown();
    }

    bool StartWithOneWorkerHeld(int workers)
    {
        StartJobSystem(workers);
        SubmitJob(m_HoldTicket, &HoldWorkerJob, &m_Hold);
        return PollFor([&] { return m_Hold.started.load(); });
    }

    bool IsWorkerStillHeld() const { return m_Hold.started.load() && !m_Hold.open.load(); }

    void ReleaseHeldWorker()
    {
        m_Hold.open.store(true);
        WaitForJobTicket(m_HoldTicket);
    }

private:
    WorkerHold m_Hold;
    JobTicket m_HoldTicket;
};
} // namespace

// One worker is held, so the quarter of the chain handed to its front runs only if the others steal it; each
// link, wherever it ran, must find the link before it complete.
TEST_F(HeldWorkerTest, StolenJobsStillRunAfterTheirDependency)
{
    ASSERT_TRUE(StartWithOneWorkerHeld(4));

    constexpr int kLinks = 400;
    std::vector<DependencyLink> links(kLinks);
    std::vector<JobTicket> tickets(kLinks);
    for (int index = 0; index < kLinks; ++index) {
        if (index == 0) {
            SubmitJob(tickets[index], &ChainJob, &links[index]);
            continue;
        }
        links[index].predecessor = &links[index - 1];
        // Every third link goes through a batch, the others one by one.
        if (index % 3 == 0) {
            JobBatch batch(kJobQueued, -1);
            batch.AddJob(tickets[index], &ChainJob, &links[index], tickets[index - 1]);
        } else {
            SubmitJobAfter(tickets[index], &ChainJob, &links[index], tickets[index - 1]);
        }
    }
    const bool finished = PollFor([&] { return links[kLinks - 1].done.load(); });
    EXPECT_TRUE(IsWorkerStillHeld());
    ReleaseHeldWorker();
    ASSERT_TRUE(finished) << "the chain stalled behind the held worker";
    int outOfOrder = 0;
    for (const DependencyLink& link : links)
        outOfOrder += !link.sawPredecessorDone.load();
    EXPECT_EQ(outOfOrder, 0);
    for (JobTicket& ticket : tickets)
        WaitForJobTicket(ticket);
}

namespace {
struct FrontStartLog
{
    explicit FrontStartLog(int count) : ids(count) {}
    std::atomic<int> started{0};
    std::vector<std::atomic<int>> ids;
};

struct FrontLoggedJob
{
    FrontStartLog* log;
    int id;
};

void LogStartJob(void* userData)
{
    const FrontLoggedJob* job = static_cast<const FrontLoggedJob*>(userData);
    job->log->ids[job->log->started.fetch_add(1)].store(job->id);
}
} // namespace

// Two workers, one held: the other runs every job, those of its own front and those it steals from the held
// worker's. The main thread hands its jobs to the two fronts in turn, so each front holds the jobs of one
// parity, and each front must give them up oldest first to its owner and to a thief alike.
TEST_F(HeldWorkerTest, EachFrontStartsItsJobsOldestFirst)
{
    ASSERT_TRUE(StartWithOneWorkerHeld(2));

    constexpr int kJobs = 600;
    FrontStartLog log(kJobs);
    std::vector<FrontLoggedJob> jobs(kJobs);
    std::vector<JobTicket> tickets(kJobs);
    for (int id = 0; id < kJobs; ++id) {
        jobs[id] = FrontLoggedJob{&log, id};
        SubmitJob(tickets[id], &LogStartJob, &jobs[id]);
    }
    const bool finished = PollFor([&] { return log.started.load() == kJobs; });
    ReleaseHeldWorker();
    ASSERT_TRUE(finished) << "jobs in the held worker's front were not stolen";
    int last[2] = {-1, -1};
    int outOfOrder = 0;
    for (int position = 0; position < kJobs; ++position) {
        const int id = log.ids[position].load();
        outOfOrder += id < last[id % 2];
        last[id % 2] = id;
    }
    EXPECT_EQ(outOfOrder, 0);
    for (JobTicket& ticket : tickets)
        WaitForJobTicket(ticket);
}

namespace {
enum class Submission
{
    kQueued,
    kImmediate,
    kBatch,
    kRange,
    kFromAnotherThread,
};

struct WakeCase
{
    const char* name;
    Submission submission;
};

class JobWakeTest : public JobSystemTest, public ::testing::WithParamInterface<WakeCase>
{
};

void SubmitOneJob(Submission submission, JobTicket& ticket, std::atomic<int>& counter)
{
    switch (submission) {
    case Submission::kQueued:
        SubmitJob(ticket, &CountJob, &counter);
        break;
    case Submission::kImmediate:
        SubmitJob(ticket, &CountJob, &counter, kJobImmediate);
        break;
    case Submission::kBatch: {
        JobBatch batch(kJobQueued, -1);
        batch.AddJob(ticket, &CountJob, &counter);
        break;
    }
    case Submission::kRange:
        SubmitJobRange(ticket, &CountRangeJob, &counter, 1, nullptr);
        break;
    case Submission::kFromAnotherThread:
        std::thread([&] { SubmitJob(ticket, &CountJob, &counter); }).join();
        break;
    }
}
} // namespace

// Every worker sleeps; one submission must wake one of them, whichever front its job lands in. This thread only
// polls, so a lost wake-up leaves the job unrun.
TEST_P(JobWakeTest, AJobScheduledWhileEveryWorkerSleepsRuns)
{
    StartJobSystem(3);
    std::atomic<int> counter{0};
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(WaitForSleepingWorkers());
        JobTicket ticket;
        SubmitOneJob(GetParam().submission, ticket, counter);
        EXPECT_TRUE(PollFor([&] { return counter.load() == round + 1; })) << "round " << round;
        WaitForJobTicket(ticket);
    }
}

INSTANTIATE_TEST_SUITE_P(Submissions, JobWakeTest,
                         ::testing::Values(WakeCase{"Queued", Submission::kQueued},
                                           WakeCase{"Immediate", Submission::kImmediate},
                                           WakeCase{"Batch", Submission::kBatch}, WakeCase{"Range", Submission::kRange},
                                           WakeCase{"FromAnotherThread", Submission::kFromAnotherThread}),
                         [](const ::testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

namespace {
struct SleepingJob
{
    std::atomic<bool> started{false};
};

// Long enough that the fixed cost of going to sleep and waking (about 0.1 ms under the address sanitizer) stays
// far below the tenth of the wait the test allows; a spinning wait would still use all of it.
void SleepTwentyMilliseconds(void* userData)
{
    static_cast<SleepingJob*>(userData)->started.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
} // namespace

// A frame's wait for work running on a worker, with nothing else to run: the main thread must block, not spin or
// yield, so that it leaves the processor to the workers.
TEST_F(JobSystemTest, MainThreadWaitBlocksWhileTheJobRunsElsewhere)
{
    StartJobSystem(2);
    double waitCpu = 0;
    double waitWall = 0;
    for (int round = 0; round < 10; ++round) {
        SleepingJob job;
        JobTicket ticket;
        SubmitJob(ticket, &SleepTwentyMilliseconds, &job);
        ASSERT_TRUE(PollFor([&] { return job.started.load(); }));
        const double cpu = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double wall = WallSeconds();
        WaitForJobTicket(ticket);
        waitCpu += ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
        waitWall += WallSeconds() - wall;
    }
#if defined(ORBEL_THREAD_SANITIZER)
    // The thread sanitizer's own work at every synchronisation costs the waiting thread about as much as the
    // spin this looks for.
    (void)waitCpu;
    (void)waitWall;
#else
    EXPECT_LT(waitCpu, 0.1 * waitWall) << "the waits used " << waitCpu << " s of processor time in " << waitWall
                                       << " s";
#endif
}
