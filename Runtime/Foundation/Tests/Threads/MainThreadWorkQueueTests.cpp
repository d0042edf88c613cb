#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"
#include "Runtime/Foundation/Threads/MainThreadWorkQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace main_thread_work_queue_tests {
// What ran, in order (touched by the draining thread only), and how many items were destroyed (any thread).
struct Journal
{
    std::vector<int> ran;
    std::atomic<int> destroyed{0};
};

class RecordingItem final : public MainThreadWorkItem
{
public:
    RecordingItem(Journal& journal, int value) : m_Journal(journal), m_Value(value) {}
    ~RecordingItem() override { m_Journal.destroyed.fetch_add(1); }
    void Run() override { m_Journal.ran.push_back(m_Value); }

private:
    Journal& m_Journal;
    int m_Value;
};

// Queues one more item while it runs.
class ChainingItem final : public MainThreadWorkItem
{
public:
    ChainingItem(MainThreadWorkQueue& queue, Journal& journal) : m_Queue(queue), m_Journal(journal) {}
    void Run() override
    {
        m_Journal.ran.push_back(1);
        m_Queue.Enqueue(NewWithLabel<RecordingItem>(kMemMessageLoop, m_Journal, 2));
    }

private:
    MainThreadWorkQueue& m_Queue;
    Journal& m_Journal;
};

struct QueueDeleter
{
    void operator()(MainThreadWorkQueue* queue) const { DeleteWithLabel(queue, kMemMessageLoop); }
};
using QueuePointer = std::unique_ptr<MainThreadWorkQueue, QueueDeleter>;

QueuePointer MakeQueue()
{
    return QueuePointer(NewWithLabel<MainThreadWorkQueue>(kMemMessageLoop));
}

void RecordCall(void* journal)
{
    static_cast<Journal*>(journal)->ran.push_back(0);
}

// Far more items than the pool starts with, from several threads while the main thread drains: each runs once,
// after the earlier items of its thread, and is destroyed; work queued by a running item runs in the same drain.
TEST(MainThreadWorkQueueTest, RunsEveryItemOnceInEachProducersOrderAndDestroysIt)
{
    constexpr int kThreads = 4;
    constexpr int kItemsPerThread = 2000;
    QueuePointer queue = MakeQueue();
    ASSERT_NE(queue, nullptr);
    Journal journal;
    std::vector<std::thread> producers;
    for (int thread = 0; thread < kThreads; ++thread)
        producers.emplace_back([&, thread] {
            for (int item = 0; item < kItemsPerThread; ++item)
                EXPECT_TRUE(
                    queue->Enqueue(NewWithLabel<RecordingItem>(kMemMessageLoop, journal, thread * 10000 + item)));
        });
    const size_t total = static_cast<size_t>(kThreads * kItemsPerThread);
    while (journal.ran.size() < total)
        queue->Drain();
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(queue->IsEmpty());
    ASSERT_EQ(journal.ran.size(), total);
    EXPECT_EQ(journal.destroyed.load(), static_cast<int>(total));
    std::vector<int> next(kThreads, 0);
    for (int value : journal.ran)
        EXPECT_EQ(value % 10000, next[value / 10000]++);

    journal.ran.clear();
    EXPECT_TRUE(queue->Enqueue(NewWithLabel<ChainingItem>(kMemMessageLoop, *queue, journal)));
    queue->Drain();
    EXPECT_EQ(journal.ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_FALSE(queue->Enqueue(nullptr));
}

// Nobody runs what is still queued when the queue goes: the items are destroyed, not run.
TEST(MainThreadWorkQueueTest, DestroyingTheQueueDestroysQueuedItemsWithoutRunningThem)
{
    Journal journal;
    QueuePointer queue = MakeQueue();
    ASSERT_NE(queue, nullptr);
    for (int item = 0; item < 3; ++item)
        ASSERT_TRUE(queue->Enqueue(NewWithLabel<RecordingItem>(kMemMessageLoop, journal, item)));
    queue.reset();
    EXPECT_TRUE(journal.ran.empty());
    EXPECT_EQ(journal.destroyed.load(), 3);
}

// The process-wide queue is the start-up table's entry behind the call queue: the create run makes it, posted
// calls wait in it, and the destroy run drops them unrun; a later post finds a queue again.
TEST(MainThreadWorkQueueTest, TheProcessWideQueueLivesFromTheCreateRunToTheDestroyRun)
{
    RunStartupCreateCallbacks();
    MainThreadWorkQueue* queue = GetMainThreadWorkQueue();
    ASSERT_NE(queue, nullptr);
    queue->Drain();
    Journal journal;
    ASSERT_TRUE(MainThreadCallQueue::Post(&RecordCall, &journal));
    EXPECT_FALSE(queue->IsEmpty());
    RunStartupDestroyCallbacks();
    EXPECT_TRUE(journal.ran.empty());

    ASSERT_TRUE(MainThreadCallQueue::Post(&RecordCall, &journal));
    ASSERT_NE(GetMainThreadWorkQueue(), nullptr);
    MainThreadCallQueue::Process();
    EXPECT_EQ(journal.ran, std::vector<int>{0});
}
} // namespace main_thread_work_queue_tests
