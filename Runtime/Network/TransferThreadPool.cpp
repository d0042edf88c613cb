#include "Runtime/Network/TransferThreadPool.h"

#include <chrono>

TransferThreadPool::TransferThreadPool(const char* threadName, double idleSeconds)
    : m_ThreadName(threadName), m_IdleSeconds(idleSeconds)
{
}

TransferThreadPool::~TransferThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
    }
    m_Wake.notify_all();
    for (const std::unique_ptr<Worker>& worker : m_Workers)
        worker->thread.WaitForExit(false);
}

TransferThreadPool& TransferThreadPool::GetDownloads()
{
    static TransferThreadPool* pool = new TransferThreadPool("WWWCurl", kDownloadIdleSeconds);
    return *pool;
}

bool TransferThreadPool::Run(Work work, void* userData)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    JoinFinishedWorkers();
    m_Queue.push_back(Job{work, userData});
    if (m_IdleWorkers >= m_Queue.size()) {
        lock.unlock();
        m_Wake.notify_one();
        return true;
    }
    std::unique_ptr<Worker> worker(new Worker);
    worker->pool = this;
    worker->thread.SetName(m_ThreadName);
    worker->thread.Run(&WorkerEntry, worker.get(), 0);
    if (!worker->thread.IsRunning()) {
        m_Queue.pop_back();
        return false;
    }
    m_Workers.push_back(std::move(worker));
    return true;
}

size_t TransferThreadPool::GetThreadCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    size_t count = 0;
    for (const std::unique_ptr<Worker>& worker : m_Workers)
        count += worker->finished ? 0 : 1;
    return count;
}

size_t TransferThreadPool::GetIdleThreadCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_IdleWorkers;
}

void* TransferThreadPool::WorkerEntry(void* worker)
{
    Worker& self = *static_cast<Worker*>(worker);
    self.pool->WorkerLoop(self);
    return nullptr;
}

void TransferThreadPool::WorkerLoop(Worker& worker)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        if (!m_Queue.empty()) {
            const Job job = m_Queue.front();
            m_Queue.pop_front();
            lock.unlock();
            job.work(job.userData, worker.thread);
            lock.lock();
            // A priority that was lowered may not be raised again without privilege: such a thread leaves.
            if (worker.thread.GetPriority() != kNormalPriority)
                break;
            continue;
        }
        if (m_Quit)
            break;
        ++m_IdleWorkers;
        const bool woken = m_Wake.wait_for(lock, std::chrono::duration<double>(m_IdleSeconds),
                                           [this] { return m_Quit || !m_Queue.empty(); });
        --m_IdleWorkers;
        if (!woken)
            break;
    }
    // Joined by the next Run: nothing below touches the pool once the lock is given back.
    worker.finished = true;
}

void TransferThreadPool::JoinFinishedWorkers()
{
    for (size_t index = 0; index < m_Workers.size();) {
        if (!m_Workers[index]->finished) {
            ++index;
            continue;
        }
        m_Workers[index]->thread.WaitForExit(false);
        m_Workers.erase(m_Workers.begin() + static_cast<std::ptrdiff_t>(index));
    }
}
