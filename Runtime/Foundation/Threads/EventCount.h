#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

// A count of events that threads can wait on: a waiter reads the count, checks its own condition, and blocks
// only until the count moves past what it read. A signal given between the check and the wait is not lost.
class EventCount
{
public:
    EventCount();
    ~EventCount();
    EventCount(const EventCount&) = delete;
    EventCount& operator=(const EventCount&) = delete;

    uint64_t Get() const { return m_Count.load(std::memory_order_acquire); }
    // Counts one event and wakes every waiter.
    void Signal();
    // Blocks without time-out until the count differs from seen.
    void WaitPast(uint64_t seen);

private:
    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Changed;
    std::atomic<uint64_t> m_Count{0};
};
