#include "Runtime/AssetBundles/BackgroundJobQueue.h"
#include "Runtime/Foundation/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {
struct JobRecord
{
    std::atomic<int> runs{0};
    Semaphore done;
};

void RunJob(void* data)
{
    auto* record = static_cast<JobRecord*>(data);
    record->runs.fetch_add(1);
    record->done.Signal();
}
} // namespace

TEST(BackgroundJobQueue, TheFirstJobStartsTheWorkers)
{
    JobRecord record;
    GetBackgroundJobQueue().ScheduleJob(&RunJob, &record);
    record.done.WaitForSignal();
    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_TRUE(GetBackgroundJobQueue().IsStarted());
    EXPECT_FALSE(GetBackgroundJobQueue().Start());
}

TEST(BackgroundJobQueue, AfterStopNothingRunsAndTheQueueStaysStopped)
{
    BackgroundJobQueue queue;
    ASSERT_TRUE(queue.Start());
    JobRecord record;
    queue.ScheduleJob(&RunJob, &record);
    record.done.WaitForSignal();
    queue.Stop();
    EXPECT_FALSE(queue.IsStarted());
    queue.ScheduleJob(&RunJob, &record);
    EXPECT_EQ(record.runs.load(), 1);
    // The process-wide queue: stopped by clean-up, a later call gives it back without restarting.
    BackgroundJobQueue& shared = GetBackgroundJobQueue();
    StopBackgroundJobQueue();
    EXPECT_EQ(&GetBackgroundJobQueue(), &shared);
    EXPECT_FALSE(shared.IsStarted());
    EXPECT_TRUE(shared.Start());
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
