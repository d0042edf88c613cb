#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Loading/LoadOperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {
// What the operations did, in order, from both threads.
class Journal
{
public:
    void Add(const std::string& entry)
    {
        MutexLock lock(m_Lock);
        m_Entries.push_back(entry);
    }
    void Clear()
    {
        MutexLock lock(m_Lock);
        m_Entries.clear();
    }
    std::vector<std::string> Entries(const std::string& prefix)
    {
        MutexLock lock(m_Lock);
        std::vector<std::string> matching;
        for (const std::string& entry : m_Entries)
            if (entry.compare(0, prefix.size(), prefix) == 0)
                matching.push_back(entry.substr(prefix.size()));
        return matching;
    }

private:
    Mutex m_Lock;
    std::vector<std::string> m_Entries;
};

Journal* g_Journal = nullptr;

class TestOperation : public QueuedLoadOperation
{
public:
    explicit TestOperation(std::string name, int32_t priority = 0) : m_Name(std::move(name))
    {
        SetPriority(priority);
        SetCompletionCallback(&Completed, nullptr, this, &Released);
    }
    ~TestOperation() override { g_Journal->Add("destroy " + m_Name); }

    void RunOnLoadingThread() override
    {
        g_Journal->Add("run " + m_Name);
        if (m_Started)
            m_Started->Signal();
        if (m_WorkSeconds > 0.0)
            Thread::Sleep(m_WorkSeconds);
        if (m_Gate)
            m_Gate->WaitForSignal();
    }
    bool IntegrateStep(int32_t budgetMilliseconds) override
    {
        m_Budgets.push_back(budgetMilliseconds);
        if (GetState() == kQueuedOrPerforming)
            ++m_StepsWhilePerforming;
        return true;
    }
    void FinishOnMainThread() override { g_Journal->Add("finish " + m_Name); }
    bool GetAllowSceneActivation() const override { return m_AllowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation.store(allow); }
    bool NeedsImmediateCompletion() override { return m_Immediate; }
    bool ThreadMayProceed() override { return m_ThreadMayProceed; }

    static void Completed(Object*, void* self)
    {
        g_Journal->Add("complete " + static_cast<TestOperation*>(self)->m_Name);
    }
    static void Released(void* self) { g_Journal->Add("release " + static_cast<TestOperation*>(self)->m_Name); }

    std::string m_Name;
    std::atomic<bool> m_AllowActivation{true};
    bool m_Immediate = false;
    bool m_ThreadMayProceed = true;
    Semaphore* m_Gate = nullptr;
    Semaphore* m_Started = nullptr;
    // A first phase that takes a while.
    double m_WorkSeconds = 0.0;
    std::vector<int32_t> m_Budgets;
    int m_StepsWhilePerforming = 0;
};

class LoadQueue : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Journal = &m_Journal;
        m_Journal.Clear();
        m_Queue = std::make_unique<LoadOperationQueue>();
    }
    void TearDown() override
    {
        m_Queue.reset();
        for (TestOperation* operation : m_Operations)
            operation->Release();
        m_Operations.clear();
        g_Journal = nullptr;
    }

    TestOperation& Make(const std::string& name, int32_t priority = 0)
    {
        m_Operations.push_back(new TestOperation(name, priority));
        return *m_Operations.back();
    }
    TestOperation& AddNew(const std::string& name, int32_t priority = 0)
    {
        TestOperation& operation = Make(name, priority);
        m_Queue->Add(operation);
        return operation;
    }

    // Frames until the condition holds; a generous cap turns a hang into a failure.
    template <typename Condition> bool RunFramesUntil(Condition condition)
    {
        for (int frame = 0; frame < 20000; ++frame) {
            if (condition())
                return true;
            m_Queue->Update();
            Thread::Sleep(0.001);
        }
        return condition();
    }
    bool RunUntilIdle()
    {
        return RunFramesUntil([this] { return !m_Queue->IsBusy(); });
    }

    Journal m_Journal;
    std::unique_ptr<LoadOperationQueue> m_Queue;
    std::vector<TestOperation*> m_Operations;
};

using Names = std::vector<std::string>;
} // namespace

TEST_F(LoadQueue, HighestPriorityRunsFirstAndTiesKeepOrderOfAddition)
{
    struct Case
    {
        std::vector<int32_t> priorities;
        Names expected;
    };
    const Case cases[] = {
        {{0, 5}, {"op1", "op0"}},
        {{3, 3, 3}, {"op0", "op1", "op2"}},
        {{1, 4, 4, 2}, {"op1", "op2", "op3", "op0"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected.front());
        TearDown();
        SetUp();
        for (size_t index = 0; index < test.priorities.size(); ++index)
            AddNew("op" + std::to_string(index), test.priorities[index]);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(m_Journal.Entries("run "), test.expected);
        // Integrated in the order the thread started them.
        EXPECT_EQ(m_Journal.Entries("complete "), test.expected);
        for (TestOperation* operation : m_Operations) {
            EXPECT_TRUE(operation->IsDone());
            EXPECT_EQ(operation->GetRefCount(), 1) << "the queue keeps no reference once finished";
        }
    }
}

TEST_F(LoadQueue, BusyFromAddUntilTheLastOperationIsFinished)
{
    EXPECT_FALSE(m_Queue->IsBusy());
    TestOperation& first = AddNew("first");
    TestOperation& second = AddNew("second");
    EXPECT_TRUE(m_Queue->IsBusy());
    ASSERT_TRUE(RunFramesUntil([&] {
        EXPECT_EQ(m_Queue->IsBusy(), !(first.IsDone() && second.IsDone()));
        return second.IsDone();
    }));
    EXPECT_FALSE(m_Queue->IsBusy());
    EXPECT_EQ(m_Journal.Entries("release "), (Names{"first", "second"}));
}

TEST_F(LoadQueue, IntegratesDuringFirstPhaseButFinishesOnlyAfterIt)
{
    Semaphore gate;
    TestOperation& operation = Make("slow");
    operation.m_Gate = &gate;
    m_Queue->Add(operation);
    ASSERT_TRUE(RunFramesUntil([&] { return operation.m_StepsWhilePerforming >= 3; }));
    EXPECT_FALSE(operation.IsDone());
    EXPECT_TRUE(m_Journal.Entries("finish ").empty());
    gate.Signal();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(operation.IsDone());
}

TEST_F(LoadQueue, FrameBudgetFollowsThreadPriority)
{
    struct Case
    {
        int priority;
        int32_t budget;
    };
    const Case cases[] = {{0, 2}, {1, 4}, {2, 10}, {4, 50}, {3, 4}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.priority);
        m_Queue->SetThreadPriority(static_cast<ThreadPriority>(test.priority));
        TestOperation& operation = AddNew("op" + std::to_string(test.priority));
        ASSERT_TRUE(RunUntilIdle());
        ASSERT_FALSE(operation.m_Budgets.empty());
        for (int32_t budget : operation.m_Budgets)
            EXPECT_EQ(budget, test.budget);
    }
}

TEST_F(LoadQueue, ImmediateCompletionFinishesEverythingInOneUpdate)
{
    TestOperation& held = AddNew("held");
    held.SetAllowSceneActivation(false);
    TestOperation& urgent = AddNew("urgent");
    urgent.m_Immediate = true;
    m_Queue->Update();
    EXPECT_FALSE(m_Queue->IsBusy());
    EXPECT_TRUE(held.IsDone());
    EXPECT_TRUE(urgent.IsDone());
    EXPECT_EQ(m_Journal.Entries("complete "), (Names{"held", "urgent"}));
    EXPECT_EQ(m_Queue->GetThreadPriority(), kBelowNormalPriority) << "the priority is restored";
}

TEST_F(LoadQueue, DisallowedActivationHoldsBackLaterOperations)
{
    TestOperation& held = AddNew("held");
    held.SetAllowSceneActivation(false);
    TestOperation& next = AddNew("next");
    ASSERT_TRUE(RunFramesUntil([&] { return next.GetState() == QueuedLoadOperation::kPerformed; }));
    for (int frame = 0; frame < 3; ++frame)
        m_Queue->Update();
    EXPECT_EQ(held.GetState(), QueuedLoadOperation::kPerformed);
    EXPECT_TRUE(m_Journal.Entries("complete ").empty());
    held.SetAllowSceneActivation(true);
    m_Queue->Update();
    EXPECT_EQ(m_Journal.Entries("complete "), (Names{"held", "next"})) << "both finish within one frame's budget";
}

TEST_F(LoadQueue, StopActivatesStartedOperationDropsPendingAndQueueWorksAgain)
{
    TestOperation& started = AddNew("started");
    started.SetAllowSceneActivation(false);
    // Keeps the loading thread from taking the others before the stop.
    started.m_ThreadMayProceed = false;
    TestOperation& pending1 = AddNew("pending1");
    TestOperation& pending2 = AddNew("pending2");
    ASSERT_TRUE(RunFramesUntil([&] { return started.GetState() == QueuedLoadOperation::kPerformed; }));

    m_Queue->Stop();
    EXPECT_TRUE(started.IsDone());
    EXPECT_FALSE(pending1.IsDone());
    EXPECT_FALSE(pending2.IsDone());
    EXPECT_FALSE(m_Queue->IsBusy());
    EXPECT_EQ(m_Journal.Entries("run "), (Names{"started"}));
    EXPECT_EQ(m_Journal.Entries("finish "), (Names{"started"}));
    EXPECT_EQ(m_Journal.Entries("complete "), (Names{"started"}));
    EXPECT_EQ(m_Journal.Entries("release "), (Names{"started", "pending1", "pending2"}));
    for (TestOperation* operation : m_Operations)
        EXPECT_EQ(operation->GetRefCount(), 1);

    TestOperation& later = AddNew("later");
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(later.IsDone());
    EXPECT_EQ(m_Journal.Entries("complete "), (Names{"started", "later"}));
}

TEST_F(LoadQueue, OperationWithNothingToDoCompletesWithoutQueue)
{
    TestOperation& operation = Make("empty");
    operation.CompleteWithoutQueue();
    EXPECT_TRUE(operation.IsDone());
    EXPECT_FLOAT_EQ(operation.GetProgress(), 1.0f);
    EXPECT_FALSE(m_Queue->IsBusy());
}

// The loading thread takes a while over its first phase; the main thread must block meanwhile, not poll, and
// wake as soon as the phase is over.
TEST_F(LoadQueue, WaitersBlockWhileTheLoadingThreadWorksAndWakeWhenItIsDone)
{
    struct Case
    {
        const char* name;
        void (*wait)(LoadOperationQueue& queue);
    };
    const Case cases[] = {
        {"CompleteAll", [](LoadOperationQueue& queue) { queue.CompleteAll(); }},
        {"Stop", [](LoadOperationQueue& queue) { queue.Stop(); }},
        {"WaitForLoadingThread", [](LoadOperationQueue& queue) { queue.WaitForLoadingThread(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TearDown();
        SetUp();
        Semaphore started;
        TestOperation& operation = Make("slow");
        operation.m_Started = &started;
        operation.m_WorkSeconds = 0.05;
        m_Queue->Add(operation);
        // The first frame starts the thread.
        m_Queue->Update();
        started.WaitForSignal();
        const int stepsBefore = operation.m_StepsWhilePerforming;
        test.wait(*m_Queue);
        // One step before the wait at most, where a poll would step again and again.
        EXPECT_LE(operation.m_StepsWhilePerforming, stepsBefore + 1);
        EXPECT_NE(operation.GetState(), QueuedLoadOperation::kQueuedOrPerforming) << "returned only after it";
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(m_Journal.Entries("complete "), (Names{"slow"}));
    }
}

TEST_F(LoadQueue, WaitForLoadingThreadReturnsAtOnceWhenTheMainThreadHasTheHead)
{
    // Idle queue.
    m_Queue->WaitForLoadingThread();
    TestOperation& held = AddNew("held");
    held.SetAllowSceneActivation(false);
    ASSERT_TRUE(RunFramesUntil([&] { return held.GetState() == QueuedLoadOperation::kPerformed; }));
    // Performed but held back: only the main thread can move it on.
    m_Queue->WaitForLoadingThread();
    EXPECT_FALSE(held.IsDone());
    held.SetAllowSceneActivation(true);
    ASSERT_TRUE(RunUntilIdle());
}

TEST_F(LoadQueue, AnOperationHandedOverWithItsReferenceIsLetGoByTheQueueOnTheMainThread)
{
    // As a background job hands over its operation: the job's reference becomes the queue's, so the last
    // release comes from the main thread's finishing, never from the job after it.
    TestOperation& operation = Make("handed");
    operation.Retain();
    struct Handover
    {
        LoadOperationQueue* queue;
        TestOperation* operation;
    } handover{m_Queue.get(), &operation};
    Thread job;
    job.Run(
        [](void* data) -> void* {
            auto& handed = *static_cast<Handover*>(data);
            handed.queue->AddTakingReference(*handed.operation);
            return nullptr;
        },
        &handover);
    job.Join();
    EXPECT_EQ(operation.GetRefCount(), 2);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(operation.IsDone());
    EXPECT_EQ(operation.GetRefCount(), 1);
    EXPECT_TRUE(m_Journal.Entries("destroy ").empty());
}
