#pragma once

#include "Runtime/Cloud/CloudEventDispatcher.h"
#include "Runtime/Cloud/CloudEventHandler.h"
#include "Runtime/Cloud/CloudJobScheduler.h"
#include "Runtime/Cloud/CloudRestClient.h"
#include "Runtime/Cloud/CloudServiceTypes.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

class CloudEvent;
class CloudFileRequest;

// How the dispatcher sends a service's stored blocks.
struct CloudServiceConfig
{
    uint32_t maxEventsPerBatch = 1;          // 0: no limit
    uint32_t archiveExpirySeconds = 2592000; // stored blocks older than this are dropped unsent; 0 keeps them
    uint32_t maxContinuousRequests = 20;     // requests in a row after which sending pauses; 0 never pauses
    int32_t continuousRequestPauseSeconds = 60;
    EngineString headerKey = "header";
    EngineString eventsKey = "events"; // empty: raw sending
    EngineString eventsUrl;
    std::vector<int32_t, stl_allocator<int32_t, kMemCloudService>> retryIntervalsSeconds;
};

// Told of the service's file downloads and restores.
class CloudServiceListener
{
public:
    virtual ~CloudServiceListener() = default;
    virtual void OnFileDownloaded(const EngineString& fileName, const EngineString& etag, bool modified,
                                  int64_t responseCode) = 0;
    virtual void OnFileRestored(const EngineString& fileName, const EngineString& text, bool success) = 0;
};

// The native side of one cloud service kind: its folders under the persistent data folder
// (<root>/Orbel/<project ID>/<type name>, with "ArchivedEvents" for the stored blocks), its job worker, its event
// handler, the dispatcher that sends the blocks, and its queue of file downloads. Counted: the manager holds one
// reference, each managed object one more; the last release uninitialises, leaves the manager and frees it. Main thread
// only.
class CloudServiceHandler
{
public:
    static constexpr size_t kTransferBufferSize = 2048;

    static CloudServiceHandler* Create();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void SetServiceType(CloudServiceType type);
    void SetListener(CloudServiceListener* listener) { m_Listener = listener; }
    // False when already initialised, or when the project ID cannot be a single folder name (empty, or with "/",
    // "\", ".." or a control character): it would reach outside the service's folder.
    bool Initialize(std::string_view projectId);
    bool Uninitialize();
    bool StartEventHandler(const EngineString& sessionHeader, uint32_t eventsPerBlock, int32_t flushIntervalSeconds)
    {
        return m_EventHandler.Start(sessionHeader, eventsPerBlock, flushIntervalSeconds);
    }
    bool PauseEventHandler(bool flush) { return m_EventHandler.Pause(flush); }
    bool StopEventHandler() { return m_EventHandler.Stop(); }
    bool QueueEvent(CloudEvent& event) { return m_EventHandler.QueueEvent(event); }
    // Copies the configuration and the request headers (unless the dispatcher is running or paused: its worker
    // reads them), then starts the dispatcher.
    bool StartEventDispatcher(const CloudServiceConfig& config, const CloudHeaderMap& headers);
    bool PauseEventDispatcher() { return m_Dispatcher.Pause(); }
    bool StopEventDispatcher() { return m_Dispatcher.Stop(); }
    void ResetNetworkRetryIndex() { m_Dispatcher.ResetNetworkRetryIndex(); }

    // File operations in the service folder; false when not initialised, or when the file name is not a plain
    // name (empty, "/", "\", ".." or a control character).
    bool DownloadFile(std::string_view fileName, std::string_view url, const CloudHeaderMap& headers);
    // headerTexts: name, value, name, value...; an odd last text is ignored. The callback's target is pinned
    // until the request ends.
    bool SaveFileFromServer(std::string_view fileName, std::string_view url,
                            const std::vector<EngineString>& headerTexts, MonoObject* callbackTarget,
                            std::string_view callbackMethod);
    bool SaveFile(std::string_view fileName, const void* bytes, size_t length);
    bool SaveFile(std::string_view fileName, std::string_view text)
    {
        return SaveFile(fileName, text.data(), text.size());
    }
    // True only for a file that is not empty and was read whole; files above 16 MiB are refused.
    bool RestoreFile(std::string_view fileName, EngineString& text);
    bool RestoreFileAsync(std::string_view fileName);
    size_t GetQueuedFileRequestCount() const { return m_FileRequests.size(); }
    // True when the manager should drop the handler from its active list.
    bool UpdateFrame();

    CloudServiceType GetServiceType() const { return m_ServiceType; }
    const char* GetServiceTypeName() const { return m_ServiceTypeName; }
    const EngineString& GetProjectId() const { return m_ProjectId; }
    const EngineString& GetServiceFolderPath() const { return m_ServiceFolderPath; }
    const EngineString& GetArchiveFolderPath() const { return m_ArchiveFolderPath; }
    bool IsInitialized() const { return m_Initialized; }
    CloudServiceConfig& GetConfig() { return m_Config; }
    CloudJobScheduler& GetJobScheduler() { return m_JobScheduler; }
    CloudEventHandler& GetEventHandler() { return m_EventHandler; }
    CloudEventDispatcher& GetDispatcher() { return m_Dispatcher; }
    CloudRestClient& GetRestClient() { return m_RestClient; }
    char* GetTransferBuffer() { return m_TransferBuffer; }

    // A single folder or file name: not empty, without "/", "\\", ".." or a control character.
    static bool IsPlainName(std::string_view name);

private:
    CloudServiceHandler() = default;
    ~CloudServiceHandler();
    template <typename T> friend void DeleteWithLabel(T* object, int label);
    template <typename T, typename... Args> friend T* NewWithLabel(int label, Args&&... args);

    void BuildFolders();
    bool QueueFileRequest(CloudFileRequest* request);
    void ProcessFileRequests();
    void ClearFileRequests();
    EngineString ServiceFilePath(std::string_view fileName) const;
    static void RestoreFileJob(void* data);

    CloudServiceType m_ServiceType = kCloudServiceUnknownType;
    EngineString m_ProjectId;
    const char* m_ServiceTypeName = "UnknownType";
    EngineString m_ServiceFolderPath;
    EngineString m_ArchiveFolderPath;
    CloudServiceConfig m_Config;
    CloudJobScheduler m_JobScheduler;
    CloudEventHandler m_EventHandler;
    // Before the dispatcher, which sends through it.
    CloudRestClient m_RestClient;
    CloudEventDispatcher m_Dispatcher{m_RestClient};
    char* m_TransferBuffer = nullptr;
    bool m_Initialized = false;
    std::atomic<int32_t> m_RefCount{1};
    std::vector<CloudFileRequest*, stl_allocator<CloudFileRequest*, kMemCloudService>> m_FileRequests;
    CloudServiceListener* m_Listener = nullptr;
};
