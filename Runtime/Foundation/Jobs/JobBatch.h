#pragma once

#include "Runtime/Foundation/Jobs/JobTypes.h"

// Collects single jobs as queued bundles and hands them to the global scheduler with one queue append.
// Tickets are valid from AddJob on: waiting on one before the flush runs that job on the waiting thread.
class JobBatch
{
public:
    // threshold: flush when that many jobs are collected; -1 never flushes by itself, -2 takes
    // max(worker count, 1). With kJobNoDefaultDependency in flags, jobs added without a dependency get none.
    JobBatch(int flags, int threshold);
    // Schedules what is still collected, so that no ticket handed out is left without its job.
    ~JobBatch();
    JobBatch(const JobBatch&) = delete;
    JobBatch& operator=(const JobBatch&) = delete;

    // Waits for the ticket's old work, then collects the job; dependency is used when it names a bundle.
    void AddJob(JobTicket& ticket, JobFunction job, void* userData, const JobTicket& dependency = JobTicket());
    void Flush();

    int GetCollectedCount() const { return m_Count; }

private:
    JobBundle* m_First;
    JobBundle* m_Last;
    JobBundle* m_Dependency;
    JobTicketValue m_DependencyValue;
    int m_Threshold;
    int m_Count;
};
