#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
constexpr int kThreads = 4;
constexpr int kCallsPerThread = 500;

// What ran, in order; touched only by the thread that drains the queue.
std::vector<int> g_Ran;

void Record(void* value)
{
    g_Ran.push_back(static_cast<int>(reinterpret_cast<intptr_t>(value)));
}

void PostAgain(void* value)
{
    Record(value);
    MainThreadCallQueue::Post(&Record, static_cast<char*>(value) + 1);
}
} // namespace

// Posts from several threads all run on the draining thread, each poster's calls in its own order.
TEST(MainThreadCallQueueTest, CallsPostedFromOtherThreadsRunWhenTheMainThreadDrains)
{
    g_Ran.clear();
    std::vector<std::thread> posters;
    for (int thread = 0; thread < kThreads; ++thread)
        posters.emplace_back([thread] {
            for (int call = 0; call < kCallsPerThread; ++call)
                MainThreadCallQueue::Post(&Record,
                                          reinterpret_cast<void*>(static_cast<intptr_t>(thread * 10000 + call)));
        });
    // Drained while the posters still post.
    const size_t total = static_cast<size_t>(kThreads * kCallsPerThread);
    while (g_Ran.size() < total)
        MainThreadCallQueue::Process();
    for (std::thread& poster : posters)
        poster.join();
    ASSERT_EQ(g_Ran.size(), static_cast<size_t>(kThreads * kCallsPerThread));
    std::vector<int> next(kThreads, 0);
    for (int value : g_Ran) {
        const int thread = value / 10000;
        EXPECT_EQ(value % 10000, next[thread]++);
    }

    // A call posted while draining runs in the same drain; shutdown runs what is still posted.
    g_Ran.clear();
    MainThreadCallQueue::Post(&PostAgain, reinterpret_cast<void*>(static_cast<intptr_t>(7)));
    MainThreadCallQueue::Process();
    EXPECT_EQ(g_Ran, (std::vector<int>{7, 8}));
    MainThreadCallQueue::Post(&Record, reinterpret_cast<void*>(static_cast<intptr_t>(9)));
    MainThreadCallQueue::Shutdown();
    EXPECT_EQ(g_Ran, (std::vector<int>{7, 8, 9}));
    MainThreadCallQueue::Process();
    EXPECT_EQ(g_Ran.size(), 3u);
    EXPECT_FALSE(MainThreadCallQueue::Post(nullptr, nullptr));
}
