#include "Runtime/Cloud/CloudFileRequest.h"

#include "Runtime/Cloud/CloudEventBlock.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"

bool CloudFileDownloadHandler::SetFilePath(std::string_view path)
{
    if (m_FilePrepared)
        CloseFile();
    m_BytesWritten = 0;
    m_FilePath = EngineString(path);
    if (IsDirectoryCreated(path) || (!IsFileCreated(path) && !ParentFolderExists(path)))
        return false;
    m_FilePrepared = true;
    m_FileOpened = false;
    m_OpenFailed = false;
    return true;
}

size_t CloudFileDownloadHandler::OnData(const uint8_t* bytes, size_t length)
{
    if (m_OpenFailed || !m_FilePrepared)
        return 0;
    if (!m_FileOpened) {
        SetFileFlags(m_FilePath, kCloudExcludedFromIndexing, kCloudExcludedFromIndexing);
        if (!m_File.Open(m_FilePath.c_str(), kFileOpenWrite)) {
            m_OpenFailed = true;
            return 0;
        }
        m_FileOpened = true;
    }
    if (length == 0 || !m_File.Write(bytes, length))
        return 0;
    // The total is 32-bit: it saturates instead of wrapping.
    const uint64_t total = uint64_t(m_BytesWritten) + length;
    m_BytesWritten = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    return length;
}

void CloudFileDownloadHandler::CloseFile()
{
    if (m_FileOpened)
        m_File.Close();
    m_FileOpened = false;
    m_FilePrepared = false;
}

void CloudFileDownloadHandler::OnSuccess()
{
    if (m_FilePrepared)
        CloseFile();
    CloudRestListener::OnSuccess();
}

void CloudFileDownloadHandler::OnFailure()
{
    if (m_FilePrepared)
        CloseFile();
    CloudRestListener::OnFailure();
}

CloudFileRequest::~CloudFileRequest()
{
    // The client goes first: its request must not call back into a half-destroyed listener.
    m_Client.SetListener(nullptr);
    m_Client.Abort();
    FreeGCHandle(m_CallbackHandle);
}

void CloudFileRequest::SetCallback(MonoObject* target, std::string_view methodName)
{
    FreeGCHandle(m_CallbackHandle);
    m_CallbackHandle = target ? NewPinnedGCHandle(target) : 0;
    m_CallbackMethod = EngineString(methodName);
}

void CloudFileRequest::ReadETag()
{
    m_Modified = true;
    const EngineString* etag = m_Client.GetResponseHeader("ETag");
    if (!etag)
        return;
    m_ETag = *etag;
    if (const EngineString* sent = m_Client.GetRequestHeader("If-None-Match"))
        m_Modified = *sent != m_ETag;
}

void CloudFileRequest::InvokeCallback()
{
    MonoObject* target = GetGCHandleTarget(m_CallbackHandle);
    if (!target || m_CallbackMethod.empty())
        return;
    ManagedCall call(target, m_CallbackMethod.c_str());
    if (!call.HasMethod())
        return;
    call.AddString(m_FileName);
    call.AddString(m_ETag);
    call.AddBoolean(m_Modified);
    call.AddInt(m_Client.GetResponseCode());
    call.InvokeChecked();
}
