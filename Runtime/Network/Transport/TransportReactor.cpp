#include "Runtime/Network/Transport/TransportReactor.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <algorithm>
#include <sys/select.h>

namespace onet {

namespace {
constexpr int kMaxSelectSockets = 64;
} // namespace

TransportReactor::TransportReactor(const GlobalConfig& config, BufferPool& receivePool)
    : m_Config(config), m_ReceivePool(receivePool), m_Model(config.ReactorModel > 2 ? 0 : config.ReactorModel),
      m_HandOff(kDoneQueueRoom), m_Done(kDoneQueueRoom), m_LastUpdate(TransportTime())
{
    m_Thread.SetName("ONET");
}

TransportReactor::~TransportReactor()
{
    Stop();
}

void TransportReactor::Start()
{
    if (m_Model == 2 || m_ThreadStarted)
        return;
    m_Thread.Run(&TransportReactor::ThreadRoutine, this);
    m_ThreadStarted = true;
}

void TransportReactor::Wake()
{
    m_HasWork.store(true, std::memory_order_seq_cst);
    m_Semaphore.Signal();
}

void TransportReactor::Idle()
{
    m_HasWork.store(false, std::memory_order_seq_cst);
}

bool TransportReactor::HandOff(HostEngine* host)
{
    return m_HandOff.Push(host);
}

HostEngine* TransportReactor::TakeDone()
{
    return m_Done.Pop();
}

void TransportReactor::Stop()
{
    if (!m_ThreadStarted)
        return;
    m_StopRequested.store(true, std::memory_order_seq_cst);
    m_HasWork.store(true, std::memory_order_seq_cst);
    m_Semaphore.Signal();
    m_Thread.WaitForExit(true);
    m_ThreadStarted = false;
}

void* TransportReactor::ThreadRoutine(void* reactor)
{
    static_cast<TransportReactor*>(reactor)->Run();
    return nullptr;
}

void TransportReactor::Run()
{
    while (!m_StopRequested.load(std::memory_order_acquire)) {
        if (m_HasWork.load(std::memory_order_acquire)) {
            Step();
            if (m_Active.empty() && !m_StopRequested.load(std::memory_order_acquire))
                m_Semaphore.WaitForSignal();
        } else {
            m_Semaphore.WaitForSignal();
        }
    }
}

void TransportReactor::TakeHandedOver()
{
    while (m_Done.Count() < kDoneQueueRoom) {
        HostEngine* host = m_HandOff.Pop();
        if (!host)
            break;
        const int32_t state = host->HostState().load(std::memory_order_seq_cst);
        if (state == kHostAdding) {
            m_Active.push_back(host);
        } else if (state == kHostRemoving) {
            m_Active.erase(std::remove(m_Active.begin(), m_Active.end(), host), m_Active.end());
            host->CloseSocket();
        } else {
            PrintToLog("Host is in the wrong state %d", state);
        }
        m_Done.Push(host);
    }
}

void TransportReactor::ReadAll(int& budget)
{
    for (HostEngine* host : m_Active) {
        if (budget <= 0)
            break;
        budget -= host->ReadSocket(m_ReceivePool, budget);
    }
}

void TransportReactor::UpdateAll(uint32_t now)
{
    for (HostEngine* host : m_Active)
        host->Update(now);
    m_LastUpdate = now;
}

void TransportReactor::CycleSelect()
{
    const int64_t timeout = std::min<int64_t>(m_SelectTimeoutMs, m_Config.ThreadAwakeTimeout);
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    int listed = 0;
    for (HostEngine* host : m_Active) {
        UdpSocket* socket = host->GetSocket();
        if (!socket || socket->GetHandle() < 0 || socket->GetHandle() >= FD_SETSIZE || listed >= kMaxSelectSockets)
            continue;
        FD_SET(socket->GetHandle(), &readable);
        highest = std::max(highest, socket->GetHandle());
        ++listed;
    }
    timeval wait{static_cast<time_t>(timeout / 1000), static_cast<suseconds_t>((timeout % 1000) * 1000)};
    const int ready = select(highest + 1, &readable, nullptr, nullptr, &wait);
    const uint32_t now = TransportTime();
    if (ready <= 0) {
        UpdateAll(now);
        m_SelectTimeoutMs = m_Config.ThreadAwakeTimeout;
        return;
    }
    int budget = m_Config.ReactorMaximumReceivedMessages;
    for (HostEngine* host : m_Active) {
        UdpSocket* socket = host->GetSocket();
        if (budget <= 0)
            break;
        if (socket && socket->GetHandle() >= 0 && socket->GetHandle() < FD_SETSIZE &&
            FD_ISSET(socket->GetHandle(), &readable))
            budget -= host->ReadSocket(m_ReceivePool, budget);
    }
    m_SelectTimeoutMs = timeout - static_cast<int64_t>(static_cast<int32_t>(now - m_LastUpdate));
    if (m_SelectTimeoutMs < 0) {
        UpdateAll(now);
        m_SelectTimeoutMs = m_Config.ThreadAwakeTimeout;
    }
}

void TransportReactor::CycleFixedRate()
{
    int budget = m_Config.ReactorMaximumReceivedMessages;
    ReadAll(budget);
    UpdateAll(TransportTime());
    const double rest = static_cast<double>(m_Config.ThreadAwakeTimeout) - GetAverageCycleMs();
    if (rest > 0)
        Thread::Sleep(rest / 1000.0);
}

void TransportReactor::CyclePolled()
{
    int budget = m_Config.ReactorMaximumReceivedMessages;
    ReadAll(budget);
    const uint32_t now = TransportTime();
    if (static_cast<int32_t>(now - m_LastUpdate) > static_cast<int32_t>(m_Config.ThreadAwakeTimeout))
        UpdateAll(now);
}

void TransportReactor::Step()
{
    const uint64_t start = GetPerformanceTicks();
    TakeHandedOver();
    if (m_Model == 0)
        CycleSelect();
    else if (m_Model == 1)
        CycleFixedRate();
    else
        CyclePolled();
    const double cycleMs =
        static_cast<double>(TicksToNanoseconds(static_cast<int64_t>(GetPerformanceTicks() - start))) / 1e6;
    m_AverageCycleMs.store(0.05 * cycleMs + 0.95 * GetAverageCycleMs(), std::memory_order_relaxed);
}

} // namespace onet
