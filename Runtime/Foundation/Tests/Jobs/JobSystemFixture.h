#pragma once

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Runs each test against a fresh global scheduler with the worker count it asks for, on the recorded main
// thread, and destroys the scheduler afterwards.
class JobSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { RecordMainThread(); }
    void TearDown() override { DestroyJobSystem(); }

    static void StartJobSystem(int workers) { CreateJobSystem(workers); }

    // Lets the workers make progress without the calling thread helping.
    template <typename Condition> static void PollUntil(Condition condition)
    {
        while (!condition())
            std::this_thread::yield();
    }
};

inline void CountJob(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1, std::memory_order_relaxed);
}

inline void CountRangeJob(void* counter, unsigned int)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1, std::memory_order_relaxed);
}
