#pragma once

#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Network/Transport/BufferPool.h"
#include "Runtime/Network/Transport/EventQueue.h"
#include "Runtime/Network/Transport/TransportConfig.h"

#include <atomic>
#include <vector>

// The transport's network thread ("ONET"): it takes hosts handed over by the main thread, reads their sockets,
// runs their timers and gives hosts back through the done queue. With cycle model 2 no thread runs and the
// owner calls Step itself.
namespace onet {

class HostEngine;

enum HostState : int32_t
{
    kHostCreated = 0,
    kHostAdding = 1,
    kHostRemoving = 2,
    kHostActive = 3,
};

constexpr int kDoneQueueRoom = 16;

class TransportReactor
{
public:
    TransportReactor(const GlobalConfig& config, BufferPool& receivePool);
    ~TransportReactor();
    TransportReactor(const TransportReactor&) = delete;
    TransportReactor& operator=(const TransportReactor&) = delete;

    // Starts the thread unless the model is 2.
    void Start();
    bool HasThread() const { return m_ThreadStarted; }
    int GetModel() const { return m_Model; }

    // Main thread.
    void Wake();
    void Idle();
    bool HandOff(HostEngine* host);
    HostEngine* TakeDone();
    void Stop();

    // One step: hand-over, then the cycle of the model.
    void Step();
    // Milliseconds, moving average over cycles.
    double GetAverageCycleMs() const { return m_AverageCycleMs.load(std::memory_order_relaxed); }

private:
    static void* ThreadRoutine(void* reactor);
    void Run();
    void TakeHandedOver();
    void ReadAll(int& budget);
    void UpdateAll(uint32_t now);
    void CycleSelect();
    void CycleFixedRate();
    void CyclePolled();

    GlobalConfig m_Config;
    BufferPool& m_ReceivePool;
    int m_Model;
    std::vector<HostEngine*> m_Active;
    EventQueue<HostEngine> m_HandOff;
    EventQueue<HostEngine> m_Done;
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_HasWork{false};
    Semaphore m_Semaphore;
    Thread m_Thread;
    bool m_ThreadStarted = false;
    int64_t m_SelectTimeoutMs = 10000;
    uint32_t m_LastUpdate;
    std::atomic<double> m_AverageCycleMs{0};
};

} // namespace onet
