#include "Runtime/Foundation/Threads/Mutex.h"

#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

namespace {
struct Shared
{
    Mutex mutex;
    bool tookIt = true;
    long counter = 0;
};
} // namespace

TEST(Mutex, IsReentrantForItsHolderAndRefusesOtherThreads)
{
    Shared shared;
    shared.mutex.Lock();
    EXPECT_TRUE(shared.mutex.TryLock());
    shared.mutex.Unlock();

    Thread other;
    other.Run(
        [](void* argument) -> void* {
            Shared* shared = static_cast<Shared*>(argument);
            shared->tookIt = shared->mutex.TryLock();
            return nullptr;
        },
        &shared);
    other.WaitForExit(false);
    EXPECT_FALSE(shared.tookIt);

    // Still held once; the second unlock frees it for others.
    shared.mutex.Unlock();
    other.Run(
        [](void* argument) -> void* {
            Shared* shared = static_cast<Shared*>(argument);
            shared->tookIt = shared->mutex.TryLock();
            if (shared->tookIt)
                shared->mutex.Unlock();
            return nullptr;
        },
        &shared);
    other.WaitForExit(false);
    EXPECT_TRUE(shared.tookIt);
}

TEST(Mutex, SerialisesCountersOfEightThreads)
{
    constexpr int kThreads = 8;
    constexpr int kIncrements = 20000;
    Shared shared;
    Thread threads[kThreads];
    for (Thread& thread : threads)
        thread.Run(
            [](void* argument) -> void* {
                Shared* shared = static_cast<Shared*>(argument);
                for (int index = 0; index < kIncrements; ++index) {
                    MutexLock lock(shared->mutex);
                    ++shared->counter;
                }
                return nullptr;
            },
            &shared);
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    EXPECT_EQ(shared.counter, long{kThreads} * kIncrements);
}
