#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"

GfxDeviceWorker::GfxDeviceWorker(StreamRingBuffer* mainStream) : m_MainStream(mainStream)
{
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (!m_RealDevice)
        return;
    SetRealGfxDeviceThread();
    ReleaseRealGfxDevice();
    m_RealDevice = nullptr;
}

GfxDevice* GfxDeviceWorker::StartThread(GfxRendererKind kind, bool referenceRasterizer)
{
    // The Direct3D 12 device waits for a present before its first frame.
    if (kind == kGfxRendererD3D12)
        m_PresentDoneSignal.Signal();
    GfxDevice* device = CreateRealGfxDevice(kind, referenceRasterizer);
    if (!device)
        return nullptr;
    m_RealDevice = device;
    SetRealGfxDevice(device);
    return device;
}

void GfxDeviceWorker::WaitForReply()
{
    m_ReplySignal.WaitForSignal();
}

void GfxDeviceWorker::WaitForPresent()
{
    m_PresentDoneSignal.WaitForSignal();
}

void GfxDeviceWorker::WaitForFence(uint32_t fence)
{
    // A signal may belong to a fence already seen; the count is looked at again after every wake.
    while (static_cast<int32_t>(fence - GetPassedFenceCount()) > 0)
        m_FenceSignal.WaitForSignal();
}

void GfxDeviceWorker::GetLastStats(GfxDeviceStats& stats)
{
    MutexLock lock(m_StatsLock);
    const double frameStartTime = stats.frameStartTime;
    const bool recording = stats.recording;
    stats = m_StatsSnapshot;
    stats.frameStartTime = frameStartTime;
    stats.recording = recording;
}

void GfxDeviceWorker::SignalReply()
{
    m_ReplySignal.Signal();
}

void GfxDeviceWorker::SignalPresentDone()
{
    m_PresentDoneSignal.Signal();
}

void GfxDeviceWorker::SignalFencePassed()
{
    m_PassedFences.fetch_add(1, std::memory_order_acq_rel);
    m_FenceSignal.Signal();
}

void GfxDeviceWorker::PublishStats(const GfxDeviceStats& stats)
{
    MutexLock lock(m_StatsLock);
    m_StatsSnapshot = stats;
}
