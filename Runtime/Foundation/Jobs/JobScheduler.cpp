#include "Runtime/Foundation/Jobs/JobScheduler.h"

#include "Runtime/Foundation/Jobs/JobBundle.h"
#include "Runtime/Foundation/Logging/Assert.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/AtomicQueue.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"

#include <algorithm>

namespace {
// Longest dependency path a waiting main thread follows to find a main-thread bundle it must run itself.
constexpr int kMaxDependencyWalk = 256;
// Job nodes per thread that a range of many indices is divided into.
constexpr uint64_t kRangeNodesPerThread = 4;

std::atomic<JobScheduler*> g_GlobalJobScheduler{nullptr};

// Which scheduler's worker the calling thread is and the front it owns; threads that are not its workers hand
// their queued submissions to the fronts in turn, from a cursor of their own.
struct FrontOfThread
{
    const JobScheduler* workerOf;
    unsigned int front;
    unsigned int nextFront;
};
thread_local constinit FrontOfThread t_FrontOfThread{};

// The pools are shared: only the last scheduler to shut down may free what they hold, since the workers of
// another one may still be reading a pooled record's link.
std::atomic<int> g_LiveSchedulers{0};

void WakeWaiterJob(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

// The main thread's own wait semaphore, made on first use. It lives in the thread's own storage, not on the
// engine's heap: the main thread's memory clean-up destroys every allocator before its thread-local records
// end at exit, and a semaphore in their memory would then be destroyed after its memory was gone.
Semaphore* GetWaitSemaphore()
{
    thread_local Semaphore semaphore;
    return &semaphore;
}

int ModeFromFlags(int flags)
{
    const int mode = flags & ~kJobNoDefaultDependency;
    return mode == kJobImmediate || mode == kJobMainThread ? mode : kJobQueued;
}

JobBundle* BundleOfQueueNode(AtomicQueueNode* node)
{
    return static_cast<JobBundle*>(node->GetData(0));
}

// A queued bundle travels with its job list word as it was scheduled. While the bundle waits in the queue its
// word changes only when some thread starts it, so the dequeuing thread tries the start on these copies
// directly: no consistent read of the word first, which would be a locked write to a line the submitter and
// waiters use.
void SetQueuedPayload(JobBundle* bundle, JobNode* chain, JobTicketValue tag)
{
    AtomicQueueNode* node = bundle->queueNode;
    node->SetData(0, bundle);
    node->SetData(1, chain);
    node->SetData(2, reinterpret_cast<void*>(static_cast<uintptr_t>(tag)));
}

// The count of a bundle no other thread can reach yet: a plain update, not a locked one.
void SetQueueHold(JobBundle* bundle)
{
    bundle->remaining.store(bundle->remaining.load(std::memory_order_relaxed) + kQueueHold, std::memory_order_relaxed);
}

JobNode* QueuedChain(const AtomicQueueNode* node, JobTicketValue& tag)
{
    tag = static_cast<JobTicketValue>(reinterpret_cast<uintptr_t>(node->GetData(2)));
    return static_cast<JobNode*>(node->GetData(1));
}

void CallJob(const JobNode* node)
{
    if (node->indexWord & kRangeJobBit) {
        const uint32_t first = node->indexWord & ~kRangeJobBit;
        for (uint32_t index = first; index < first + node->indexCount; ++index)
            node->function.range(node->userData, index);
    } else
        node->function.plain(node->userData);
}

void ReleaseJobNodes(JobNode* first)
{
    while (first) {
        JobNode* next = NextJob(first);
        ReleaseJobNode(first);
        first = next;
    }
}

// A bundle of count job nodes owned by it, its job list word holding them under its kept generation.
JobBundle* CreateJobBundle(uint32_t count, JobBundle* dependency, JobTicketValue dependencyValue)
{
    JobBundle* bundle = AcquireJobBundle();
    if (!bundle)
        return nullptr;
    JobNode* first = nullptr;
    JobNode* last = nullptr;
    for (uint32_t index = 0; index < count; ++index) {
        JobNode* node = AcquireJobNode();
        if (!node) {
            ReleaseJobNodes(first);
            RecycleJobBundle(bundle);
            return nullptr;
        }
        node->bundle = bundle;
        StoreNext(node, nullptr);
        if (last)
            StoreNext(last, node);
        else
            first = node;
        last = node;
    }
    bundle->remaining.store(count, std::memory_order_relaxed);
    bundle->jobCount = count;
    bundle->lastNode = last;
    bundle->completion = nullptr;
    bundle->completionUserData = nullptr;
    bundle->dependency.store(dependency, std::memory_order_relaxed);
    bundle->dependencyValue.store(dependencyValue, std::memory_order_relaxed);
    bundle->mode.store(kJobQueued, std::memory_order_relaxed);
    bundle->mainThreadJobs.store(nullptr, std::memory_order_relaxed);
    // The pooled word is {null, generation}, and the generation is final: a waiter holding an old ticket may
    // still try a compare-exchange on it, but expects an older generation and fails whatever the head. So a
    // plain store links the chain in; no locked write waits here for the misses on records other threads freed.
    if (first)
        bundle->jobList.Reset(first, bundle->jobList.GetTag());
    return bundle;
}

// Job nodes of a range: one per index up to a few per thread, so that a range of many small items costs a
// handful of nodes while the threads still balance their load.
uint32_t RangeNodeCount(uint32_t count, unsigned int workerCount)
{
    const uint64_t most = (uint64_t(workerCount) + 1) * kRangeNodesPerThread;
    return static_cast<uint32_t>(std::min<uint64_t>(count, most));
}

JobBundle* CreateJobRangeBundle(JobRangeFunction job, void* userData, uint32_t count, JobFunction completion,
                                JobBundle* dependency, JobTicketValue dependencyValue, unsigned int workerCount)
{
    const uint32_t nodes = RangeNodeCount(count, workerCount);
    JobBundle* bundle = CreateJobBundle(nodes, dependency, dependencyValue);
    if (!bundle)
        return nullptr;
    // Node i takes the indices from i * count / nodes up to the next node's first.
    uint32_t nodeIndex = 0;
    for (JobNode* node = static_cast<JobNode*>(bundle->jobList.GetHead()); node; node = NextJob(node)) {
        const uint32_t first = static_cast<uint32_t>(uint64_t(count) * nodeIndex / nodes);
        const uint32_t end = static_cast<uint32_t>(uint64_t(count) * ++nodeIndex / nodes);
        node->function.range = job;
        node->userData = userData;
        node->indexWord = first | kRangeJobBit;
        node->indexCount = end - first;
    }
    if (completion) {
        bundle->completion = completion;
        bundle->completionUserData = userData;
        bundle->remaining.fetch_add(1, std::memory_order_relaxed);
    }
    return bundle;
}

JobBundle* CreateJobListBundle(const JobListEntry* jobs, uint32_t count, JobBundle* dependency,
                               JobTicketValue dependencyValue)
{
    JobBundle* bundle = CreateJobBundle(count, dependency, dependencyValue);
    if (!bundle)
        return nullptr;
    uint32_t index = 0;
    for (JobNode* node = static_cast<JobNode*>(bundle->jobList.GetHead()); node; node = NextJob(node), ++index) {
        node->function.plain = jobs[index].function;
        node->userData = jobs[index].userData;
        node->indexWord = 0;
    }
    return bundle;
}

// The work of a submission that found no scheduler, or no memory for its bundle, runs here and now.
void RunRangeInline(JobRangeFunction job, void* userData, uint32_t count, JobFunction completion)
{
    for (uint32_t index = 0; index < count; ++index)
        job(userData, index);
    if (completion)
        completion(userData);
}

void RunListInline(const JobListEntry* jobs, uint32_t count)
{
    for (uint32_t index = 0; index < count; ++index)
        jobs[index].function(jobs[index].userData);
}

bool IsCountAccepted(unsigned int count)
{
    if (count <= kMaxJobsPerSubmission)
        return true;
    ReportMessage("Job submission refused: too many jobs in one submission", 0, "", __LINE__, kReportError);
    return false;
}

} // namespace

unsigned int GetDefaultJobWorkerCount()
{
    // One fewer than the processors the calling thread may run on, not the machine's: the main thread has one.
    return static_cast<unsigned int>(std::clamp(GetAllowedProcessorCount() - 1, 0, 128));
}

// ---------------------------------------------------------------------------------------------------------------
// Lifetime

JobScheduler::JobScheduler(unsigned int workerCount, int, int, const char* name, const char* workerThreadName,
                           WorkerStart start)
    : m_QueuedFronts(nullptr), m_FrontCount(std::max(workerCount, 1u)), m_NextWorkerFront(0),
      m_MainThreadBundles(CreateAtomicQueue()), m_NoDependency(nullptr), m_NoDependencyValue(0),
      m_WorkerCount(workerCount), m_Workers(nullptr), m_WorkersStarted(false), m_QuitMode(kRunning), m_Name(name),
      m_WorkerThreadName(workerThreadName), m_WorkerSemaphore(static_cast<int32_t>(workerCount))
{
    g_LiveSchedulers.fetch_add(1, std::memory_order_acq_rel);
    m_QueuedFronts = new AtomicQueue*[m_FrontCount];
    for (unsigned int index = 0; index < m_FrontCount; ++index)
        m_QueuedFronts[index] = CreateAtomicQueue();
    m_NoDependency = CreateJobBundle(0, nullptr, 0);
    if (m_NoDependency)
        m_NoDependencyValue = m_NoDependency->GetTag() + 2;
    m_Workers = new Thread[workerCount];
    for (unsigned int index = 0; index < workerCount; ++index)
        m_Workers[index].SetName(m_WorkerThreadName);
    if (start == kStartWorkersNow)
        StartWorkers();
}

void JobScheduler::StartWorkers()
{
    std::lock_guard<std::mutex> lock(m_StartLock);
    if (m_WorkersStarted.load(std::memory_order_relaxed))
        return;
    if (m_QuitMode.load(std::memory_order_acquire) == kRunning)
        for (unsigned int index = 0; index < m_WorkerCount; ++index)
            m_Workers[index].Run(&JobScheduler::WorkerEntry, this, 0);
    m_WorkersStarted.store(true, std::memory_order_release);
}

JobScheduler::~JobScheduler()
{
    Shutdown(kQuitAtOnce);
}

void JobScheduler::SetWorkerPriority(int priority)
{
    if (!m_Workers)
        return;
    for (unsigned int index = 0; index < m_WorkerCount; ++index)
        m_Workers[index].SetPriority(static_cast<ThreadPriority>(priority));
}

void JobScheduler::Shutdown(int quitMode)
{
    int expected = kRunning;
    const int mode = quitMode == kQuitWhenIdle ? kQuitWhenIdle : kQuitAtOnce;
    if (!m_QuitMode.compare_exchange_strong(expected, mode, std::memory_order_acq_rel))
        return;
    // Workers that never started stay unstarted: the start sees the quit mode under its lock.
    StartWorkers();
    for (unsigned int index = 0; index < m_WorkerCount; ++index)
        m_WorkerSemaphore.Release(1);
    for (unsigned int index = 0; index < m_WorkerCount; ++index)
        m_Workers[index].WaitForExit(true);
    delete[] m_Workers;
    m_Workers = nullptr;
    while (m_MainThreadBundles && RunOneMainThreadBundle()) {
    }
    DropUnstartedWork();
    CancelStartedWork();
    if (m_NoDependency)
        RecycleJobBundle(m_NoDependency);
    m_NoDependency = nullptr;
    if (g_LiveSchedulers.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeJobPools();
    for (unsigned int index = 0; index < m_FrontCount; ++index)
        DestroyAtomicQueue(m_QueuedFronts[index]);
    delete[] m_QueuedFronts;
    DestroyAtomicQueue(m_MainThreadBundles);
    m_QueuedFronts = nullptr;
    m_MainThreadBundles = nullptr;
}

void JobScheduler::DropUnstartedWork()
{
    // Completed bundles still held by a front go back to the pool; bundles nobody started lose their jobs.
    for (unsigned int front = 0; front < m_FrontCount; ++front) {
        while (AtomicQueueNode* queueNode = m_QueuedFronts[front] ? m_QueuedFronts[front]->Dequeue() : nullptr)
            DropQueuedBundle(queueNode);
    }
}

void JobScheduler::DropQueuedBundle(AtomicQueueNode* queueNode)
{
    JobBundle* bundle = BundleOfQueueNode(queueNode);
    bundle->queueNode = queueNode;
    uint32_t tag = 0;
    JobNode* head = static_cast<JobNode*>(bundle->jobList.Load(tag));
    if (head && (tag & 1) == 0 && bundle->jobList.TakeIfUnchanged(head, tag) == head) {
        ReleaseJobNodeChain(head, bundle->lastNode);
        bundle->jobList.CloseWithTag(tag + 2);
        RecycleJobBundle(bundle);
    } else {
        ReleaseQueueHold(bundle);
    }
}

// Jobs of started bundles that no worker will run any more: each is counted off its bundle as if it had run
// (without calling it), so that the bundle completes, its dependents and waiters are released in turn, and no
// ticket of it waits for ever.
void JobScheduler::CancelStartedWork()
{
    while (AtomicNode* node = m_ReadyJobs.Pop()) {
        JobNode* job = static_cast<JobNode*>(node);
        FinishJob(job, job->bundle->GetTag() + 1, 1, false);
    }
}

void* JobScheduler::WorkerEntry(void* scheduler)
{
    static_cast<JobScheduler*>(scheduler)->WorkerLoop();
    return nullptr;
}

// A worker blocks as soon as nothing is ready to run: jobs waiting on a dependency or kept for the main thread
// give it nothing to do. It does not spin first: a spinning worker takes the processor from the thread whose
// serial part the workers wait for (the main thread between batches), which costs more than the wake-up.
// Everything that makes work ready releases the worker semaphore after publishing the work, so a release that
// comes between the last look and the wait lets the wait through.
void JobScheduler::WorkerLoop()
{
    const unsigned int home = m_NextWorkerFront.fetch_add(1, std::memory_order_relaxed) % m_FrontCount;
    t_FrontOfThread.workerOf = this;
    t_FrontOfThread.front = home;
    while (m_QuitMode.load(std::memory_order_acquire) != kQuitAtOnce) {
        // Wakes spread from worker to worker while work is left. The wake comes before the take: on a busy machine
        // the woken thread may preempt its waker, and a waker preempted holding a job stalls whoever waits for it.
        if (!m_ReadyJobs.IsEmpty())
            m_WorkerSemaphore.WakeOneSleeper();
        if (JobNode* node = static_cast<JobNode*>(m_ReadyJobs.Pop())) {
            ExecuteReadyJob(node);
            continue;
        }
        if (StartNextQueuedBundle(home))
            continue;
        if (m_QuitMode.load(std::memory_order_acquire) == kQuitWhenIdle)
            break;
        m_WorkerSemaphore.Wait();
    }
    t_FrontOfThread.workerOf = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Scheduling

bool JobScheduler::HasRealDependency(const JobBundle* bundle) const
{
    const JobBundle* dependency = bundle->dependency.load(std::memory_order_relaxed);
    return dependency && dependency != m_NoDependency;
}

void JobScheduler::PushReady(JobNode* first, JobNode* last, uint32_t count)
{
    m_ReadyJobs.PushChain(first, last);
    // One worker only: each wake is a system call on the thread that makes it, and the submitter is usually the
    // main thread with its serial part ahead. A woken worker that finds more work ready wakes the next one.
    if (count)
        WakeWorkers(1);
}

void JobScheduler::WakeWorkers(int32_t count)
{
    if (!m_WorkersStarted.load(std::memory_order_acquire))
        StartWorkers();
    m_WorkerSemaphore.Release(count);
}

JobTicket JobScheduler::ScheduleBundle(JobBundle* bundle, int mode)
{
    // Still private to this thread: plain reads of the word suffice.
    const uint32_t tag = bundle->jobList.GetTag();
    JobNode* chain = static_cast<JobNode*>(bundle->jobList.GetHead());
    if (!chain) {
        RecycleJobBundle(bundle);
        return JobTicket();
    }
    const JobTicket ticket{bundle, tag + 2};
    bundle->mode.store(mode, std::memory_order_relaxed);
    if (mode == kJobMainThread) {
        // Started at once, its jobs kept aside for the main thread: dependents can then wait in its list and
        // nobody but the main thread ever runs them.
        bundle->remaining.fetch_add(kQueueHold, std::memory_order_relaxed);
        bundle->jobList.TakeIfUnchanged(chain, tag);
        bundle->mainThreadJobs.store(chain, std::memory_order_release);
        bundle->queueNode->SetData(0, bundle);
        m_MainThreadBundles->Enqueue(bundle->queueNode);
        return ticket;
    }
    if (mode == kJobImmediate) {
        bundle->jobList.TakeIfUnchanged(chain, tag);
        if (HasRealDependency(bundle))
            AttachToDependency(bundle, chain, bundle->lastNode);
        else
            m_ReadyJobs.PushChain(chain, bundle->lastNode);
    } else {
        SetQueueHold(bundle);
        SetQueuedPayload(bundle, chain, tag);
        SubmissionFront()->Enqueue(bundle->queueNode);
    }
    WakeWorkers(1);
    return ticket;
}

void JobScheduler::ScheduleJob(JobTicket& ticket, JobFunction job, void* userData, JobBundle* dependency,
                               JobTicketValue dependencyValue, int mode)
{
    JobBundle* bundle = CreateJobBundle(1, dependency, dependencyValue);
    if (!bundle) {
        job(userData);
        ticket = JobTicket();
        return;
    }
    JobNode* node = static_cast<JobNode*>(bundle->jobList.GetHead());
    node->function.plain = job;
    node->userData = userData;
    node->indexWord = 0;
    ticket = ScheduleBundle(bundle, mode);
}

void JobScheduler::ScheduleJobRange(JobTicket& ticket, JobRangeFunction job, void* userData, unsigned int count,
                                    JobFunction completion, JobBundle* dependency, JobTicketValue dependencyValue,
                                    int mode)
{
    ticket = JobTicket();
    if (count == 0 || !IsCountAccepted(count))
        return;
    JobBundle* bundle =
        CreateJobRangeBundle(job, userData, count, completion, dependency, dependencyValue, m_WorkerCount);
    if (!bundle) {
        RunRangeInline(job, userData, count, completion);
        return;
    }
    ticket = ScheduleBundle(bundle, mode);
}

void JobScheduler::ScheduleJobList(JobTicket& ticket, const JobListEntry* jobs, unsigned int count,
                                   JobBundle* dependency, JobTicketValue dependencyValue, int mode)
{
    if (count == 0 || !IsCountAccepted(count))
        return;
    JobBundle* bundle = CreateJobListBundle(jobs, count, dependency, dependencyValue);
    if (!bundle) {
        RunListInline(jobs, count);
        ticket = JobTicket();
        return;
    }
    ticket = ScheduleBundle(bundle, mode);
}

JobBundle* JobScheduler::CreateBatchBundle(JobFunction job, void* userData, JobBundle* dependency,
                                           JobTicketValue dependencyValue)
{
    JobBundle* bundle = CreateJobBundle(1, dependency, dependencyValue);
    if (!bundle)
        return nullptr;
    JobNode* node = static_cast<JobNode*>(bundle->jobList.GetHead());
    node->function.plain = job;
    node->userData = userData;
    node->indexWord = 0;
    SetQueueHold(bundle);
    SetQueuedPayload(bundle, node, bundle->jobList.GetTag());
    bundle->queueNode->SetNext(nullptr);
    return bundle;
}

void JobScheduler::ScheduleBundleChain(JobBundle* first, JobBundle* last)
{
    uint32_t jobs = 0;
    for (AtomicQueueNode* node = first->queueNode;; node = node->GetNext()) {
        jobs += BundleOfQueueNode(node)->jobCount;
        if (node == last->queueNode)
            break;
    }
    SubmissionFront()->EnqueueChain(first->queueNode, last->queueNode);
    // A chain of separate bundles puts nothing on the ready stack that a woken worker could pass the wake on
    // from: as many workers as it has jobs are woken here.
    WakeWorkers(static_cast<int32_t>(std::min(m_WorkerCount, jobs)));
}

// ---------------------------------------------------------------------------------------------------------------
// Starting and running

int JobScheduler::TryStartBundle(JobBundle* bundle, JobNode* chain, JobTicketValue tag, uint32_t amount, bool runFirst)
{
    if (chain && bundle->jobList.TakeIfUnchanged(chain, tag) == chain) {
        JobNode* last = bundle->lastNode;
        if (HasRealDependency(bundle)) {
            AttachToDependency(bundle, chain, last);
        } else if (runFirst) {
            if (JobNode* rest = NextJob(chain))
                PushReady(rest, last, bundle->jobCount - 1);
            return ExecuteJob(chain, tag + 2, amount) ? 1 : -1;
        } else {
            PushReady(chain, last, bundle->jobCount);
            if (amount & kQueueHold)
                ReleaseQueueHold(bundle);
            return -1;
        }
    }
    if (amount & kQueueHold)
        ReleaseQueueHold(bundle);
    return 0;
}

void JobScheduler::AttachToDependency(JobBundle* bundle, JobNode* first, JobNode* last)
{
    JobBundle* dependency = bundle->dependency.load(std::memory_order_relaxed);
    JobTicketValue value = bundle->dependencyValue.load(std::memory_order_relaxed);
    for (;;) {
        if (!dependency || dependency == m_NoDependency) {
            PushReady(first, last, m_WorkerCount);
            return;
        }
        uint32_t tag = 0;
        JobNode* head = static_cast<JobNode*>(dependency->jobList.Load(tag));
        if (tag == value - 2) {
            if (head && dependency->jobList.TakeIfUnchanged(head, tag) == head) {
                // Started here: this chain waits in its list, and its own jobs go on to its dependency.
                dependency->jobList.AddIfTag(first, last, tag + 1);
                first = head;
                last = dependency->lastNode;
                value = dependency->dependencyValue.load(std::memory_order_relaxed);
                dependency = dependency->dependency.load(std::memory_order_relaxed);
                continue;
            }
            if (!dependency->jobList.AddIfTag(first, last, tag + 1))
                PushReady(first, last, m_WorkerCount);
            return;
        }
        if (tag != value - 1 || !dependency->jobList.AddIfTag(first, last, tag))
            PushReady(first, last, m_WorkerCount);
        return;
    }
}

int JobScheduler::ExecuteJob(JobNode* node, JobTicketValue completionValue, uint32_t amount)
{
    return FinishJob(node, completionValue, amount, true);
}

int JobScheduler::FinishJob(JobNode* node, JobTicketValue completionValue, uint32_t amount, bool run)
{
    JobBundle* bundle = node->bundle;
    // Read while this job still keeps the bundle from completing and being reused.
    const JobFunction completion = bundle->completion;
    void* const completionUserData = bundle->completionUserData;
    if (run) {
        if (HasRealDependency(bundle))
            WaitForDependency(bundle);
        CallJob(node);
    }
    const uint32_t before = bundle->remaining.fetch_sub(amount, std::memory_order_acq_rel);
    // This job (and a queue hold it gives up) is still counted in its bundle.
    ORBEL_ASSERT((before & kRemainingMask) >= (amount & kRemainingMask) &&
                 (before & amount & kQueueHold) == (amount & kQueueHold));
    uint32_t left = before - amount;
    if (completion && (left & kRemainingMask) == 1) {
        if (run)
            completion(completionUserData);
        left = bundle->remaining.fetch_sub(1, std::memory_order_acq_rel) - 1;
    } else if ((left & kRemainingMask) != 0) {
        ReleaseJobNode(node);
        return 0;
    }

    JobNode* dependents = static_cast<JobNode*>(bundle->jobList.CloseWithTag(completionValue));
    JobNode* readyFirst = nullptr;
    JobNode* readyLast = nullptr;
    JobNode* waiters = nullptr;
    JobNode* lastWaiter = nullptr;
    uint32_t readyCount = 0;
    for (JobNode* dependent = dependents; dependent;) {
        JobNode* next = NextJob(dependent);
        if (dependent->function.plain == &WakeWaiterJob) {
            WakeWaiterJob(dependent->userData);
            StoreNext(dependent, waiters);
            waiters = dependent;
            if (!lastWaiter)
                lastWaiter = dependent;
        } else {
            StoreNext(dependent, nullptr);
            if (readyLast)
                StoreNext(readyLast, dependent);
            else
                readyFirst = dependent;
            readyLast = dependent;
            ++readyCount;
        }
        dependent = next;
    }
    if (readyFirst)
        PushReady(readyFirst, readyLast, readyCount);
    if (waiters)
        ReleaseJobNodeChain(waiters, lastWaiter);
    if (left == 0)
        RecycleJobBundle(bundle);
    ReleaseJobNode(node);
    return 1;
}

int JobScheduler::ExecuteReadyJob(JobNode* node)
{
    // A ready job's bundle is started and cannot complete before this job, so its generation is stable.
    return ExecuteJob(node, node->bundle->GetTag() + 1, 1);
}

void JobScheduler::ReleaseQueueHold(JobBundle* bundle)
{
    const uint32_t before = bundle->remaining.fetch_sub(kQueueHold, std::memory_order_acq_rel);
    ORBEL_ASSERT((before & kQueueHold) != 0);
    const uint32_t left = before - kQueueHold;
    if (left != 0)
        return;
    // The completing thread may be between its count update and its generation update.
    while (bundle->GetTag() & 1)
        CpuPause();
    RecycleJobBundle(bundle);
}

AtomicQueue* JobScheduler::SubmissionFront()
{
    FrontOfThread& thread = t_FrontOfThread;
    if (thread.workerOf == this)
        return m_QueuedFronts[thread.front];
    return m_QueuedFronts[thread.nextFront++ % m_FrontCount];
}

unsigned int JobScheduler::HomeFront() const
{
    const FrontOfThread& thread = t_FrontOfThread;
    return (thread.workerOf == this ? thread.front : thread.nextFront) % m_FrontCount;
}

bool JobScheduler::StartNextQueuedBundle(unsigned int firstFront)
{
    for (unsigned int step = 0; step < m_FrontCount; ++step) {
        const unsigned int front = (firstFront + step) % m_FrontCount;
        if (AtomicQueueNode* queueNode = m_QueuedFronts[front]->Dequeue()) {
            StartBundleOfQueueNode(queueNode);
            return true;
        }
    }
    return false;
}

void JobScheduler::StartBundleOfQueueNode(AtomicQueueNode* queueNode)
{
    JobBundle* bundle = BundleOfQueueNode(queueNode);
    bundle->queueNode = queueNode;
    JobTicketValue tag = 0;
    JobNode* head = QueuedChain(queueNode, tag);
    TryStartBundle(bundle, head, tag, kQueueHold + 1, true);
}

void JobScheduler::StartQueuedBundleInline()
{
    // Without workers there is a single front.
    AtomicQueueNode* queueNode = m_QueuedFronts[0]->Dequeue();
    if (!queueNode)
        return;
    JobBundle* bundle = BundleOfQueueNode(queueNode);
    bundle->queueNode = queueNode;
    JobTicketValue tag = 0;
    JobNode* head = QueuedChain(queueNode, tag);
    TryStartBundle(bundle, head, tag, kQueueHold, false);
}

bool JobScheduler::RunMainThreadJobs(JobBundle* bundle)
{
    // Only the main thread claims these jobs, so a bundle whose jobs it finds is still in the same use.
    JobNode* node = bundle->mainThreadJobs.exchange(nullptr, std::memory_order_acq_rel);
    if (!node)
        return false;
    const JobTicketValue completionValue = bundle->GetTag() + 1;
    while (node) {
        JobNode* next = NextJob(node);
        ExecuteJob(node, completionValue, 1);
        node = next;
    }
    return true;
}

bool JobScheduler::RunOneMainThreadBundle()
{
    for (;;) {
        AtomicQueueNode* queueNode = m_MainThreadBundles->Dequeue();
        if (!queueNode)
            return false;
        JobBundle* bundle = BundleOfQueueNode(queueNode);
        bundle->queueNode = queueNode;
        const bool ran = RunMainThreadJobs(bundle);
        ReleaseQueueHold(bundle);
        // A bundle whose jobs a waiting main thread already ran only gives up its place in the queue.
        if (ran)
            return true;
    }
}

bool JobScheduler::RunOneReadyJob()
{
    if (JobNode* node = static_cast<JobNode*>(m_ReadyJobs.Pop())) {
        ExecuteReadyJob(node);
        return true;
    }
    return StartNextQueuedBundle(HomeFront());
}

// ---------------------------------------------------------------------------------------------------------------
// Waiting

void JobScheduler::WaitForTicket(JobBundle* bundle, JobTicketValue value)
{
    if (bundle)
        WaitUntilComplete(bundle, value);
    if (m_WorkerCount == 0)
        StartQueuedBundleInline();
}

void JobScheduler::WaitForDependency(JobBundle* bundle)
{
    WaitUntilComplete(bundle->dependency.load(std::memory_order_relaxed),
                      bundle->dependencyValue.load(std::memory_order_relaxed));
}

void JobScheduler::WaitUntilComplete(JobBundle* bundle, JobTicketValue value)
{
    const bool mainThread = IsMainThread();
    for (;;) {
        // A plain read first: the consistent read of the word is a locked write to its cache line.
        uint32_t tag = bundle->GetTag();
        if (tag != value - 2 && tag != value - 1)
            return;
        JobNode* head = tag == value - 2 ? static_cast<JobNode*>(bundle->jobList.Load(tag)) : nullptr;
        const bool mainThreadBundle = bundle->mode.load(std::memory_order_relaxed) == kJobMainThread;
        if (mainThreadBundle) {
            if (mainThread && RunMainThreadJobs(bundle))
                continue;
        } else if (tag == value - 2) {
            if (TryStartBundle(bundle, head, tag, 1, true) == 1)
                return;
            continue;
        }
        if (JobNode* node = static_cast<JobNode*>(m_ReadyJobs.Pop())) {
            ExecuteReadyJob(node);
            continue;
        }
        if (mainThread && RunBlockingMainThreadDependency(bundle))
            continue;
        // Queued work of others is help too, while the bundle waited for is in other hands.
        if (StartNextQueuedBundle(HomeFront()))
            continue;
        if (mainThread) {
            // Nothing left to help with: the main thread blocks rather than spin, so that a frame's wait leaves
            // the processor to the workers running what it waits for.
            Semaphore* semaphore = mainThreadBundle ? nullptr : GetWaitSemaphore();
            if (semaphore && AddWaiter(bundle, value, semaphore)) {
                semaphore->WaitForSignal();
                continue;
            }
        }
        CpuPause();
    }
}

bool JobScheduler::RunBlockingMainThreadDependency(JobBundle* bundle)
{
    JobBundle* dependency = bundle->dependency.load(std::memory_order_relaxed);
    JobTicketValue dependencyValue = bundle->dependencyValue.load(std::memory_order_relaxed);
    for (int depth = 0; depth < kMaxDependencyWalk && dependency && dependency != m_NoDependency; ++depth) {
        const uint32_t tag = dependency->GetTag();
        if (tag != dependencyValue - 2 && tag != dependencyValue - 1)
            return false;
        if (dependency->mode.load(std::memory_order_relaxed) == kJobMainThread)
            return RunMainThreadJobs(dependency);
        JobBundle* next = dependency->dependency.load(std::memory_order_relaxed);
        dependencyValue = dependency->dependencyValue.load(std::memory_order_relaxed);
        dependency = next;
    }
    return false;
}

bool JobScheduler::AddWaiter(JobBundle* bundle, JobTicketValue value, Semaphore* semaphore)
{
    uint32_t tag = 0;
    JobNode* head = static_cast<JobNode*>(bundle->jobList.Load(tag));
    if (tag == value - 2)
        TryStartBundle(bundle, head, tag, 1, false);
    if (bundle->GetTag() != value - 1)
        return false;
    JobNode* waiter = AcquireJobNode();
    if (!waiter)
        return false;
    waiter->function.plain = &WakeWaiterJob;
    waiter->userData = semaphore;
    waiter->indexWord = 0;
    waiter->bundle = nullptr;
    if (bundle->jobList.AddIfTag(waiter, waiter, value - 1))
        return true;
    ReleaseJobNode(waiter);
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// The global scheduler

void CreateJobSystem(int workerCount)
{
    if (g_GlobalJobScheduler.load(std::memory_order_acquire))
        return;
    const unsigned int workers = workerCount < 0 ? GetDefaultJobWorkerCount() : static_cast<unsigned int>(workerCount);
    g_GlobalJobScheduler.store(new JobScheduler(workers, -1, 0, "Orbel Job System", "Worker Thread"),
                               std::memory_order_release);
}

void DestroyJobSystem()
{
    // Cleared first: work submitted while the scheduler shuts down runs at once instead of reaching it.
    JobScheduler* scheduler = g_GlobalJobScheduler.exchange(nullptr, std::memory_order_acq_rel);
    if (!scheduler)
        return;
    scheduler->Shutdown(JobScheduler::kQuitAtOnce);
    delete scheduler;
}

JobScheduler* GetGlobalJobScheduler()
{
    return g_GlobalJobScheduler.load(std::memory_order_acquire);
}

bool IsJobSystemCreated()
{
    return GetGlobalJobScheduler() != nullptr;
}

unsigned int GetJobWorkerCount()
{
    JobScheduler* scheduler = GetGlobalJobScheduler();
    return scheduler ? scheduler->GetWorkerCount() : 0;
}

namespace {
// The dependency a submission gets: the given ticket when it names a bundle, else the default one.
void ChooseDependency(const JobScheduler* scheduler, const JobTicket* dependency, int flags, JobBundle*& bundle,
                      JobTicketValue& value)
{
    if (dependency && !dependency->IsEmpty()) {
        bundle = dependency->bundle;
        value = dependency->value;
    } else if (flags & kJobNoDefaultDependency) {
        bundle = nullptr;
        value = 0;
    } else {
        bundle = scheduler->GetNoDependency();
        value = scheduler->GetNoDependencyValue();
    }
}
} // namespace

void SubmitJob(JobTicket& ticket, JobFunction job, void* userData, int flags)
{
    WaitForJobTicket(ticket);
    JobScheduler* scheduler = GetGlobalJobScheduler();
    if (!scheduler) {
        job(userData);
        return;
    }
    JobBundle* dependency;
    JobTicketValue value;
    ChooseDependency(scheduler, nullptr, flags, dependency, value);
    scheduler->ScheduleJob(ticket, job, userData, dependency, value, ModeFromFlags(flags));
}

void SubmitJobAfter(JobTicket& ticket, JobFunction job, void* userData, const JobTicket& dependency, int flags)
{
    const JobTicket after = dependency;
    WaitForJobTicket(ticket);
    JobScheduler* scheduler = GetGlobalJobScheduler();
    if (!scheduler) {
        job(userData);
        return;
    }
    JobBundle* dependencyBundle;
    JobTicketValue value;
    ChooseDependency(scheduler, &after, flags, dependencyBundle, value);
    scheduler->ScheduleJob(ticket, job, userData, dependencyBundle, value, ModeFromFlags(flags));
}

void SubmitJobList(JobTicket& ticket, const JobListEntry* jobs, unsigned int count, int flags)
{
    SubmitJobListAfter(ticket, jobs, count, JobTicket(), flags);
}

void SubmitJobListAfter(JobTicket& ticket, const JobListEntry* jobs, unsigned int count, const JobTicket& dependency,
                        int flags)
{
    if (count == 0)
        return;
    const JobTicket after = dependency;
    WaitForJobTicket(ticket);
    JobScheduler* scheduler = GetGlobalJobScheduler();
    if (!scheduler) {
        RunListInline(jobs, count);
        return;
    }
    JobBundle* dependencyBundle;
    JobTicketValue value;
    ChooseDependency(scheduler, &after, flags, dependencyBundle, value);
    scheduler->ScheduleJobList(ticket, jobs, count, dependencyBundle, value, ModeFromFlags(flags));
}

void SubmitJobRange(JobTicket& ticket, JobRangeFunction job, void* userData, unsigned int count, JobFunction completion,
                    int flags)
{
    SubmitJobRangeAfter(ticket, job, userData, count, JobTicket(), completion, flags);
}

void SubmitJobRangeAfter(JobTicket& ticket, JobRangeFunction job, void* userData, unsigned int count,
                         const JobTicket& dependency, JobFunction completion, int flags)
{
    const JobTicket after = dependency;
    WaitForJobTicket(ticket);
    JobScheduler* scheduler = GetGlobalJobScheduler();
    if (!scheduler) {
        if (count && IsCountAccepted(count))
            RunRangeInline(job, userData, count, completion);
        return;
    }
    JobBundle* dependencyBundle;
    JobTicketValue value;
    ChooseDependency(scheduler, &after, flags, dependencyBundle, value);
    scheduler->ScheduleJobRange(ticket, job, userData, count, completion, dependencyBundle, value,
                                ModeFromFlags(flags));
}

void WaitForJobTicket(JobTicket& ticket)
{
    if (ticket.IsEmpty())
        return;
    if (JobScheduler* scheduler = GetGlobalJobScheduler())
        scheduler->WaitForTicket(ticket.bundle, ticket.value);
    ticket.Clear();
}

bool IsJobTicketDone(const JobTicket& ticket)
{
    if (ticket.IsEmpty())
        return true;
    const uint32_t tag = ticket.bundle->GetTag();
    return tag != ticket.value - 2 && tag != ticket.value - 1;
}

bool RunOneMainThreadJob()
{
    JobScheduler* scheduler = GetGlobalJobScheduler();
    return scheduler && scheduler->RunOneMainThreadBundle();
}

bool RunOneReadyJob()
{
    JobScheduler* scheduler = GetGlobalJobScheduler();
    return scheduler && scheduler->RunOneReadyJob();
}
