#include "Runtime/Cloud/CloudServiceHandler.h"

#include "Runtime/Cloud/CloudWebServicesManager.h"
#include "Runtime/Files/ApplicationFolders.h"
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

bool CloudServiceHandler::IsUsableProjectId(std::string_view projectId)
{
    if (projectId.empty() || projectId.find("..") != std::string_view::npos)
        return false;
    for (const char character : projectId) {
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
    if (!IsUsableProjectId(projectId)) {
        ORBEL_ERROR("CloudServiceHandler: the project ID must be a plain folder name (not empty, without '/', '\\', "
                    "'..' or control characters)");
        return false;
    }
    m_ProjectId = EngineString(projectId);
    BuildFolders();
    m_JobScheduler.Start();
    m_TransferBuffer = static_cast<char*>(ORBEL_MALLOC(kMemCloudService, kTransferBufferSize));
    m_EventHandler.Initialize(m_ArchiveFolderPath, &m_JobScheduler);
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
    // Queued add jobs still run here; the last closes and saves its block.
    m_JobScheduler.Stop();
    ORBEL_FREE(kMemCloudService, m_TransferBuffer);
    m_TransferBuffer = nullptr;
    return true;
}

bool CloudServiceHandler::UpdateFrame()
{
    if (!m_Initialized || m_ServiceType == kCloudServiceEditorAnalytics)
        return true;
    m_EventHandler.UpdateFlushTimer();
    return false;
}
