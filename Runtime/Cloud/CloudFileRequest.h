#pragma once

#include "Runtime/Cloud/CloudRestClient.h"
#include "Runtime/Files/File.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <string_view>

// Writes a request's data into one file: prepared by SetFilePath, opened (truncated) at the first data, closed
// when the request ends.
class CloudFileDownloadHandler : public CloudRestListener
{
public:
    ~CloudFileDownloadHandler() override { CloseFile(); }
    size_t OnData(const uint8_t* bytes, size_t length) override;
    void OnSuccess() override;
    void OnFailure() override;
    // False when the path is a folder, or holds no file and none can be made there.
    bool SetFilePath(std::string_view path);
    uint32_t GetBytesWritten() const { return m_BytesWritten; }
    const EngineString& GetFilePath() const { return m_FilePath; }

private:
    void CloseFile();

    bool m_FilePrepared = false;
    bool m_FileOpened = false;
    bool m_OpenFailed = false;
    EngineString m_FilePath;
    File m_File;
    uint32_t m_BytesWritten = 0;
};

// One queued download into the service folder: its own client, the answer's ETag and whether it differs from the
// one sent, and the managed method told when it ends (held through a pinned handle, 0 when none).
class CloudFileRequest : public CloudFileDownloadHandler
{
public:
    CloudFileRequest() { m_Client.SetListener(this); }
    ~CloudFileRequest() override;

    CloudRestClient& GetClient() { return m_Client; }
    const EngineString& GetETag() const { return m_ETag; }
    bool IsModified() const { return m_Modified; }
    const EngineString& GetFileName() const { return m_FileName; }
    void SetFileName(std::string_view name) { m_FileName = EngineString(name); }
    void SetCallback(MonoObject* target, std::string_view methodName);
    // The ETag of the answer, and modified unless the request's "If-None-Match" was that ETag.
    void ReadETag();
    // The managed callback (file name, ETag, modified, response code), when one is set.
    void InvokeCallback();

private:
    CloudRestClient m_Client;
    EngineString m_ETag;
    bool m_Modified = false;
    uint32_t m_CallbackHandle = 0;
    EngineString m_CallbackMethod;
    EngineString m_FileName;
};
