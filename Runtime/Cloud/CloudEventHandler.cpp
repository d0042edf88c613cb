#include "Runtime/Cloud/CloudEventHandler.h"

#include "Runtime/Cloud/CloudEvent.h"
#include "Runtime/Cloud/CloudJobScheduler.h"
#include "Runtime/Cloud/CloudServiceTypes.h"

bool CloudEventHandler::Initialize(const EngineString& archiveFolder, CloudJobScheduler* scheduler)
{
    if (GetState() != kNotInitialized)
        return false;
    m_ArchiveFolder = archiveFolder;
    m_Scheduler = scheduler;
    for (uint32_t index = 0; index < kBlockCount; ++index) {
        CloudEventBlock& block = m_Blocks[index];
        block.Reset();
        block.slotIndex = static_cast<uint16_t>(index);
        block.owner = this;
        block.folder = archiveFolder;
    }
    m_CurrentBlock.store(kNoBlock, std::memory_order_release);
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

bool CloudEventHandler::Start(const EngineString& sessionHeader, uint32_t eventsPerBlock, int32_t flushIntervalSeconds)
{
    const State state = GetState();
    if (state == kNotInitialized)
        return false;
    if (state == kRunning)
        return true;
    m_SessionHeader = sessionHeader;
    m_EventsPerBlock = eventsPerBlock;
    m_FlushIntervalSeconds = flushIntervalSeconds;
    m_TimedIdentity.store(0, std::memory_order_relaxed);
    m_LastSeenIdentity = 0;
    m_TimerStart = 0.0;
    m_TimerDirty.store(0, std::memory_order_release);
    m_State.store(kRunning, std::memory_order_release);
    return true;
}

bool CloudEventHandler::Pause(bool flush)
{
    if (GetState() != kRunning)
        return false;
    m_State.store(kPaused, std::memory_order_release);
    if (flush)
        m_Scheduler->Schedule(&FlushCurrentBlockJob, this);
    return true;
}

bool CloudEventHandler::Stop()
{
    if (!IsRunningOrPaused())
        return false;
    m_State.store(kStopped, std::memory_order_release);
    m_TimerDirty.store(0, std::memory_order_release);
    // With no add job pending the worker leaves the blocks alone: the current one is closed here.
    const uint32_t current = GetCurrentBlockIndex();
    if (GetPendingAddJobs() == 0 && current != kNoBlock)
        CloseBlock(m_Blocks[current]);
    return true;
}

bool CloudEventHandler::QueueEvent(CloudEvent& event)
{
    if (!IsRunningOrPaused())
        return false;
    m_PendingAddJobs.fetch_add(1, std::memory_order_acq_rel);
    event.SetOwner(this);
    event.Retain();
    if (!m_Scheduler->Schedule(&AddEventJob, &event)) {
        event.Release();
        m_PendingAddJobs.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    return true;
}

void CloudEventHandler::AddEventJob(void* data)
{
    CloudEvent* event = static_cast<CloudEvent*>(data);
    CloudEventHandler* handler = event->GetOwner();
    handler->AddEvent(*event);
    event->Release();
    handler->m_PendingAddJobs.fetch_sub(1, std::memory_order_acq_rel);
}

bool CloudEventHandler::IsRunningOrPaused() const
{
    const State state = GetState();
    return state == kRunning || state == kPaused;
}

CloudEventBlock* CloudEventHandler::AcquireBlock()
{
    const uint32_t current = GetCurrentBlockIndex();
    if (current != kNoBlock)
        return &m_Blocks[current];
    for (uint32_t index = 0; index < kBlockCount; ++index) {
        CloudEventBlock& block = m_Blocks[index];
        if (block.inUse)
            continue;
        block.inUse = true;
        block.sessionHeader = m_SessionHeader;
        m_CurrentBlock.store(index, std::memory_order_release);
        return &block;
    }
    return nullptr;
}

void CloudEventHandler::AddEvent(CloudEvent& event)
{
    // Every slot held (by the dispatcher, or unsaved): the event is dropped.
    CloudEventBlock* block = AcquireBlock();
    if (!block)
        return;
    event.Retain();
    block->events.push_back(&event);
    if (block->blockId == 0)
        block->AssignId();
    block->dirty = true;

    bool close = false;
    if (IsRunningOrPaused()) {
        if (event.GetFlags() & CloudEvent::kCloudEventSendNow) {
            close = true;
        } else if (event.GetFlags() & CloudEvent::kCloudEventSaveNow) {
            block->Save();
            if (block->events.size() == 1 && m_Listener)
                m_Listener->OnBlockStarted(*block);
        }
        if (!close && !block->timerArmed.load(std::memory_order_acquire))
            ArmFlushTimer(*block);
    } else {
        // Stopped (or uninitialised) meanwhile: the last add job closes what the others filled.
        close = GetPendingAddJobs() == 1;
    }
    if (block->events.size() >= m_EventsPerBlock || close) {
        m_TimerDirty.store(0, std::memory_order_release);
        CloseBlock(*block);
    }
}

void CloudEventHandler::CloseBlock(CloudEventBlock& block)
{
    uint32_t expected = block.slotIndex;
    m_CurrentBlock.compare_exchange_strong(expected, kNoBlock, std::memory_order_acq_rel);
    const bool wasDirty = block.dirty;
    block.timerArmed.store(false, std::memory_order_release);
    block.flushRequested.store(false, std::memory_order_release);
    if (wasDirty)
        block.Save();
    if (IsRunningOrPaused() && m_Listener)
        m_Listener->OnBlockReady(block);
    if (!block.held)
        block.Reset();
}

uint64_t CloudEventHandler::BlockIdentity(const CloudEventBlock& block)
{
    // The slot in the high word keeps the identity non-zero for every slot but 0 at time 0, which no block has.
    return (static_cast<uint64_t>(block.slotIndex) << 32) | block.creationTime;
}

void CloudEventHandler::ArmFlushTimer(CloudEventBlock& block)
{
    m_TimedIdentity.store(BlockIdentity(block), std::memory_order_release);
    block.timerArmed.store(true, std::memory_order_release);
    block.flushRequested.store(false, std::memory_order_release);
    m_TimerDirty.store(1, std::memory_order_release);
}

void CloudEventHandler::UpdateFlushTimer()
{
    if (GetState() != kRunning || m_TimerDirty.load(std::memory_order_acquire) == 0)
        return;
    const double now = GetCloudTimeSinceStartup();
    const uint64_t identity = m_TimedIdentity.load(std::memory_order_acquire);
    if (identity != m_LastSeenIdentity) {
        m_LastSeenIdentity = identity;
        m_TimerStart = now;
    }
    if (static_cast<int64_t>(now - m_TimerStart) < m_FlushIntervalSeconds)
        return;
    m_TimerDirty.store(0, std::memory_order_release);
    CloudEventBlock& block = m_Blocks[(identity >> 32) % kBlockCount];
    block.flushRequested.store(true, std::memory_order_release);
    m_Scheduler->Schedule(&FlushTimedBlockJob, &block);
}

void CloudEventHandler::FlushTimedBlockJob(void* data)
{
    CloudEventBlock& block = *static_cast<CloudEventBlock*>(data);
    CloudEventHandler& handler = *block.owner;
    if (block.timerArmed.load(std::memory_order_acquire) && block.flushRequested.load(std::memory_order_acquire) &&
        handler.IsRunningOrPaused())
        handler.CloseBlock(block);
}

void CloudEventHandler::FlushCurrentBlockJob(void* data)
{
    CloudEventHandler& handler = *static_cast<CloudEventHandler*>(data);
    const uint32_t current = handler.GetCurrentBlockIndex();
    if (current == kNoBlock)
        return;
    handler.m_TimerDirty.store(0, std::memory_order_release);
    handler.CloseBlock(handler.m_Blocks[current]);
}
