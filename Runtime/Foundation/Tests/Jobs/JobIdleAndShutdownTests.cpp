#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Jobs/JobSystemFixture.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
double ProcessCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct SlowJob
{
    std::atomic<bool> started{false};
    std::chrono::milliseconds duration{0};
};

void RunSlowJob(void* userData)
{
    SlowJob* job = static_cast<SlowJob*>(userData);
    job->started.store(true);
    std::this_thread::sleep_for(job->duration);
}
} // namespace

// Work that cannot run yet (dependants of a slow job, a job kept for the main thread) must let the workers
// sleep: the process may spend only a fraction of the wall time on the processor meanwhile.
TEST_F(JobSystemTest, WorkersSleepWhileNothingIsReadyToRun)
{
    StartJobSystem(4);
    SlowJob slow;
    slow.duration = std::chrono::milliseconds(900);
    JobTicket slowTicket;
    SubmitJob(slowTicket, &RunSlowJob, &slow);
    std::atomic<int> counter{0};
    std::vector<JobTicket> dependants(1000);
    for (JobTicket& ticket : dependants)
        SubmitJobAfter(ticket, &CountJob, &counter, slowTicket);
    JobTicket mainThreadTicket;
    SubmitJob(mainThreadTicket, &CountJob, &counter, kJobMainThread);
    PollUntil([&] { return slow.started.load(); });
    // Past the workers' short spin before blocking.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    EXPECT_LT(cpu, 0.25 * wall) << "idle workers used " << cpu << " s of processor time in " << wall << " s";

    for (JobTicket& ticket : dependants)
        WaitForJobTicket(ticket);
    WaitForJobTicket(mainThreadTicket);
    EXPECT_EQ(counter.load(), 1001);
}

// Shutting down at once while a worker is busy: the started range behind it never runs, the job after the
// range was never started; every ticket must still complete, and stay safe to ask once the pools are gone.
TEST_F(JobSystemTest, ShutdownAtOnceCompletesEveryTicketAndTicketsStayAnswerable)
{
    StartJobSystem(1);
    SlowJob slow;
    slow.duration = std::chrono::milliseconds(200);
    JobTicket slowTicket;
    SubmitJob(slowTicket, &RunSlowJob, &slow);
    PollUntil([&] { return slow.started.load(); });
    std::atomic<int> counter{0};
    JobTicket rangeTicket;
    SubmitJobRange(rangeTicket, &CountRangeJob, &counter, 50, &CountJob, kJobImmediate);
    JobTicket afterTicket;
    SubmitJobAfter(afterTicket, &CountJob, &counter, rangeTicket);

    DestroyJobSystem();
    EXPECT_FALSE(IsJobSystemCreated());
    for (const JobTicket* ticket : {&slowTicket, &rangeTicket, &afterTicket})
        EXPECT_TRUE(IsJobTicketDone(*ticket));
    // Without a scheduler a wait returns at once.
    WaitForJobTicket(rangeTicket);
    EXPECT_TRUE(rangeTicket.IsEmpty());
}

// The player's last steps on its main thread: it blocks on a long job (and so takes its wait semaphore), the job
// system goes, its memory clean-up destroys the allocators, and then the thread ends, which is when its
// thread-local records go.
TEST_F(JobSystemTest, MainThreadThatBlockedOnAJobEndsCleanlyAfterTheMemoryCleanup)
{
    // A fresh process, whose large blocks the system maps and unmaps: touching memory of a destroyed allocator
    // then faults instead of reading stale bytes.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            mallopt(M_MMAP_THRESHOLD, 64 * 1024);
            StartJobSystem(1);
            SlowJob slow;
            slow.duration = std::chrono::milliseconds(100);
            JobTicket ticket;
            SubmitJob(ticket, &RunSlowJob, &slow);
            PollUntil([&] { return slow.started.load(); });
            WaitForJobTicket(ticket);
            DestroyJobSystem();
            ThreadMemoryCleanup();
            // The exit ends the thread's records first; the handler then ends the process before the static
            // objects of the test program go, which the allocators took with them.
            std::atexit([] { _exit(0); });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
