#pragma once

#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <vector>

class JobScheduler;

// The "Background Workers": one lowest-priority worker per logical processor for asynchronous bundle work,
// started on first use and stopped by the engine's clean-up; and a list of callbacks the player loop runs on
// the main thread once per frame.
class BackgroundJobQueue
{
public:
    BackgroundJobQueue() = default;
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // False when already started.
    bool Start();
    // Nothing runs unless started: false then, so that an owner whose job holds a reference can let it go. Safe on
    // any thread, a job's included, while another thread stops the queue.
    bool ScheduleJob(JobFunction job, void* userData);
    // Waits for the workers; jobs scheduled once it has begun (by running jobs too) do not run.
    void Stop();
    void AddMainThreadCallback(JobFunction callback, void* userData);
    // Takes the whole list under the lock and calls it outside, so a callback may schedule more.
    void RunMainThreadCallbacks();
    bool IsStarted();

private:
    struct Callback
    {
        JobFunction function;
        void* userData;
    };

    // Both guarded by the lock; workers read the scheduler when their jobs schedule more.
    JobScheduler* m_Scheduler = nullptr;
    std::vector<Callback> m_MainThreadCallbacks;
    Mutex m_Lock;
};

// Made and started once per process (the first call starts the workers); a later call after Stop returns the
// same queue without restarting it.
BackgroundJobQueue& GetBackgroundJobQueue();
// The engine's clean-up: stops the workers (nothing when the queue was never made).
void StopBackgroundJobQueue();
// The player loop's step: the queue's main-thread callbacks, without making the queue.
void RunBackgroundMainThreadCallbacks();
