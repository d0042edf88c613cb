#include "Runtime/Loading/LoadOperationQueue.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/Loading/LoadingServices.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <utility>

namespace {
constexpr size_t kLoadingThreadStackSize = 128 * 1024;
constexpr size_t kLoadingThreadTempAllocatorSize = 256 * 1024;

// Background jobs reach the queue as well as the main thread, so the first
// use may come from either.
std::atomic<LoadOperationQueue*> g_LoadOperationQueue{nullptr};
std::mutex g_LoadOperationQueueCreation;
} // namespace

void QueuedLoadOperation::CompleteWithoutQueue()
{
    SetProgress(1.0f);
    SetState(kPerformed);
    SetState(kDone);
}

LoadOperationQueue::LoadOperationQueue() : m_WorkSemaphore(std::make_unique<Semaphore>())
{
    m_Thread.SetName("OrbelPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

LoadOperationQueue::~LoadOperationQueue()
{
    Stop();
}

void LoadOperationQueue::Add(QueuedLoadOperation& operation)
{
    operation.Retain();
    AddTakingReference(operation);
}

void LoadOperationQueue::AddTakingReference(QueuedLoadOperation& operation)
{
    {
        MutexLock lock(m_Lock);
        m_Pending.push_back(&operation);
    }
    m_WorkSemaphore->Signal();
}

bool LoadOperationQueue::IsBusy()
{
    MutexLock lock(m_Lock);
    return !m_Pending.empty() || !m_Performing.empty();
}

int32_t LoadOperationQueue::GetFrameBudgetMilliseconds(ThreadPriority priority)
{
    switch (priority) {
    case kLowestPriority:
        return 2;
    case kBelowNormalPriority:
        return 4;
    case kNormalPriority:
        return 10;
    case kHighestPriority:
        return 50;
    default:
        return 4;
    }
}

void* LoadOperationQueue::LoadingThreadEntry(void* queue)
{
    static_cast<LoadOperationQueue*>(queue)->RunLoadingThread();
    return nullptr;
}

QueuedLoadOperation* LoadOperationQueue::TakeNextPending()
{
    MutexLock lock(m_Lock);
    if (m_Pending.empty())
        return nullptr;
    // Highest priority first; the earliest added wins ties.
    size_t chosen = 0;
    for (size_t index = 1; index < m_Pending.size(); ++index)
        if (m_Pending[index]->GetPriority() > m_Pending[chosen]->GetPriority())
            chosen = index;
    QueuedLoadOperation* operation = m_Pending[chosen];
    m_Pending.erase(m_Pending.begin() + chosen);
    m_Performing.push_back(operation);
    return operation;
}

void LoadOperationQueue::RunLoadingThread()
{
    MemorySystem* memory = GetMemorySystem();
    memory->SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
    // The scripting code's attach may run managed code on this thread from now on.
    const LoadingThreadScripting* scripting = GetLoadingThreadScripting();
    if (scripting && scripting->attach)
        scripting->attach();
    Semaphore& work = *m_WorkSemaphore;
    for (;;) {
        work.WaitForSignal();
        EngineEventCallbacks::Get().beforeLoadingThreadOperation.Invoke();
        if (m_Thread.IsQuitSignaled())
            break;
        if (QueuedLoadOperation* operation = TakeNextPending()) {
            operation->RunOnLoadingThread();
            bool mayProceed = operation->ThreadMayProceed();
            // The operation may be finished and released by the main thread as soon as it reads state 1.
            operation->SetState(QueuedLoadOperation::kPerformed);
            m_LoadingThreadMoved.Signal();
            if (!mayProceed)
                m_IntegratedEvent.WaitForSignal();
        }
        memory->ThreadTempFrameMaintenance();
    }
    if (scripting && scripting->detach)
        scripting->detach();
    {
        MutexLock lock(m_Lock);
        m_LoadingThreadActive = false;
    }
    m_LoadingThreadMoved.Signal();
}

bool LoadOperationQueue::IsHeadWithLoadingThread() const
{
    if (!m_Performing.empty())
        return m_Performing.front()->GetState() == QueuedLoadOperation::kQueuedOrPerforming;
    return !m_Pending.empty() && m_LoadingThreadActive;
}

template <typename Condition> void LoadOperationQueue::WaitForLoadingThreadWhile(Condition stillWaiting)
{
    for (;;) {
        // Read before the check: a signal given after it ends the wait at once.
        const uint64_t seen = m_LoadingThreadMoved.Get();
        {
            MutexLock lock(m_Lock);
            if (!stillWaiting())
                return;
        }
        m_LoadingThreadMoved.WaitPast(seen);
    }
}

void LoadOperationQueue::WaitForLoadingThread()
{
    WaitForLoadingThreadWhile([this] { return IsHeadWithLoadingThread(); });
}

bool LoadOperationQueue::UpdateStep(int flags, int32_t budgetMilliseconds)
{
    QueuedLoadOperation* operation = nullptr;
    {
        MutexLock lock(m_Lock);
        if (!m_Thread.IsRunning() && !m_Pending.empty() && (flags & kStopping) == 0) {
            // The semaphore is replaced only by Stop, after the thread was joined.
            m_Thread.Run(&LoadingThreadEntry, this, kLoadingThreadStackSize);
            // The routine cannot have returned yet: it ends only when Stop signals quit.
            m_LoadingThreadActive = m_Thread.IsRunning();
        }
        if (!m_Performing.empty())
            operation = m_Performing.front();
    }
    GetAsyncUploadManager().Update();
    if (SubstanceSystem* substances = GetSubstanceSystem(); substances && substances->IsBusy())
        substances->Process((flags & kStopping) != 0);
    if (!operation)
        return false;

    bool wasPerformed = operation->GetState() == QueuedLoadOperation::kPerformed;
    if (!operation->IntegrateStep(budgetMilliseconds))
        return false;
    bool allowed = operation->GetAllowSceneActivation() || (flags & (kStopping | kForceActivation)) != 0;
    if (!wasPerformed || !allowed)
        return false;

    {
        MutexLock lock(m_Lock);
        m_Performing.erase(m_Performing.begin());
    }
    operation->FinishOnMainThread();
    if (!operation->ThreadMayProceed())
        m_IntegratedEvent.Signal();
    operation->SetState(QueuedLoadOperation::kDone);
    operation->InvokeCompletionCallback();
    operation->Release();
    return true;
}

void LoadOperationQueue::Update()
{
    bool completeNow = false;
    {
        MutexLock lock(m_Lock);
        for (QueuedLoadOperation* operation : m_Pending)
            completeNow = completeNow || operation->NeedsImmediateCompletion();
        for (QueuedLoadOperation* operation : m_Performing)
            completeNow = completeNow || operation->NeedsImmediateCompletion();
    }
    // Outside the lock: the loading thread needs it to take the operations that are to complete.
    if (completeNow) {
        CompleteAll();
        return;
    }

    const int32_t budget = GetFrameBudgetMilliseconds(GetThreadPriority());
    const uint64_t start = GetPerformanceTicks();
    int32_t left = budget;
    while (UpdateStep(0, left)) {
        int64_t elapsedMilliseconds = TicksToNanoseconds(static_cast<int64_t>(GetPerformanceTicks() - start)) / 1000000;
        left = static_cast<int32_t>(budget - elapsedMilliseconds);
        if (left <= 0)
            break;
    }
}

void LoadOperationQueue::CompleteAll()
{
    ThreadPriority previous = GetThreadPriority();
    SetThreadPriority(kHighestPriority);
    while (IsBusy()) {
        if (!UpdateStep(kForceActivation, INT32_MAX))
            WaitForLoadingThread();
    }
    SetThreadPriority(previous);
}

void LoadOperationQueue::Stop()
{
    m_Thread.SignalQuit();
    m_WorkSemaphore->Signal();
    for (;;) {
        bool active;
        bool performing;
        {
            MutexLock lock(m_Lock);
            active = m_LoadingThreadActive;
            performing = !m_Performing.empty();
        }
        if (!active && !performing)
            break;
        if (UpdateStep(kStopping, INT32_MAX))
            continue;
        // With nothing left to finish, the thread only has to see the quit signal and end.
        WaitForLoadingThreadWhile(
            [this] { return m_Performing.empty() ? m_LoadingThreadActive : IsHeadWithLoadingThread(); });
    }
    m_Thread.Join();
    m_WorkSemaphore = std::make_unique<Semaphore>();

    dynamic_array<QueuedLoadOperation*> dropped;
    {
        MutexLock lock(m_Lock);
        dropped = std::move(m_Pending);
        m_Pending.clear_dealloc();
    }
    // Outside the lock: a release callback may reach back into the queue.
    for (QueuedLoadOperation* operation : dropped) {
        operation->CancelCompletionCallback();
        operation->Release();
    }
}

LoadOperationQueue& GetLoadOperationQueue()
{
    if (LoadOperationQueue* queue = g_LoadOperationQueue.load(std::memory_order_acquire))
        return *queue;
    std::lock_guard<std::mutex> lock(g_LoadOperationQueueCreation);
    LoadOperationQueue* queue = g_LoadOperationQueue.load(std::memory_order_relaxed);
    if (!queue) {
        queue = new LoadOperationQueue();
        g_LoadOperationQueue.store(queue, std::memory_order_release);
    }
    return *queue;
}

void StopLoadOperationQueue()
{
    if (LoadOperationQueue* queue = g_LoadOperationQueue.load(std::memory_order_acquire))
        queue->Stop();
}

void DestroyLoadOperationQueue()
{
    std::lock_guard<std::mutex> lock(g_LoadOperationQueueCreation);
    delete g_LoadOperationQueue.exchange(nullptr, std::memory_order_acq_rel);
}
