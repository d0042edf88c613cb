#pragma once

#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Jobs/WorkerSemaphore.h"
#include "Runtime/Foundation/Threads/AtomicStack.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class AtomicQueue;
class AtomicQueueNode;
class Semaphore;
class Thread;
struct JobNode;

// A pool of worker threads that run jobs grouped into bundles; threads that wait on a ticket help run jobs
// meanwhile. Nothing here takes a lock: bundles, job nodes and queue nodes move through lock-free pools.
class JobScheduler
{
public:
    enum QuitMode : int
    {
        kRunning = 0,
        kQuitAtOnce = 1,
        kQuitWhenIdle = 2,
    };

    // When the workers start: at construction, or when the first work is submitted (a pool that many runs never
    // use then costs them no threads).
    enum WorkerStart : int
    {
        kStartWorkersNow = 0,
        kStartWorkersAtFirstJob = 1,
    };

    // No worker is pinned: firstProcessor and options have no effect. The two names are owned by the caller and
    // must outlive the scheduler.
    JobScheduler(unsigned int workerCount, int firstProcessor, int options, const char* name,
                 const char* workerThreadName, WorkerStart start = kStartWorkersNow);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Priority as for Thread: 0 lowest, 1 below normal, 2 normal, 4 highest.
    void SetWorkerPriority(int priority);

    // One plain job, or count range jobs followed by the completion function; dependency null (or the
    // no-dependency sentinel) means none. mode is a JobFlags mode.
    void ScheduleJob(JobTicket& ticket, JobFunction job, void* userData, JobBundle* dependency,
                     JobTicketValue dependencyValue, int mode);
    void ScheduleJobRange(JobTicket& ticket, JobRangeFunction job, void* userData, unsigned int count,
                          JobFunction completion, JobBundle* dependency, JobTicketValue dependencyValue, int mode);
    void ScheduleJobList(JobTicket& ticket, const JobListEntry* jobs, unsigned int count, JobBundle* dependency,
                         JobTicketValue dependencyValue, int mode);

    // Returns when the bundle is complete, running jobs meanwhile.
    void WaitForTicket(JobBundle* bundle, JobTicketValue value);

    // quitMode kQuitAtOnce: workers leave after their current job; kQuitWhenIdle: once no work is found.
    // Main-thread bundles still queued then run on the calling thread; other unstarted work is dropped, and
    // the jobs of started bundles that nobody ran are cancelled, so that every ticket completes. Later calls
    // do nothing.
    void Shutdown(int quitMode);

    bool RunOneMainThreadBundle();
    // One ready job, or else the first job of one queued bundle; false when there was nothing.
    bool RunOneReadyJob();

    unsigned int GetWorkerCount() const { return m_WorkerCount; }
    bool AreWorkersStarted() const { return m_WorkersStarted.load(std::memory_order_acquire); }
    const char* GetName() const { return m_Name; }
    JobBundle* GetNoDependency() const { return m_NoDependency; }
    JobTicketValue GetNoDependencyValue() const { return m_NoDependencyValue; }

    // Building blocks of job batches: a queued one-job bundle with its queue hold set, not yet scheduled,
    // and the scheduling of a chain of such bundles linked through their queue nodes.
    JobBundle* CreateBatchBundle(JobFunction job, void* userData, JobBundle* dependency,
                                 JobTicketValue dependencyValue);
    void ScheduleBundleChain(JobBundle* first, JobBundle* last);

private:
    static void* WorkerEntry(void* scheduler);
    void WorkerLoop();

    JobTicket ScheduleBundle(JobBundle* bundle, int mode);
    int TryStartBundle(JobBundle* bundle, JobNode* chain, JobTicketValue tag, uint32_t amount, bool runFirst);
    void AttachToDependency(JobBundle* bundle, JobNode* first, JobNode* last);
    int ExecuteJob(JobNode* node, JobTicketValue completionValue, uint32_t amount);
    // Counts a job off its bundle, running it (and a completion it completes) only when asked to.
    int FinishJob(JobNode* node, JobTicketValue completionValue, uint32_t amount, bool run);
    int ExecuteReadyJob(JobNode* node);
    void WaitForDependency(JobBundle* bundle);
    void WaitUntilComplete(JobBundle* bundle, JobTicketValue value);
    bool AddWaiter(JobBundle* bundle, JobTicketValue value, Semaphore* semaphore);
    bool RunMainThreadJobs(JobBundle* bundle);
    // On the main thread: runs the jobs of an unfinished main-thread bundle that the bundle depends on.
    bool RunBlockingMainThreadDependency(JobBundle* bundle);
    // Starts the oldest bundle of the first queue front that holds one, looking from the given front on.
    bool StartNextQueuedBundle(unsigned int firstFront);
    void StartBundleOfQueueNode(AtomicQueueNode* queueNode);
    void StartQueuedBundleInline();
    // The front a submission from the calling thread goes to, and the one its taking starts from.
    AtomicQueue* SubmissionFront();
    unsigned int HomeFront() const;
    void ReleaseQueueHold(JobBundle* bundle);
    void DropUnstartedWork();
    void DropQueuedBundle(AtomicQueueNode* queueNode);
    void CancelStartedWork();
    void PushReady(JobNode* first, JobNode* last, uint32_t count);
    void WakeWorkers(int32_t count);
    // Starts the workers once, unless the scheduler has shut down; the one lock here, taken until they run.
    void StartWorkers();
    bool HasRealDependency(const JobBundle* bundle) const;

    // The ready stack and the worker gate change with every job; the fields after them are read by every
    // thread, so each of the three keeps a cache line of its own.
    alignas(64) AtomicStack m_ReadyJobs;
    // Queued bundles wait in one front per worker (one when there is none), each first in, first out in its own
    // block: a worker takes from its own front and steals the oldest bundle of another only when its own is
    // empty, so handing out single jobs does not make every worker fight over one queue head.
    alignas(64) AtomicQueue** m_QueuedFronts;
    unsigned int m_FrontCount;
    std::atomic<unsigned int> m_NextWorkerFront;
    AtomicQueue* m_MainThreadBundles;
    JobBundle* m_NoDependency;
    JobTicketValue m_NoDependencyValue;
    unsigned int m_WorkerCount;
    Thread* m_Workers;
    std::atomic<bool> m_WorkersStarted;
    std::mutex m_StartLock;
    std::atomic<int> m_QuitMode;
    const char* m_Name;
    const char* m_WorkerThreadName;
    alignas(64) WorkerSemaphore m_WorkerSemaphore;
};

// One worker fewer than the processors the calling thread may run on (its CPU affinity), at most 128.
unsigned int GetDefaultJobWorkerCount();
// The global scheduler "Orbel Job System". workerCount -1 takes GetDefaultJobWorkerCount().
void CreateJobSystem(int workerCount = -1);
void DestroyJobSystem();
JobScheduler* GetGlobalJobScheduler();
bool IsJobSystemCreated();
unsigned int GetJobWorkerCount();

// Submissions to the global scheduler, from any thread. A ticket that still names a bundle is waited for
// first. Without a global scheduler the work runs at once on the calling thread.
void SubmitJob(JobTicket& ticket, JobFunction job, void* userData, int flags = kJobQueued);
void SubmitJobAfter(JobTicket& ticket, JobFunction job, void* userData, const JobTicket& dependency,
                    int flags = kJobQueued);
// A count of 0 leaves the ticket as it was.
void SubmitJobList(JobTicket& ticket, const JobListEntry* jobs, unsigned int count, int flags = kJobQueued);
void SubmitJobListAfter(JobTicket& ticket, const JobListEntry* jobs, unsigned int count, const JobTicket& dependency,
                        int flags = kJobQueued);
// count jobs with indices 0 to count - 1, then completion (may be null) with the same user data. A count of 0
// gives the empty ticket and no completion call.
void SubmitJobRange(JobTicket& ticket, JobRangeFunction job, void* userData, unsigned int count, JobFunction completion,
                    int flags = kJobQueued);
void SubmitJobRangeAfter(JobTicket& ticket, JobRangeFunction job, void* userData, unsigned int count,
                         const JobTicket& dependency, JobFunction completion, int flags = kJobQueued);

// Waits (running jobs meanwhile) and then empties the ticket.
void WaitForJobTicket(JobTicket& ticket);
bool IsJobTicketDone(const JobTicket& ticket);

// Once per frame from the player loop: runs at most one main-thread bundle.
bool RunOneMainThreadJob();
// For threads that poll a flag: one ready job or the start of one queued bundle.
bool RunOneReadyJob();

// The largest job count of one submission: bits 0-30 of a bundle's count hold the jobs and the completion.
constexpr unsigned int kMaxJobsPerSubmission = 0x7FFFFFFEu;
