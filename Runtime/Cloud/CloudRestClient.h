#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

class WWW;

using CloudHeaderMap = std::map<EngineString, EngineString, std::less<EngineString>,
                                stl_allocator<std::pair<const EngineString, EngineString>, kMemCloudService>>;

// Receives a request's data and outcome. OnSuccess and OnFailure mark it done (and failed) and then call the
// notify target when one is set.
class CloudRestListener
{
public:
    using NotifyTarget = void (*)(void* context);

    virtual ~CloudRestListener() = default;
    // The bytes taken.
    virtual size_t OnData(const uint8_t* bytes, size_t length) = 0;
    virtual void OnSuccess();
    virtual void OnFailure();
    bool IsDone() const { return m_Done; }
    bool IsFailed() const { return m_Failed; }
    void Reset()
    {
        m_Done = false;
        m_Failed = false;
    }
    void SetNotifyTarget(NotifyTarget target, void* context)
    {
        m_Notify = target;
        m_NotifyContext = context;
    }

private:
    bool m_Done = false;
    bool m_Failed = false;
    NotifyTarget m_Notify = nullptr;
    void* m_NotifyContext = nullptr;
};

// What a finished request's header and error texts say: the response code, success (200 to 204) and the headers,
// names in upper case.
struct CloudResponse
{
    int32_t code = 0;
    bool success = false;
    CloudHeaderMap headers;
};
// error: null when the download reported none.
void ParseCloudResponse(std::string_view headerText, const std::string_view* error, CloudResponse& out);

// True for a URL the client may send to: "http://" or "https://" followed by something.
bool IsSendableCloudUrl(std::string_view url);
// True for a header a script may set: a name without CR, LF, NUL or ":" (not empty), a value without CR, LF or
// NUL: anything else could add headers or a second request.
bool IsSafeCloudHeader(std::string_view name, std::string_view value);

// One HTTP request at a time over a download: URL, request headers, a body owned by the caller (unchanged until the
// request ends), the parsed response and a listener told of the outcome. Main thread.
class CloudRestClient
{
public:
    enum Result : int32_t
    {
        kResultUnknown = 0,
        kResultSuccess = 1,
        kResultFailure = 2,
    };

    CloudRestClient() = default;
    ~CloudRestClient();
    CloudRestClient(const CloudRestClient&) = delete;
    CloudRestClient& operator=(const CloudRestClient&) = delete;

    void SetUrl(std::string_view url) { m_Url = EngineString(url); }
    const EngineString& GetUrl() const { return m_Url; }
    void SetBody(const void* bytes, size_t length)
    {
        m_Body = bytes;
        m_BodyLength = length;
    }
    void Abort();
    // Aborts the previous request, then starts one; false (and no request) when the URL is not http or https or
    // the download could not be made.
    bool Send();
    bool IsDone() const;
    bool NeedsUpdate() const { return true; }
    // Hands a finished request's outcome to the listener once.
    void Update();
    int32_t GetResponseCode();
    Result GetResult() const { return m_Result; }
    void SetListener(CloudRestListener* listener) { m_Listener = listener; }
    void SetRequestHeader(std::string_view name, std::string_view value)
    {
        m_RequestHeaders[EngineString(name)] = EngineString(value);
    }
    const EngineString* GetRequestHeader(std::string_view name) const;
    const EngineString* GetResponseHeader(std::string_view name);
    CloudHeaderMap& RequestHeaders() { return m_RequestHeaders; }
    const CloudHeaderMap& ResponseHeaders();
    bool HasRequest() const { return m_Request != nullptr; }

private:
    void ParseResponse();
    void ReleaseRequest();

    EngineString m_Url;
    const void* m_Body = nullptr;
    size_t m_BodyLength = 0;
    CloudRestListener* m_Listener = nullptr;
    WWW* m_Request = nullptr;
    int32_t m_ResponseCode = 0;
    Result m_Result = kResultUnknown;
    CloudHeaderMap m_RequestHeaders;
    CloudHeaderMap m_ResponseHeaders;
};
