#include "Runtime/Cloud/CloudJobScheduler.h"

#include "Runtime/Foundation/Jobs/DetachedJob.h"
#include "Runtime/Foundation/Threads/Thread.h"

CloudJobScheduler::~CloudJobScheduler()
{
    if (m_Started)
        Stop();
}

bool CloudJobScheduler::Start()
{
    if (m_Started)
        return false;
    m_Scheduler = new JobScheduler(1, -1, 0, "CloudJobScheduler", "Worker Thread");
    m_Scheduler->SetWorkerPriority(kBelowNormalPriority);
    m_Started = true;
    return true;
}

bool CloudJobScheduler::Stop()
{
    if (!m_Started)
        return false;
    m_Started = false;
    // Queued add jobs hold event references and pending counts: they run before the worker leaves.
    m_Scheduler->Shutdown(JobScheduler::kQuitWhenIdle);
    delete m_Scheduler;
    m_Scheduler = nullptr;
    return true;
}

bool CloudJobScheduler::Schedule(JobFunction job, void* userData)
{
    if (!m_Started)
        return false;
    ScheduleDetachedJob(*m_Scheduler, job, userData);
    return true;
}
