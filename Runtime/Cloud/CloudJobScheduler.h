#pragma once

#include "Runtime/Foundation/Jobs/JobTypes.h"

class JobScheduler;

// A cloud service handler's own queue: one worker thread ("Worker Thread", below normal priority) that runs the
// handler's block and file jobs one after another, in the order they were scheduled. Started and stopped on the
// main thread.
class CloudJobScheduler
{
public:
    CloudJobScheduler() = default;
    ~CloudJobScheduler();
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // False when already started.
    bool Start();
    // False when not started. Jobs still queued run first; then the worker ends.
    bool Stop();
    // False (and the job never runs) when not started.
    bool Schedule(JobFunction job, void* userData);
    bool IsStarted() const { return m_Started; }

private:
    bool m_Started = false;
    JobScheduler* m_Scheduler = nullptr;
};
