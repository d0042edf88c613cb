#pragma once

#include "Runtime/Foundation/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

// Counting gate in front of the workers: a negative count is the number of workers blocked on the system
// semaphore, and releases never raise the count above the number of workers, so a burst of submissions
// wakes at most every worker once.
class WorkerSemaphore
{
public:
    explicit WorkerSemaphore(int32_t limit) : m_Count(0), m_Limit(limit) {}

    void Release(int32_t count);
    // Wakes one blocked worker, if there is one; leaves the count alone otherwise.
    void WakeOneSleeper();
    void Wait();

private:
    std::atomic<int32_t> m_Count;
    int32_t m_Limit;
    Semaphore m_Semaphore;
};
