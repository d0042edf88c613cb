#pragma once

#include "Runtime/Cloud/CloudEventHandler.h"
#include "Runtime/Cloud/CloudJobScheduler.h"
#include "Runtime/Cloud/CloudServiceTypes.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

class CloudEvent;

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
// (<root>/Orbel/<project ID>/<type name>, with "ArchivedEvents" for the stored blocks), its job worker and its
// event handler. Counted: the manager holds one reference, each managed object one more; the last release
// uninitialises, leaves the manager and frees it. Main thread only.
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
    char* GetTransferBuffer() { return m_TransferBuffer; }

    static bool IsUsableProjectId(std::string_view projectId);

private:
    CloudServiceHandler() = default;
    ~CloudServiceHandler();
    template <typename T> friend void DeleteWithLabel(T* object, int label);
    template <typename T, typename... Args> friend T* NewWithLabel(int label, Args&&... args);

    void BuildFolders();

    CloudServiceType m_ServiceType = kCloudServiceUnknownType;
    EngineString m_ProjectId;
    const char* m_ServiceTypeName = "UnknownType";
    EngineString m_ServiceFolderPath;
    EngineString m_ArchiveFolderPath;
    CloudServiceConfig m_Config;
    CloudJobScheduler m_JobScheduler;
    CloudEventHandler m_EventHandler;
    char* m_TransferBuffer = nullptr;
    bool m_Initialized = false;
    std::atomic<int32_t> m_RefCount{1};
    CloudServiceListener* m_Listener = nullptr;
};
