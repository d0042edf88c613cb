#include "Runtime/Foundation/Threads/Thread.h"

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <string>
#include <sys/resource.h>

namespace {
void* ReturnAtOnce(void*)
{
    return nullptr;
}

void* SpinUntilQuit(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    while (!thread->IsQuitSignaled())
        Thread::Sleep(0.001);
    return nullptr;
}

struct Observed
{
    Thread* thread = nullptr;
    std::string name;
    int nice = -100;
    ThreadID id = 0;
};

void* ObserveSelf(void* argument)
{
    Observed* observed = static_cast<Observed*>(argument);
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    observed->name = name;
    errno = 0;
    observed->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadID()));
    observed->id = GetCurrentThreadID();
    return nullptr;
}

void* JoinSelf(void* argument)
{
    static_cast<Thread*>(argument)->Join();
    return nullptr;
}
} // namespace

TEST(Thread, RoutineThatReturnsAtOnceJoinsAndASecondWaitIsHarmless)
{
    Thread thread;
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    EXPECT_FALSE(thread.IsRunning());

    ReportCapture capture;
    thread.Run(&ReturnAtOnce, nullptr);
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.WaitForExit(false);
    EXPECT_EQ(capture.Finish(), "");
}

TEST(Thread, WaitForExitRaisesTheQuitFlagThatTheRoutinePolls)
{
    Thread thread;
    thread.Run(&SpinUntilQuit, &thread);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.WaitForExit(true);
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());

    // A new run clears the quit flag again.
    thread.Run(&SpinUntilQuit, &thread);
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.SignalQuit();
    thread.WaitForExit(false);
}

TEST(Thread, StackSizesTheSystemRefusesFallBackOrFailWithAReport)
{
    struct Case
    {
        const char* name;
        size_t stackSize;
        bool runs;
    };
    const Case cases[] = {
        {"default", 0, true},
        {"below the minimum: default stack", 1, true},
        {"explicit", 256 * 1024, true},
        {"beyond the address space", size_t{1} << 62, false},
    };
    for (const Case& c : cases) {
        std::atomic<bool> ran{false};
        Thread thread;
        thread.SetName("Sized");
        ReportCapture capture;
        thread.Run(
            [](void* argument) -> void* {
                static_cast<std::atomic<bool>*>(argument)->store(true);
                return nullptr;
            },
            &ran, c.stackSize);
        thread.WaitForExit(false);
        EXPECT_EQ(ran.load(), c.runs) << c.name;
        EXPECT_FALSE(thread.IsRunning()) << c.name;
        EXPECT_EQ(capture.Contains("Failed to create thread 'Sized'"), !c.runs) << c.name << capture.Finish();
    }
}

TEST(Thread, DestroyingAStartedThreadAsksItToQuitAndJoinsIt)
{
    struct Context
    {
        Thread* thread = nullptr;
        std::atomic<bool> finished{false};
    };
    Context context;
    {
        Thread thread;
        context.thread = &thread;
        thread.Run(
            [](void* argument) -> void* {
                Context* context = static_cast<Context*>(argument);
                while (!context->thread->IsQuitSignaled())
                    Thread::Sleep(0.001);
                context->finished = true;
                return nullptr;
            },
            &context);
    }
    EXPECT_TRUE(context.finished.load());
}

TEST(Thread, StartRoutineAppliesNameAndStoredPriority)
{
    Thread thread;
    thread.SetPriority(kLowestPriority);
    EXPECT_EQ(thread.GetPriority(), kLowestPriority);
    EXPECT_FALSE(thread.IsRunning());
    thread.SetName("Loading.Worker.Thread.Long");

    Observed observed;
    thread.Run(&ObserveSelf, &observed);
    ThreadID started = thread.GetThreadID();
    thread.WaitForExit(false);

    EXPECT_EQ(observed.name, "Loading.Worker.");
    EXPECT_GT(observed.nice, 0);
    EXPECT_EQ(observed.id, started);
    EXPECT_NE(started, GetCurrentThreadID());
}

// Run does not wait for the new thread: a priority set at once after it lands whether the setter or the starting
// thread gets there first, and the identifier the owner asks for is the one the thread has.
TEST(Thread, APrioritySetRightAfterRunIsAppliedAndTheIdentifierIsTheThreads)
{
    constexpr int kThreads = 16;
    struct Started
    {
        Semaphore go;
        Observed observed;
    } started[kThreads];
    Thread threads[kThreads];
    for (int index = 0; index < kThreads; ++index) {
        threads[index].Run(
            [](void* argument) -> void* {
                Started* context = static_cast<Started*>(argument);
                context->go.WaitForSignal();
                return ObserveSelf(&context->observed);
            },
            &started[index]);
        threads[index].SetPriority(kLowestPriority);
    }
    ThreadID ids[kThreads];
    for (int index = 0; index < kThreads; ++index) {
        ids[index] = threads[index].GetThreadID();
        started[index].go.Signal();
    }
    for (int index = 0; index < kThreads; ++index) {
        threads[index].WaitForExit(false);
        EXPECT_GT(started[index].observed.nice, 0) << index;
        EXPECT_EQ(started[index].observed.id, ids[index]) << index;
        EXPECT_NE(ids[index], 0u) << index;
    }
}

TEST(Thread, SetPriorityBeforeRunOnlyStores)
{
    // Lowering this thread's nice value again needs no privilege only when it was never raised.
    int before = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadID()));
    Thread thread;
    thread.SetPriority(kBelowNormalPriority);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadID())), before);
    EXPECT_EQ(thread.GetPriority(), kBelowNormalPriority);
}

TEST(Thread, JoiningItselfReportsWithTheNameAndDoesNotWait)
{
    Thread thread;
    thread.SetName("Selfish");
    ReportCapture capture;
    thread.Run(&JoinSelf, &thread);
    thread.WaitForExit(false);
    EXPECT_TRUE(capture.Contains("***Thread 'Selfish' tried to join itself!***")) << capture.Finish();
}

TEST(Thread, SleepTruncatesToWholeMillisecondsAndYieldsBelowOne)
{
    struct Case
    {
        double seconds;
        int64_t milliseconds;
    };
    const Case cases[] = {{0.0015, 1},
                          {0.0009, 0},
                          {0.000001, 0},
                          {0.0, 0},
                          {0.001, 1},
                          {0.25, 250},
                          {-1.0, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0},
                          {1e300, 1000000000000000}};
    for (const Case& c : cases)
        EXPECT_EQ(Thread::GetSleepMilliseconds(c.seconds), c.milliseconds) << c.seconds;
    // Both paths return.
    Thread::Sleep(0.0015);
    Thread::Sleep(0.0009);
}

TEST(Thread, DebuggerNameOfAnotherThreadIsSetThroughItsIdentifier)
{
    Semaphore named;
    Semaphore done;
    struct Context
    {
        Semaphore* named;
        Semaphore* done;
        std::string name;
    } context{&named, &done, {}};
    Thread thread;
    thread.Run(
        [](void* argument) -> void* {
            Context* context = static_cast<Context*>(argument);
            context->named->WaitForSignal();
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            context->name = name;
            return nullptr;
        },
        &context);
    SetThreadDebuggerName(thread.GetThreadID(), "Renamed");
    named.Signal();
    thread.WaitForExit(false);
    EXPECT_EQ(context.name, "Renamed");
}

TEST(Semaphore, SignalsCrossThreadsOneWaitPerSignal)
{
    Semaphore request;
    Semaphore reply;
    std::atomic<int> handled{0};
    struct Context
    {
        Semaphore* request;
        Semaphore* reply;
        std::atomic<int>* handled;
    } context{&request, &reply, &handled};

    Thread thread;
    thread.Run(
        [](void* argument) -> void* {
            Context* context = static_cast<Context*>(argument);
            for (int round = 0; round < 100; ++round) {
                context->request->WaitForSignal();
                context->handled->fetch_add(1);
                context->reply->Signal();
            }
            return nullptr;
        },
        &context);
    for (int round = 0; round < 100; ++round) {
        request.Signal();
        reply.WaitForSignal();
        EXPECT_EQ(handled.load(), round + 1);
    }
    thread.WaitForExit(false);

    // Signals given before anyone waits are kept.
    Semaphore stored;
    stored.Signal();
    stored.Signal();
    stored.WaitForSignal();
    stored.WaitForSignal();
}
