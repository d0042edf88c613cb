#include "Runtime/Foundation/Threads/EventCount.h"

EventCount::EventCount()
{
    pthread_mutex_init(&m_Mutex, nullptr);
    pthread_cond_init(&m_Changed, nullptr);
}

EventCount::~EventCount()
{
    pthread_cond_destroy(&m_Changed);
    pthread_mutex_destroy(&m_Mutex);
}

void EventCount::Signal()
{
    // Raised under the lock: a waiter that saw the old count is either not yet checking or already waiting.
    pthread_mutex_lock(&m_Mutex);
    m_Count.fetch_add(1, std::memory_order_release);
    pthread_cond_broadcast(&m_Changed);
    pthread_mutex_unlock(&m_Mutex);
}

void EventCount::WaitPast(uint64_t seen)
{
    pthread_mutex_lock(&m_Mutex);
    while (m_Count.load(std::memory_order_relaxed) == seen)
        pthread_cond_wait(&m_Changed, &m_Mutex);
    pthread_mutex_unlock(&m_Mutex);
}
