#pragma once

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class StreamRingBuffer;

// Owns the real device behind a GfxDeviceClient and answers the client's waits. For now it has no thread of its
// own: it makes and registers the real device on the creating thread, and whoever reads the client's stream
// (a test's reader) plays the replaying side through the signals below.
class GfxDeviceWorker
{
public:
    explicit GfxDeviceWorker(StreamRingBuffer* mainStream);
    // Destroys the real device on the destroying thread.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Makes the real device and registers it (SetRealGfxDevice, which records this thread as its owner).
    // Null when the back-end cannot be made.
    GfxDevice* StartThread(GfxRendererKind kind, bool referenceRasterizer);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    StreamRingBuffer* GetMainStream() const { return m_MainStream; }

    // The client's side: each blocks on its semaphore, never spinning.
    void WaitForReply();
    void WaitForPresent();
    // Returns once the fence was passed (signed 32-bit difference, so the counter may wrap).
    void WaitForFence(uint32_t fence);
    // Every snapshot field except the start time and the recording flag.
    void GetLastStats(GfxDeviceStats& stats);

    // The replaying side.
    void SignalReply();
    void SignalPresentDone();
    // Counts one more passed fence and wakes a waiter.
    void SignalFencePassed();
    uint32_t GetPassedFenceCount() const { return m_PassedFences.load(std::memory_order_acquire); }
    void PublishStats(const GfxDeviceStats& stats);

private:
    GfxDevice* m_RealDevice = nullptr;
    StreamRingBuffer* m_MainStream;
    Semaphore m_ReplySignal;
    Semaphore m_PresentDoneSignal;
    Semaphore m_FenceSignal;
    std::atomic<uint32_t> m_PassedFences{0};
    Mutex m_StatsLock;
    GfxDeviceStats m_StatsSnapshot;
};
