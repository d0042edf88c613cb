#pragma once

#include "Runtime/Cloud/CloudEventBlock.h"
#include "Runtime/Cloud/CloudServiceTypes.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <atomic>
#include <cstdint>

class CloudEvent;
class CloudJobScheduler;

// Told of blocks as they start and close (the dispatcher): both calls come on the handler's job worker.
class CloudEventBlockListener
{
public:
    virtual ~CloudEventBlockListener() = default;
    // The first event of a block saved at once: the block has its name now.
    virtual void OnBlockStarted(CloudEventBlock& block) = 0;
    // A closed block; a listener that keeps it sets its held flag and resets it later itself.
    virtual void OnBlockReady(CloudEventBlock& block) = 0;
};

// Groups a session's queued events into blocks of four slots: a block closes when full, after an event that asks
// for it, or once it has been idle for the flush interval; a closed block is written to its folder and offered
// to the listener. Queue, pause, stop and the flush timer run on the main thread; adding and closing run as jobs
// on the owner's single worker.
class CloudEventHandler : public CloudServiceLifecycle
{
public:
    static constexpr uint32_t kBlockCount = 4;
    static constexpr uint32_t kNoBlock = kBlockCount;

    CloudEventHandler() = default;
    CloudEventHandler(const CloudEventHandler&) = delete;
    CloudEventHandler& operator=(const CloudEventHandler&) = delete;

    // False unless not initialized; every block is emptied and the handler is stopped.
    bool Initialize(const EngineString& archiveFolder, CloudJobScheduler* scheduler);
    // Back to not initialized (the owner's uninitialisation); blocks keep what they hold until the next Initialize.
    void Uninitialize() { m_State.store(kNotInitialized, std::memory_order_release); }
    void SetBlockListener(CloudEventBlockListener* listener) { m_Listener = listener; }

    // Blocks acquired from now on carry the header.
    bool Start(const EngineString& sessionHeader, uint32_t eventsPerBlock, int32_t flushIntervalSeconds);
    bool Pause(bool flush);
    bool Stop();
    // Takes a reference for its add job; false (nothing kept) unless running or paused.
    bool QueueEvent(CloudEvent& event);
    // Once per frame: closes the timed block once it has been idle for the flush interval.
    void UpdateFlushTimer();

    State GetState() const { return static_cast<State>(m_State.load(std::memory_order_acquire)); }
    uint32_t GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int32_t GetPendingAddJobs() const { return m_PendingAddJobs.load(std::memory_order_acquire); }
    CloudEventBlock& GetBlock(uint32_t index) { return m_Blocks[index]; }
    const EngineString& GetArchiveFolder() const { return m_ArchiveFolder; }

    // Job worker.
    void AddEvent(CloudEvent& event);
    void CloseBlock(CloudEventBlock& block);

private:
    static void AddEventJob(void* event);
    static void FlushCurrentBlockJob(void* handler);
    static void FlushTimedBlockJob(void* block);

    bool IsRunningOrPaused() const;
    CloudEventBlock* AcquireBlock();
    void ArmFlushTimer(CloudEventBlock& block);
    static uint64_t BlockIdentity(const CloudEventBlock& block);

    std::atomic<int32_t> m_State{kNotInitialized};
    uint32_t m_EventsPerBlock = 0;
    int32_t m_FlushIntervalSeconds = 0;
    EngineString m_SessionHeader;
    EngineString m_ArchiveFolder;
    CloudJobScheduler* m_Scheduler = nullptr;
    CloudEventBlockListener* m_Listener = nullptr;
    CloudEventBlock m_Blocks[kBlockCount];
    std::atomic<uint32_t> m_CurrentBlock{kNoBlock};
    std::atomic<int32_t> m_PendingAddJobs{0};
    std::atomic<int32_t> m_TimerDirty{0};
    // Slot index and creation time of the block the worker armed last; the main thread's timer follows it.
    std::atomic<uint64_t> m_TimedIdentity{0};
    uint64_t m_LastSeenIdentity = 0;
    double m_TimerStart = 0.0;
};
