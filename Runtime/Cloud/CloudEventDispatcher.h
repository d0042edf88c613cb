#pragma once

#include "Runtime/Cloud/CloudEventBlock.h"
#include "Runtime/Cloud/CloudEventHandler.h"
#include "Runtime/Cloud/CloudRestClient.h"

#include <atomic>
#include <cstdint>
#include <map>

struct CloudServiceConfig;
class CloudJobScheduler;

// Sends a service's event blocks to its events URL as JSON batches: blocks the event handler has just closed and,
// when idle, blocks stored by earlier runs. Each request carries counters in headers; a failed one is sent again
// after the configured wait, long runs pause, sent blocks are deleted, and a folder that will not go is marked
// "d" and reported once. Update, the request's end, Start, Pause, Stop and the retry reset run on the main thread;
// the block work runs on the handler's job worker. Requests are started from Update only, on the main thread.
class CloudEventDispatcher : public CloudEventBlockListener, public CloudServiceLifecycle
{
public:
    static constexpr int32_t kDefaultRetrySeconds = 60;

    explicit CloudEventDispatcher(CloudRestClient& client);
    ~CloudEventDispatcher() override { m_StoredBlock.Reset(); }
    CloudEventDispatcher(const CloudEventDispatcher&) = delete;
    CloudEventDispatcher& operator=(const CloudEventDispatcher&) = delete;

    bool Initialize(const EngineString& archiveFolder, char* buffer, size_t bufferSize, CloudJobScheduler* scheduler);
    void Uninitialize() { m_State.store(kNotInitialized, std::memory_order_release); }
    // False when not initialised, or when the events URL is not http or https or a request header could change
    // the request's shape (CR, LF, NUL, or ":" in a name): then nothing is sent and stored blocks stay.
    bool Start(const CloudServiceConfig& config);
    bool Pause();
    bool Stop();
    void ResetNetworkRetryIndex();
    void Update();

    void OnBlockStarted(CloudEventBlock& block) override;
    void OnBlockReady(CloudEventBlock& block) override;

    State GetState() const { return static_cast<State>(m_State.load(std::memory_order_acquire)); }
    bool IsIdle() const { return m_Idle.load(std::memory_order_acquire); }
    int32_t GetWaitSeconds() const { return m_WaitSeconds.load(std::memory_order_acquire); }
    uint32_t GetRetryIndex() const { return m_RetryIndex; }
    size_t GetFailedDeletionCount() const;

    // The batch body of the block's first count events (JSON, or the first event alone when eventsKey is empty).
    static EngineString BuildBatchBody(const CloudEventBlock& block, uint32_t count, const CloudServiceConfig& config);
    // The "delete_failed" error body; the path and folder name are escaped as JSON strings.
    static EngineString BuildDeleteFailedBody(const CloudEventBlock& block, const EngineString& archiveFolder,
                                              const bool results[2], const bool locked[2],
                                              const CloudServiceConfig& config);

private:
    class ResponseListener : public CloudRestListener
    {
    public:
        size_t OnData(const uint8_t*, size_t length) override { return length; }
    };

    static void SendLoopJob(void* self);
    static void AfterSendJob(void* self);
    static void OnRequestFinishedThunk(void* self);

    bool IsRunningOrPaused() const;
    void OnRequestFinished();
    uint32_t SendBatch(CloudEventBlock& block);
    void SetBatchHeaders();
    void RequestSend();
    void SendAttempt();
    void AfterSend();
    bool SendLiveBlock(CloudEventBlock& block);
    void SendLoop();
    void TakeBlock(CloudEventBlock& block);
    void DropCurrentBlock(bool deleteFolder);
    CloudEventBlock* FindNextArchivedBlock();
    bool DeleteFolder(const EngineString& name, bool results[2], bool locked[2]);
    bool DeleteFolder(const EngineString& name);
    void ReportDeleteFailed(CloudEventBlock& block, const bool results[2], const bool locked[2]);

    std::atomic<int32_t> m_State{kNotInitialized};
    const CloudServiceConfig* m_Config = nullptr;
    EngineString m_ArchiveFolder;
    CloudJobScheduler* m_Scheduler = nullptr;
    EngineString m_LiveBlockName;
    std::atomic<bool> m_Idle{true};
    char* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    uint32_t m_BatchEventCount = 0;
    uint32_t m_AttemptCount = 0;
    uint32_t m_RetryIndex = 0;
    // When the wait began: the last failure, or the start of a pause after a long run.
    std::atomic<double> m_WaitStart{0.0};
    std::atomic<int32_t> m_WaitSeconds{0};
    // A batch the worker prepared, to be started by the next Update.
    std::atomic<bool> m_SendRequested{false};
    uint32_t m_ContinuousRequests = 0;
    uint32_t m_ExpiredBlocks = 0;
    CloudRestClient& m_Client;
    ResponseListener m_Listener;
    EngineString m_Body;
    CloudEventBlock* m_CurrentBlock = nullptr;
    CloudEventBlock m_StoredBlock;
    std::map<EngineString, uint32_t> m_FailedDeletions;
    mutable std::atomic<size_t> m_FailedDeletionCount{0};
};
