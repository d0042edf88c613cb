#include "Runtime/Foundation/Jobs/JobBatch.h"

#include "Runtime/Foundation/Jobs/JobBundle.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"

#include <algorithm>

JobBatch::JobBatch(int flags, int threshold)
    : m_First(nullptr), m_Last(nullptr), m_Dependency(nullptr), m_DependencyValue(0), m_Threshold(threshold), m_Count(0)
{
    JobScheduler* scheduler = GetGlobalJobScheduler();
    if (scheduler && !(flags & kJobNoDefaultDependency)) {
        m_Dependency = scheduler->GetNoDependency();
        m_DependencyValue = scheduler->GetNoDependencyValue();
    }
    if (m_Threshold == -2)
        m_Threshold = std::max(static_cast<int>(GetJobWorkerCount()), 1);
}

JobBatch::~JobBatch()
{
    Flush();
}

void JobBatch::AddJob(JobTicket& ticket, JobFunction job, void* userData, const JobTicket& dependency)
{
    JobTicket after = dependency;
    WaitForJobTicket(ticket);
    JobScheduler* scheduler = GetGlobalJobScheduler();
    JobBundle* bundle = nullptr;
    if (scheduler) {
        bundle = after.IsEmpty() ? scheduler->CreateBatchBundle(job, userData, m_Dependency, m_DependencyValue)
                                 : scheduler->CreateBatchBundle(job, userData, after.bundle, after.value);
    }
    if (!bundle) {
        // No scheduler or no memory: the job must still run, so it runs here.
        WaitForJobTicket(after);
        job(userData);
        return;
    }
    if (m_Last)
        m_Last->queueNode->SetNext(bundle->queueNode);
    else
        m_First = bundle;
    m_Last = bundle;
    ticket = JobTicket{bundle, static_cast<JobTicketValue>(bundle->GetTag() + 2)};
    ++m_Count;
    if (m_Threshold != -1 && m_Count >= m_Threshold)
        Flush();
}

void JobBatch::Flush()
{
    JobScheduler* scheduler = GetGlobalJobScheduler();
    if (m_First && m_Count > 0 && scheduler)
        scheduler->ScheduleBundleChain(m_First, m_Last);
    m_First = nullptr;
    m_Last = nullptr;
    m_Count = 0;
}
