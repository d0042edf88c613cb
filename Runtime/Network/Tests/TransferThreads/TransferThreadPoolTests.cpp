// The threads that run blocking transfers: a busy pool starts another thread instead of queueing, a finished thread
// runs the next transfer, idle threads leave after their idle time, and a thread whose priority was lowered leaves
// after its transfer; consecutive downloads share one thread, whose kept libcurl handle carries nothing from one
// download to the next and holds libcurl initialised until it goes.
#include "Runtime/Foundation/Tests/Support/OwnProcess.h"
#include "Runtime/Network/CurlSupport.h"
#include "Runtime/Network/Tests/Support/WebTestSupport.h"
#include "Runtime/Network/TransferThreadPool.h"
#include "Runtime/Network/WWW.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace transfer_thread_tests {

// Waits for a condition that another thread makes true; the bound only ends a broken run.
template <typename Condition> bool Eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Work that notes its thread and, while the gate is shut, waits for it to open.
struct Gate
{
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::mutex threadsLock;
    std::multiset<std::thread::id> threads;
    ThreadPriority lowerTo = kNormalPriority;

    static void Work(void* self, Thread& runner)
    {
        Gate& gate = *static_cast<Gate*>(self);
        {
            std::lock_guard<std::mutex> guard(gate.threadsLock);
            gate.threads.insert(std::this_thread::get_id());
        }
        gate.started.fetch_add(1);
        if (gate.lowerTo != kNormalPriority)
            runner.SetPriority(gate.lowerTo);
        std::unique_lock<std::mutex> guard(gate.lock);
        gate.opened.wait(guard, [&] { return gate.open; });
        gate.finished.fetch_add(1);
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        opened.notify_all();
    }
    size_t DistinctThreads()
    {
        std::lock_guard<std::mutex> guard(threadsLock);
        return std::set<std::thread::id>(threads.begin(), threads.end()).size();
    }
};

TEST(TransferThreadPoolTest, BusyThreadsGetCompanyAndFinishedOnesRunTheNextTransfer)
{
    TransferThreadPool pool("PoolTest", 60.0);
    Gate first;
    ASSERT_TRUE(pool.Run(&Gate::Work, &first));
    ASSERT_TRUE(pool.Run(&Gate::Work, &first));
    // Both run at once while neither can finish: the second did not wait in a queue.
    ASSERT_TRUE(Eventually([&] { return first.started.load() == 2; }));
    EXPECT_EQ(pool.GetThreadCount(), 2u);
    first.Open();
    ASSERT_TRUE(Eventually([&] { return pool.GetIdleThreadCount() == 2; }));

    Gate again;
    again.Open();
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(pool.Run(&Gate::Work, &again));
        ASSERT_TRUE(Eventually([&] { return again.finished.load() == round + 1 && pool.GetIdleThreadCount() == 2; }));
    }
    EXPECT_EQ(pool.GetThreadCount(), 2u);
    EXPECT_LE(again.DistinctThreads(), 2u);
}

TEST(TransferThreadPoolTest, IdleThreadsLeaveAndALoweredThreadIsNotKept)
{
    TransferThreadPool shortLived("PoolTest", 0.05);
    Gate gate;
    gate.Open();
    ASSERT_TRUE(shortLived.Run(&Gate::Work, &gate));
    ASSERT_TRUE(Eventually([&] { return gate.finished.load() == 1; }));
    ASSERT_TRUE(Eventually([&] { return shortLived.GetThreadCount() == 0; }));
    // A pool whose threads all left starts a new one.
    ASSERT_TRUE(shortLived.Run(&Gate::Work, &gate));
    ASSERT_TRUE(Eventually([&] { return gate.finished.load() == 2; }));

    TransferThreadPool longLived("PoolTest", 60.0);
    Gate lowered;
    lowered.lowerTo = kBelowNormalPriority;
    lowered.Open();
    ASSERT_TRUE(longLived.Run(&Gate::Work, &lowered));
    ASSERT_TRUE(Eventually([&] { return lowered.finished.load() == 1 && longLived.GetThreadCount() == 0; }));
    EXPECT_EQ(longLived.GetIdleThreadCount(), 0u);
}

TEST(TransferThreadPoolTest, ConsecutiveDownloadsShareOneThread)
{
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Text("ok"); });
    TransferThreadPool& pool = TransferThreadPool::GetDownloads();
    const size_t before = pool.GetThreadCount();
    for (int round = 0; round < 5; ++round) {
        WWW* download = WWW::Create(server.Url("/ping").c_str(), nullptr, -1, WWWHeaders());
        ASSERT_TRUE(PumpUntil([download] { return download->IsDone(); }));
        EXPECT_EQ(download->GetError(), "");
        download->Release();
        // The thread is back in the pool before the next download starts.
        ASSERT_TRUE(Eventually([&] { return pool.GetIdleThreadCount() == pool.GetThreadCount(); }));
    }
    EXPECT_LE(pool.GetThreadCount(), before == 0 ? 1u : before);
    EXPECT_EQ(server.GetRequests().size(), 5u);
}
TEST(TransferThreadPoolTest, ADownloadOnAKeptHandleTakesNothingOfTheOneBefore)
{
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Text("ok"); });
    const std::string body = "{\"secret\":1}";
    WWW* post = WWW::Create(server.Url("/post").c_str(), body.data(), static_cast<int>(body.size()),
                            WWWHeaders{{"X-Secret", "s3"}});
    ASSERT_TRUE(PumpUntil([post] { return post->IsDone(); }));
    post->Release();
    TransferThreadPool& pool = TransferThreadPool::GetDownloads();
    ASSERT_TRUE(Eventually([&] { return pool.GetIdleThreadCount() == pool.GetThreadCount(); }));
    WWW* get = WWW::Create(server.Url("/get").c_str(), nullptr, -1, WWWHeaders());
    ASSERT_TRUE(PumpUntil([get] { return get->IsDone(); }));
    EXPECT_EQ(get->GetError(), "");
    get->Release();
    const std::vector<HttpTestServer::Request> requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("X-Secret"), "s3");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_FALSE(requests[1].HasHeader("X-Secret"));
    EXPECT_EQ(requests[1].body, "");
}

// A handle kept by a thread holds libcurl initialised past its last user; the last of both cleans up.
TEST(TransferThreadPoolTest, AKeptHandleHoldsLibcurlUntilItGoes)
{
    REQUIRE_OWN_PROCESS();
    ASSERT_TRUE(RetainCurlUser());
    RetainCurlKeptHandle();
    ReleaseCurlUser();
    EXPECT_TRUE(IsCurlStarted());
    EXPECT_EQ(GetCurlUserCount(), 0);
    ReleaseCurlKeptHandle();
    EXPECT_FALSE(IsCurlStarted());
    // Once more the other way round: the user outlives the handle.
    ASSERT_TRUE(RetainCurlUser());
    RetainCurlKeptHandle();
    ReleaseCurlKeptHandle();
    EXPECT_TRUE(IsCurlStarted());
    ReleaseCurlUser();
    EXPECT_FALSE(IsCurlStarted());
}
} // namespace transfer_thread_tests
