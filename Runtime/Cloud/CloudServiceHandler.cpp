#include "Runtime/Cloud/CloudServiceHandler.h"

#include "Runtime/Cloud/CloudFileRequest.h"
#include "Runtime/Cloud/CloudWebServicesManager.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

CloudServiceHandler* CloudServiceHandler::Create()
{
    return NewWithLabel<CloudServiceHandler>(kMemCloudService);
}

CloudServiceHandler::~CloudServiceHandler()
{
    Uninitialize();
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->RemoveHandler(*this);
}

void CloudServiceHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Uninitialize();
    DeleteWithLabel(this, kMemCloudService);
}

void CloudServiceHandler::SetServiceType(CloudServiceType type)
{
    m_ServiceType = type;
    m_ServiceTypeName = GetCloudServiceTypeName(type);
}

bool CloudServiceHandler::IsPlainName(std::string_view name)
{
    if (name.empty() || name.find("..") != std::string_view::npos)
        return false;
    for (const char character : name) {
        const unsigned char byte = static_cast<unsigned char>(character);
        if (character == '/' || character == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

bool CloudServiceHandler::Initialize(std::string_view projectId)
{
    if (m_Initialized)
        return false;
    if (!IsPlainName(projectId)) {
        ORBEL_ERROR("CloudServiceHandler: the project ID must be a plain folder name (not empty, without '/', '\\', "
                    "'..' or control characters)");
        return false;
    }
    m_ProjectId = EngineString(projectId);
    BuildFolders();
    m_JobScheduler.Start();
    m_TransferBuffer = static_cast<char*>(ORBEL_MALLOC(kMemCloudService, kTransferBufferSize));
    m_EventHandler.Initialize(m_ArchiveFolderPath, &m_JobScheduler);
    m_Dispatcher.Initialize(m_ArchiveFolderPath, m_TransferBuffer, kTransferBufferSize, &m_JobScheduler);
    m_EventHandler.SetBlockListener(&m_Dispatcher);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->AddActiveHandler(*this);
    m_Initialized = true;
    return true;
}

void CloudServiceHandler::BuildFolders()
{
    const EngineString root = GetPersistentDataPath();
    if (root.empty()) {
        // Never below the file system's root: without a persistent data folder nothing is stored.
        ORBEL_ERROR("CloudServiceHandler: no persistent data folder, events are not stored");
        m_ServiceFolderPath.clear();
        m_ArchiveFolderPath.clear();
        return;
    }
    m_ServiceFolderPath =
        FormatString("%s%c%s%c%s%c%s", root.c_str(), '/', "Orbel", '/', m_ProjectId.c_str(), '/', m_ServiceTypeName);
    m_ArchiveFolderPath = m_ServiceFolderPath + "/ArchivedEvents";
    if (IsDirectoryCreated(m_ArchiveFolderPath))
        return;
    const EngineString legacy = FormatString("%s%c%s%c%s%c%s%c%s", root.c_str(), '/', "Orbel", '/', m_ProjectId.c_str(),
                                             '/', "Cloud", '/', m_ServiceTypeName);
    if (IsDirectoryCreated(legacy))
        MoveFileOrDirectory(legacy, m_ServiceFolderPath);
    CreateDirectoryRecursive(m_ArchiveFolderPath);
}

bool CloudServiceHandler::Uninitialize()
{
    if (!m_Initialized)
        return false;
    m_Initialized = false;
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->RemoveActiveHandler(*this);
    m_EventHandler.Uninitialize();
    m_Dispatcher.Uninitialize();
    // Queued add jobs still run here; the last closes and saves its block.
    m_JobScheduler.Stop();
    m_RestClient.Abort();
    ORBEL_FREE(kMemCloudService, m_TransferBuffer);
    m_TransferBuffer = nullptr;
    ClearFileRequests();
    return true;
}

bool CloudServiceHandler::UpdateFrame()
{
    if (!m_Initialized || m_ServiceType == kCloudServiceEditorAnalytics)
        return true;
    ProcessFileRequests();
    m_EventHandler.UpdateFlushTimer();
    m_Dispatcher.Update();
    return false;
}

bool CloudServiceHandler::StartEventDispatcher(const CloudServiceConfig& config, const CloudHeaderMap& headers)
{
    const CloudEventDispatcher::State state = m_Dispatcher.GetState();
    if (state != CloudEventDispatcher::kRunning && state != CloudEventDispatcher::kPaused) {
        if (&config != &m_Config)
            m_Config = config;
        if (&headers != &m_RestClient.RequestHeaders())
            m_RestClient.RequestHeaders() = headers;
    }
    return m_Dispatcher.Start(m_Config);
}

EngineString CloudServiceHandler::ServiceFilePath(std::string_view fileName) const
{
    return m_ServiceFolderPath + "/" + EngineString(fileName);
}

bool CloudServiceHandler::QueueFileRequest(CloudFileRequest* request)
{
    m_FileRequests.push_back(request);
    if (m_FileRequests.size() == 1 && !request->GetClient().Send())
        request->OnFailure();
    return true;
}

bool CloudServiceHandler::DownloadFile(std::string_view fileName, std::string_view url, const CloudHeaderMap& headers)
{
    if (!m_Initialized || !IsPlainName(fileName) || m_ServiceFolderPath.empty() || !IsSendableCloudUrl(url))
        return false;
    for (const auto& [name, value] : headers)
        if (!IsSafeCloudHeader(name, value))
            return false;
    CloudFileRequest* request = NewWithLabel<CloudFileRequest>(kMemCloudService);
    request->GetClient().SetUrl(url);
    request->SetFileName(fileName);
    request->SetFilePath(ServiceFilePath(fileName));
    request->GetClient().RequestHeaders() = headers;
    return QueueFileRequest(request);
}

bool CloudServiceHandler::SaveFileFromServer(std::string_view fileName, std::string_view url,
                                             const std::vector<EngineString>& headerTexts, MonoObject* callbackTarget,
                                             std::string_view callbackMethod)
{
    CloudHeaderMap headers;
    for (size_t pair = 0; 2 * pair + 1 < headerTexts.size(); ++pair)
        headers[headerTexts[2 * pair]] = headerTexts[2 * pair + 1];
    if (!DownloadFile(fileName, url, headers))
        return false;
    m_FileRequests.back()->SetCallback(callbackTarget, callbackMethod);
    return true;
}

void CloudServiceHandler::ProcessFileRequests()
{
    if (m_FileRequests.empty())
        return;
    CloudFileRequest* request = m_FileRequests.front();
    CloudRestClient& client = request->GetClient();
    if (client.NeedsUpdate())
        client.Update();
    if (!request->IsDone())
        return;
    request->ReadETag();
    request->InvokeCallback();
    if (m_Listener)
        m_Listener->OnFileDownloaded(request->GetFileName(), request->GetETag(), request->IsModified(),
                                     client.GetResponseCode());
    // The callback may have uninitialised the handler, which empties the queue.
    if (m_FileRequests.empty() || m_FileRequests.front() != request)
        return;
    m_FileRequests.erase(m_FileRequests.begin());
    DeleteWithLabel(request, kMemCloudService);
    if (!m_FileRequests.empty() && !m_FileRequests.front()->GetClient().Send())
        m_FileRequests.front()->OnFailure();
}

void CloudServiceHandler::ClearFileRequests()
{
    for (CloudFileRequest* request : m_FileRequests)
        DeleteWithLabel(request, kMemCloudService);
    m_FileRequests.clear();
}

bool CloudServiceHandler::SaveFile(std::string_view fileName, const void* bytes, size_t length)
{
    if (!m_Initialized || !IsPlainName(fileName) || m_ServiceFolderPath.empty())
        return false;
    CloudFileDownloadHandler writer;
    if (!writer.SetFilePath(ServiceFilePath(fileName)))
        return false;
    const size_t written = writer.OnData(static_cast<const uint8_t*>(bytes), length);
    writer.OnSuccess();
    return written == length;
}

bool CloudServiceHandler::RestoreFile(std::string_view fileName, EngineString& text)
{
    if (!m_Initialized || !IsPlainName(fileName) || m_ServiceFolderPath.empty())
        return false;
    File file;
    if (!file.Open(ServiceFilePath(fileName).c_str(), kFileOpenRead))
        return false;
    const uint64_t size = file.GetSize();
    // The file's size sizes the text: a service file is small.
    if (size == 0 || size > CloudEventBlock::kMaxStoredFileBytes)
        return false;
    text.resize(static_cast<size_t>(size));
    const bool read = file.ReadAt(0, size, text.data()) == size;
    file.Close();
    if (!read)
        text.clear();
    return read;
}

namespace {
struct RestoreFileRecord
{
    RestoreFileRecord(CloudServiceHandler* owner, EngineString name) : handler(owner), fileName(std::move(name)) {}
    CloudServiceHandler* handler;
    EngineString fileName;
};
} // namespace

void CloudServiceHandler::RestoreFileJob(void* data)
{
    RestoreFileRecord* record = static_cast<RestoreFileRecord*>(data);
    EngineString text;
    const bool restored = record->handler->RestoreFile(record->fileName, text);
    if (CloudServiceListener* listener = record->handler->m_Listener)
        listener->OnFileRestored(record->fileName, text, restored);
    DeleteWithLabel(record, kMemCloudService);
}

bool CloudServiceHandler::RestoreFileAsync(std::string_view fileName)
{
    if (!m_Initialized)
        return false;
    RestoreFileRecord* record = NewWithLabel<RestoreFileRecord>(kMemCloudService, this, EngineString(fileName));
    if (!m_JobScheduler.Schedule(&RestoreFileJob, record)) {
        DeleteWithLabel(record, kMemCloudService);
        return false;
    }
    return true;
}
