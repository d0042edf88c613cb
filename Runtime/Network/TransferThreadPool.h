#pragma once

#include "Runtime/Foundation/Threads/Thread.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// Runs blocking transfers on threads kept between them: a transfer takes an idle thread, or a new one when every
// thread is busy, so transfers never wait for one another; a thread idle for a while (the downloads': 10 s) leaves. On
// a loaded machine a new thread waits longer for its first turn on a CPU than a woken one, and starting one per request
// cost more than the request itself.
class TransferThreadPool
{
public:
    // The work gets the thread it runs on, to change that thread's priority while it runs.
    using Work = void (*)(void* userData, Thread& runner);
    static constexpr double kDownloadIdleSeconds = 10.0;

    TransferThreadPool(const char* threadName, double idleSeconds);
    // Waits for the threads to finish what they run; only pools that tests make are destroyed.
    ~TransferThreadPool();
    TransferThreadPool(const TransferThreadPool&) = delete;
    TransferThreadPool& operator=(const TransferThreadPool&) = delete;

    // The downloads' pool ("WWWCurl" threads); it lives until the process ends, so that a download still running
    // at exit never holds the exit up.
    static TransferThreadPool& GetDownloads();

    // Queues the work; false (nothing queued) when no thread was idle and none could be started.
    bool Run(Work work, void* userData);
    size_t GetThreadCount() const;
    size_t GetIdleThreadCount() const;

private:
    struct Worker
    {
        TransferThreadPool* pool = nullptr;
        Thread thread;
        bool finished = false;
    };
    struct Job
    {
        Work work;
        void* userData;
    };

    static void* WorkerEntry(void* worker);
    void WorkerLoop(Worker& worker);
    void JoinFinishedWorkers();

    const char* m_ThreadName;
    double m_IdleSeconds;
    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<Job> m_Queue;
    std::vector<std::unique_ptr<Worker>> m_Workers;
    size_t m_IdleWorkers = 0;
    bool m_Quit = false;
};
