#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

// The "EnlightenWorker" threads: how many, how they start and stop, and how a task is shared out.
namespace enlighten_worker_tests {

TEST(EnlightenWorkers, CountIsTheProcessorShareWithinOneAndTheProcessorCount)
{
    struct Case
    {
        int processors, usage, expected;
    };
    const Case cases[] = {{8, 25, 2},  {2, 25, 1},  {16, 25, 4}, {12, 50, 6}, {4, 150, 4},
                          {4, -10, 1}, {1, 100, 1}, {3, 100, 3}, {7, 30, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeEnlightenWorkerCount(c.processors, c.usage), c.expected)
            << c.processors << " processors at " << c.usage << " %";
    EXPECT_EQ(ComputeEnlightenWorkerCount(8, nullptr), 2) << "25 % without lightmap settings";
}

struct TaskLog
{
    std::mutex mutex;
    std::vector<int> indices;
    std::set<std::string> threadNames;
    std::atomic<int> onCaller{0};
    pthread_t caller = pthread_self();
};

void RecordTask(void* context, int32_t index)
{
    auto& log = *static_cast<TaskLog*>(context);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    if (pthread_equal(pthread_self(), log.caller))
        ++log.onCaller;
    std::lock_guard<std::mutex> lock(log.mutex);
    log.indices.push_back(index);
    log.threadNames.insert(name);
}

TEST(EnlightenWorkers, StartLogsTheCountAndEveryTaskRunsOnceOnANamedWorker)
{
    EnlightenThreadGroup group(3);
    ReportCapture capture;
    group.Start();
    for (const int count : {0, 1, 3, 8, 7}) {
        TaskLog log;
        group.Execute(RecordTask, &log, count);
        std::vector<int> expected;
        for (int i = 0; i < count; ++i)
            expected.push_back(i);
        std::sort(log.indices.begin(), log.indices.end());
        EXPECT_EQ(log.indices, expected) << count << " tasks";
        EXPECT_EQ(log.onCaller, 0);
        if (count > 0) {
            EXPECT_EQ(log.threadNames, std::set<std::string>{"EnlightenWorker"});
        }
    }
    for (Thread* thread : group.GetThreads())
        EXPECT_EQ(thread->GetPriority(), kBelowNormalPriority);
    group.Stop();
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("Setting up 3 worker threads for Enlighten.\n"), std::string::npos) << text;
    const std::regex line("  Thread -> id: [0-9a-f]+ -> priority: 1 \n");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 3) << text;
}

TEST(EnlightenWorkers, StoppingIdleWorkersEndsEachWithoutATask)
{
    EnlightenThreadGroup group(4);
    {
        ReportCapture quiet;
        group.Start();
        group.Stop();
    }
    ASSERT_EQ(group.GetThreads().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(group.GetThreads()[i]->IsRunning()) << i;
        EXPECT_EQ(group.GetContexts()[i]->tasksRun, 0) << i;
    }
    TaskLog log;
    group.Execute(RecordTask, &log, 2);
    EXPECT_EQ(log.onCaller, 2) << "a stopped group runs tasks on the caller";
}

TEST(EnlightenWorkers, TheUpdateManagerStartsAndStopsItsGroup)
{
    ReportCapture capture;
    HLRTManager* manager = CreateHLRTManager(CreateEnlightenThreadGroup(2));
    ASSERT_NE(manager, nullptr);
    EnlightenThreadGroup* group = manager->GetThreadGroup();
    EXPECT_EQ(group->GetThreadCount(), 2);
    ASSERT_EQ(group->GetThreads().size(), 2u);
    EXPECT_TRUE(group->GetThreads()[0]->IsRunning());
    manager->Update();
    EXPECT_FALSE(manager->IsBusy());
    ReleaseHLRTManager(manager);
    EXPECT_TRUE(capture.Contains("Setting up 2 worker threads for Enlighten."));
}
} // namespace enlighten_worker_tests
