#include "Runtime/AssetBundles/BackgroundJobQueue.h"
#include "Runtime/Foundation/Tests/Support/OwnProcess.h"
#include "Runtime/Foundation/Tests/Support/ProcessThreads.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Long enough for any worker to pick a queued job up; a run that must not happen is waited for this long.
constexpr auto kJobWait = 10s;
constexpr auto kNoRunWait = 200ms;
const std::string kWorkerName = "BackgroundWorker";

struct JobRecord
{
    std::mutex lock;
    std::condition_variable ran;
    int runs = 0;

    // False when fewer than count runs came within the time.
    template <typename Duration> bool WaitForRuns(int count, Duration time)
    {
        std::unique_lock<std::mutex> held(lock);
        return ran.wait_for(held, time, [&] { return runs >= count; });
    }
    int Runs()
    {
        std::lock_guard<std::mutex> held(lock);
        return runs;
    }
};

void RunJob(void* data)
{
    auto* record = static_cast<JobRecord*>(data);
    {
        std::lock_guard<std::mutex> held(record->lock);
        ++record->runs;
    }
    record->ran.notify_all();
}
} // namespace

TEST(BackgroundJobQueue, TheFirstJobStartsTheWorkers)
{
    // The process-wide queue is made once: only a fresh process shows it absent.
    REQUIRE_OWN_PROCESS();
    ASSERT_EQ(CountProcessThreadsNamed(kWorkerName), 0);
    JobRecord record;
    GetBackgroundJobQueue().ScheduleJob(&RunJob, &record);
    ASSERT_TRUE(record.WaitForRuns(1, kJobWait)) << "the first job did not run";
    EXPECT_EQ(record.Runs(), 1);
    EXPECT_TRUE(GetBackgroundJobQueue().IsStarted());
    EXPECT_FALSE(GetBackgroundJobQueue().Start());
    // One worker per processor the process may run on came with the queue (each names itself once running).
    const int workers = GetAllowedProcessorCount();
    const auto deadline = std::chrono::steady_clock::now() + kJobWait;
    while (CountProcessThreadsNamed(kWorkerName) != workers && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(CountProcessThreadsNamed(kWorkerName), workers);
    StopBackgroundJobQueue();
}

// Confined to one processor the process gets one worker, not one per processor of the machine.
TEST(BackgroundJobQueue, WorkersFollowTheProcessorsTheProcessMayRunOn)
{
    REQUIRE_OWN_PROCESS();
    struct AffinityRestorer
    {
        cpu_set_t original;
        ~AffinityRestorer() { sched_setaffinity(0, sizeof(original), &original); }
    } restorer;
    CPU_ZERO(&restorer.original);
    ASSERT_EQ(sched_getaffinity(0, sizeof(restorer.original), &restorer.original), 0);
    int first = 0;
    while (!CPU_ISSET(first, &restorer.original))
        ++first;
    cpu_set_t confined;
    CPU_ZERO(&confined);
    CPU_SET(first, &confined);
    ASSERT_EQ(sched_setaffinity(0, sizeof(confined), &confined), 0);
    ASSERT_EQ(CountProcessThreadsNamed(kWorkerName), 0);
    BackgroundJobQueue queue;
    ASSERT_TRUE(queue.Start());
    JobRecord record;
    ASSERT_TRUE(queue.ScheduleJob(&RunJob, &record));
    ASSERT_TRUE(record.WaitForRuns(1, kJobWait));
    const auto deadline = std::chrono::steady_clock::now() + kJobWait;
    while (CountProcessThreadsNamed(kWorkerName) != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(CountProcessThreadsNamed(kWorkerName), 1);
    queue.Stop();
}

TEST(BackgroundJobQueue, AfterStopNothingRunsAndTheQueueStaysStopped)
{
    BackgroundJobQueue queue;
    ASSERT_TRUE(queue.Start());
    JobRecord record;
    EXPECT_TRUE(queue.ScheduleJob(&RunJob, &record));
    ASSERT_TRUE(record.WaitForRuns(1, kJobWait));
    queue.Stop();
    EXPECT_FALSE(queue.IsStarted());
    // Refused, so that an owner whose job holds a reference can let it go.
    EXPECT_FALSE(queue.ScheduleJob(&RunJob, &record));
    EXPECT_FALSE(record.WaitForRuns(2, kNoRunWait)) << "a job ran after Stop";
    // The process-wide queue: stopped by clean-up, a later call gives it back without restarting.
    BackgroundJobQueue& shared = GetBackgroundJobQueue();
    StopBackgroundJobQueue();
    EXPECT_EQ(&GetBackgroundJobQueue(), &shared);
    EXPECT_FALSE(shared.IsStarted());
    shared.ScheduleJob(&RunJob, &record);
    EXPECT_FALSE(record.WaitForRuns(2, kNoRunWait)) << "a job ran on the stopped process-wide queue";
    EXPECT_TRUE(shared.Start());
    shared.Stop();
}

namespace {
// A job that schedules itself again on its queue for as long as the queue takes it (and the test lets it).
struct JobChain
{
    BackgroundJobQueue* queue;
    std::atomic<bool>* keepScheduling;
    JobRecord record;
};

void RunChainLink(void* data)
{
    auto* chain = static_cast<JobChain*>(data);
    RunJob(&chain->record);
    if (chain->keepScheduling->load())
        chain->queue->ScheduleJob(&RunChainLink, chain);
}
} // namespace

TEST(BackgroundJobQueue, StopEndsJobsThatKeepSchedulingOnTheWorkers)
{
    BackgroundJobQueue queue;
    ASSERT_TRUE(queue.Start());
    std::atomic<bool> keepScheduling{true};
    JobChain chains[4];
    for (JobChain& chain : chains) {
        chain.queue = &queue;
        chain.keepScheduling = &keepScheduling;
        queue.ScheduleJob(&RunChainLink, &chain);
    }
    for (JobChain& chain : chains)
        ASSERT_TRUE(chain.record.WaitForRuns(50, kJobWait));
    // The workers schedule while Stop takes the scheduler away; it returns once they are idle. Should it wait for
    // the chains to end, they are ended after the wait, so that the test fails instead of hanging.
    std::promise<void> stopped;
    std::thread stopper([&] {
        queue.Stop();
        stopped.set_value();
    });
    const bool stoppedInTime = stopped.get_future().wait_for(kJobWait) == std::future_status::ready;
    keepScheduling = false;
    stopper.join();
    EXPECT_TRUE(stoppedInTime) << "Stop waited for jobs that kept scheduling";
    EXPECT_FALSE(queue.IsStarted());
    int runs[4];
    for (int index = 0; index < 4; ++index)
        runs[index] = chains[index].record.Runs();
    for (int index = 0; index < 4; ++index)
        EXPECT_FALSE(chains[index].record.WaitForRuns(runs[index] + 1, kNoRunWait)) << "chain " << index;
}

TEST(BackgroundJobQueue, MainThreadCallbacksRunOnceInOrderWhileStarted)
{
    BackgroundJobQueue queue;
    std::vector<int> order;
    const auto append = [](void* data) { static_cast<std::vector<int>*>(data)->push_back(1); };
    const auto appendTwo = [](void* data) { static_cast<std::vector<int>*>(data)->push_back(2); };
    queue.AddMainThreadCallback(append, &order);
    queue.AddMainThreadCallback(appendTwo, &order);
    // Not started: nothing is drained.
    queue.RunMainThreadCallbacks();
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(queue.Start());
    queue.RunMainThreadCallbacks();
    queue.RunMainThreadCallbacks();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
