#include "Runtime/Foundation/Jobs/WorkerSemaphore.h"

#include <algorithm>

void WorkerSemaphore::Release(int32_t count)
{
    int32_t previous = m_Count.load(std::memory_order_relaxed);
    int32_t next;
    do {
        next = static_cast<int32_t>(std::min<int64_t>(int64_t(previous) + count, m_Limit));
        if (next <= previous)
            return;
    } while (!m_Count.compare_exchange_weak(previous, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    // One signal per blocked worker that this release lets through.
    for (int32_t value = previous; value < next && value < 0; ++value)
        m_Semaphore.Signal();
}

void WorkerSemaphore::WakeOneSleeper()
{
    int32_t previous = m_Count.load(std::memory_order_relaxed);
    while (previous < 0) {
        if (m_Count.compare_exchange_weak(previous, previous + 1, std::memory_order_acq_rel,
                                          std::memory_order_relaxed)) {
            m_Semaphore.Signal();
            return;
        }
    }
}

void WorkerSemaphore::Wait()
{
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) - 1 < 0)
        m_Semaphore.WaitForSignal();
}
