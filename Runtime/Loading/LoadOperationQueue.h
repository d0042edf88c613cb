#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/EventCount.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/AsyncOperation.h"

#include <atomic>
#include <cstdint>
#include <memory>

// An operation of the load queue: a first phase on the loading thread, then main-thread integration spread
// over frames. State 0 queued or being performed, 1 performed, 2 done.
class QueuedLoadOperation : public AsyncOperation
{
public:
    enum State : int32_t
    {
        kQueuedOrPerforming = 0,
        kPerformed = 1,
        kDone = 2,
    };

    bool IsDone() const override { return GetState() == kDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    int32_t GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // The first phase, on the loading thread.
    virtual void RunOnLoadingThread() = 0;
    // Main thread, every frame while at the head; true when nothing is left to integrate.
    virtual bool IntegrateStep(int32_t /*budgetMilliseconds*/) { return true; }
    virtual void FinishOnMainThread() {}
    virtual bool NeedsImmediateCompletion() { return false; }
    // False makes the loading thread wait until this operation has finished on the main thread.
    virtual bool ThreadMayProceed() { return true; }

    // For an operation that finds nothing to do and is never queued.
    void CompleteWithoutQueue();

    int32_t GetState() const { return m_State.load(std::memory_order_seq_cst); }
    void SetState(int32_t state) { m_State.store(state, std::memory_order_seq_cst); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_State{kQueuedOrPerforming};
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};

// Owns the loading thread "OrbelPreload", the operations waiting for it and, in start order, those waiting for
// their main-thread phase. Holds one reference on each operation from Add until it is finished or dropped.
class LoadOperationQueue
{
public:
    enum UpdateFlags
    {
        kStopping = 1,
        kForceActivation = 2,
    };

    LoadOperationQueue();
    ~LoadOperationQueue();
    LoadOperationQueue(const LoadOperationQueue&) = delete;
    LoadOperationQueue& operator=(const LoadOperationQueue&) = delete;

    void Add(QueuedLoadOperation& operation);
    // Add for a caller that gives its own reference to the queue: a background job whose last step is to
    // queue the operation must not release it afterwards, as by then the operation may be finished and its
    // other holders gone, and the job would destroy it on its thread.
    void AddTakingReference(QueuedLoadOperation& operation);
    bool IsBusy();

    // The loading thread's priority, which also sets the per-frame integration budget.
    ThreadPriority GetThreadPriority() const { return m_Thread.GetPriority(); }
    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    static int32_t GetFrameBudgetMilliseconds(ThreadPriority priority);

    // Integrates at most the head operation; true when it finished.
    bool UpdateStep(int flags, int32_t budgetMilliseconds);
    // Once per frame.
    void Update();
    // Runs everything to completion on the calling (main) thread.
    void CompleteAll();
    // Blocks while the head operation is still with the loading thread (queued for it or in its first phase);
    // returns at once when the main thread has work, or nothing is queued.
    void WaitForLoadingThread();
    // Finishes and activates what was started, drops what is pending; the queue works again afterwards.
    void Stop();

private:
    static void* LoadingThreadEntry(void* queue);
    void RunLoadingThread();
    QueuedLoadOperation* TakeNextPending();
    // Under the lock: the main thread can do nothing for the head until the loading thread moves on.
    bool IsHeadWithLoadingThread() const;
    // Blocks for as long as stillWaiting (asked under the lock) holds, re-asking after each signal of the loading
    // thread.
    template <typename Condition> void WaitForLoadingThreadWhile(Condition stillWaiting);

    Thread m_Thread;
    std::unique_ptr<Semaphore> m_WorkSemaphore;
    // Released once per finished operation that kept the loading thread waiting.
    Semaphore m_IntegratedEvent;
    // Signalled by the loading thread after each operation's first phase and when it ends, so that the main
    // thread blocks instead of polling while it waits for either.
    EventCount m_LoadingThreadMoved;
    Mutex m_Lock;
    dynamic_array<QueuedLoadOperation*> m_Pending;
    dynamic_array<QueuedLoadOperation*> m_Performing;
    // From the start of the loading thread until its routine returns; under the lock.
    bool m_LoadingThreadActive = false;
};

// The one queue, made on first use.
LoadOperationQueue& GetLoadOperationQueue();
// Stops the queue when one exists (quit sequence).
void StopLoadOperationQueue();
// Stops and destroys the queue (final clean-up).
void DestroyLoadOperationQueue();
