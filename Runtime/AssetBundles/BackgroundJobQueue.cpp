#include "Runtime/AssetBundles/BackgroundJobQueue.h"

#include "Runtime/Foundation/Jobs/DetachedJob.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"

#include <algorithm>
#include <mutex>

namespace {
constexpr int kSchedulerOptions = 2;

BackgroundJobQueue* g_Queue = nullptr;
std::once_flag g_QueueOnce;
} // namespace

BackgroundJobQueue::~BackgroundJobQueue()
{
    Stop();
}

bool BackgroundJobQueue::Start()
{
    MutexLock lock(m_Lock);
    if (m_Scheduler)
        return false;
    // One worker per processor the process may run on.
    const unsigned workers = static_cast<unsigned>(GetAllowedProcessorCount());
    m_Scheduler = new JobScheduler(workers, -1, kSchedulerOptions, "Background Workers", "BackgroundWorker");
    m_Scheduler->SetWorkerPriority(kLowestPriority);
    return true;
}

bool BackgroundJobQueue::IsStarted()
{
    MutexLock lock(m_Lock);
    return m_Scheduler != nullptr;
}

bool BackgroundJobQueue::ScheduleJob(JobFunction job, void* userData)
{
    // Held while the job is handed over, so that Stop cannot take the scheduler away meanwhile.
    MutexLock lock(m_Lock);
    if (!m_Scheduler)
        return false;
    ScheduleDetachedJob(*m_Scheduler, job, userData);
    return true;
}

void BackgroundJobQueue::Stop()
{
    JobScheduler* scheduler;
    {
        MutexLock lock(m_Lock);
        scheduler = m_Scheduler;
        m_Scheduler = nullptr;
    }
    if (!scheduler)
        return;
    // Taken away first and waited for outside the lock: jobs that schedule more while the workers finish find no
    // scheduler (instead of one being freed), and the workers go idle.
    scheduler->Shutdown(JobScheduler::kQuitWhenIdle);
    delete scheduler;
}

void BackgroundJobQueue::AddMainThreadCallback(JobFunction callback, void* userData)
{
    MutexLock lock(m_Lock);
    m_MainThreadCallbacks.push_back({callback, userData});
}

void BackgroundJobQueue::RunMainThreadCallbacks()
{
    std::vector<Callback> taken;
    {
        MutexLock lock(m_Lock);
        if (!m_Scheduler)
            return;
        taken.swap(m_MainThreadCallbacks);
    }
    for (const Callback& callback : taken)
        callback.function(callback.userData);
}

BackgroundJobQueue& GetBackgroundJobQueue()
{
    std::call_once(g_QueueOnce, [] {
        g_Queue = new BackgroundJobQueue();
        g_Queue->Start();
    });
    return *g_Queue;
}

void StopBackgroundJobQueue()
{
    if (g_Queue)
        g_Queue->Stop();
}

void RunBackgroundMainThreadCallbacks()
{
    if (g_Queue)
        g_Queue->RunMainThreadCallbacks();
}
