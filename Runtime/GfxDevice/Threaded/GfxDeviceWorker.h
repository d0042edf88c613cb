#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/StreamRingBuffer.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

class GfxDevice;
class GfxDisplayList;

// Owns the real device behind a GfxDeviceClient. Threaded, it runs "OrbelGfxDeviceWorker", which reads the
// client's stream and replays each command on the real device, answers the client's waits through its signals
// and replays display lists; unthreaded, it only makes the real device and replays display lists on the calling
// thread.
class GfxDeviceWorker
{
public:
    static constexpr int kDisplayListSlots = 4;

    GfxDeviceWorker(StreamRingBuffer* mainStream, int displayListSlots = kDisplayListSlots);
    // Joins the thread, then destroys the real device on the destroying thread.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Reports an id without a row. The stream cannot be followed past it.
    virtual void OnUnhandledCommand(uint32_t previousId, uint32_t id, StreamRingBuffer& stream);
    // -1: any processor.
    virtual int GetThreadAffinity() const { return -1; }
    virtual ThreadPriority GetThreadPriority() const { return kNormalPriority; }
    // The thread's loop: one command after another until QuitWorker, or until the stream cannot be followed.
    virtual void Run();

    // Makes the real device and registers it (SetRealGfxDevice, which records this thread as its owner); with
    // startThread it hands the device to a new worker thread. Null when the back-end cannot be made.
    GfxDevice* StartThread(GfxRendererKind kind, bool startThread, bool referenceRasterizer);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    StreamRingBuffer* GetMainStream() const { return m_MainStream; }
    bool HasThread() const { return m_Thread != nullptr; }

    // Reads one command from the current stream and performs it; false when its id has no row (reported).
    bool RunCommand();
    // An unthreaded client's replay: the list's commands on this thread, until its EndDisplayList.
    void ExecuteDisplayList(GfxDisplayList& list);
    int GetDisplayListDepth() const { return m_Depth; }
    // The id of the command performed last, by any worker.
    static uint32_t GetLastCommand();

    // The client's side: each blocks on its semaphore, never spinning, and returns at once once the worker
    // stopped at a command it could not follow.
    void WaitForReply();
    void WaitForPresent();
    // Returns once the fence was passed (signed 32-bit difference, so the counter may wrap).
    void WaitForFence(uint32_t fence);
    // Every snapshot field except the start time and the recording flag.
    void GetLastStats(GfxDeviceStats& stats);
    // Set once the worker met a command it could not follow: it reads no more.
    bool IsStopped() const { return m_Stopped.load(std::memory_order_acquire); }

    // The replaying side.
    void SignalReply();
    void SignalPresentDone();
    // Counts one more passed fence and wakes a waiter.
    void SignalFencePassed();
    uint32_t GetPassedFenceCount() const { return m_PassedFences.load(std::memory_order_acquire); }
    void PublishStats(const GfxDeviceStats& stats);

private:
    static void* ThreadEntry(void* worker);
    GfxCommandReader& CurrentReader() { return *m_Readers[size_t(m_Depth)]; }
    // Stops reading and lets every waiter of the client go.
    void Stop();
    // The commands whose payload the worker reads itself (the decoder knows them as not issued).
    bool RunOwnCommand(uint32_t id, GfxCommandReader& reader);
    void Replay(const GfxDecodedCommand& command, StreamRingBuffer& stream);
    void ReplayDraw(const GfxDecodedCommand& command);
    void ReplayResource(const GfxDecodedCommand& command);
    void ReplayCompute(const GfxDecodedCommand& command);
    void ReplayShaders(const GfxDecodedCommand& command);
    void ReplayEndBufferWrite(const GfxDecodedCommand& command);
    void ReplayDynamicChunkSubmit(GfxCommandReader& reader);
    void ReplayDynamicChunkDraw(GfxCommandReader& reader);
    void CallDisplayList(GfxCommandReader& reader);
    void PushDisplayList(GfxDisplayList& list);
    void EndDisplayList();
    RenderSurface* RealSurface(const RenderSurface* surface) const;
    static uint64_t ChunkKey(const DynamicGeometryChunkHandle& handle);

    GfxDevice* m_RealDevice = nullptr;
    StreamRingBuffer* m_MainStream;
    std::unique_ptr<Thread> m_Thread;
    // Level 0 reads the main stream, level n the display list replayed at depth n.
    std::unique_ptr<StreamRingBuffer[]> m_ListStreams;
    std::unique_ptr<std::unique_ptr<GfxCommandReader>[]> m_Readers;
    std::unique_ptr<GfxDisplayList*[]> m_ListStack;
    int m_Slots;
    int m_Depth = 0;
    bool m_Quit = false;
    std::atomic<bool> m_Stopped{false};
    dynamic_array<uint8_t> m_ProgramSource{kMemDynamicArray};
    GpuProgramParameters m_Parameters{kMemGfxThread};
    double m_ReaderStallAtFrameStart = 0.0;
    // The real buffer's chunk for each client chunk submitted since the last frame reset.
    std::unordered_map<uint64_t, DynamicGeometryChunkHandle> m_Chunks;
    Semaphore m_ReplySignal;
    Semaphore m_PresentDoneSignal;
    Semaphore m_FenceSignal;
    std::atomic<uint32_t> m_PassedFences{0};
    Mutex m_StatsLock;
    GfxDeviceStats m_StatsSnapshot;
};
