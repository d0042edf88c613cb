#pragma once

#include "Runtime/Network/Web/WebRequestHeaders.h"
#include "Runtime/Objects/AsyncOperation.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DownloadHandler;
class UploadHandler;
struct WebRequestTransfer;

// One response of a request's transfers.
struct WebResponse
{
    long statusCode = 0;
    WebHeaderMap headers;
};

// A web request of the newer API: built on the main thread (URL, method, headers, redirect limit, handlers), sent
// once, run as one job on a web-request worker that performs its transfers (redirects are followed here, not by
// libcurl) and ends in state done or error with an error code.
class OrbelWebRequest
{
public:
    enum Method : int
    {
        kMethodGet = 0,
        kMethodPost = 1,
        kMethodPut = 2,
        kMethodHead = 3,
        kMethodCustom = 4,
    };
    enum State : int
    {
        kStateNew = 1,
        kStateSent = 2,
        kStateDone = 3,
        kStateError = 4,
    };
    static constexpr int kMaxRedirectLimit = 128;
    // A header text beyond this ends the transfer.
    static constexpr size_t kMaxHeaderBytes = 256u << 10;

    // Null (with "Cannot create web request without initializing the system") before the system started.
    static OrbelWebRequest* Create();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    int SetRequestHeader(const std::string& name, const std::string& value);
    bool GetRequestHeader(const std::string& name, std::string& value) const;
    bool GetResponseHeader(const std::string& name, std::string& value) const;
    std::vector<std::string> GetResponseHeaderKeys() const;
    bool HasResponse() const;
    long GetResponseCode() const;

    void Abort();
    bool IsAborted() const;
    // Queues the job; 35 when the request was already sent. With an out-argument the caller receives the request's
    // operation with a reference of its own.
    int Send(AsyncOperation** operation = nullptr);

    // The worker changes the URL and the method when it follows a redirect.
    std::string GetUrl() const;
    void SetUrl(const std::string& url);
    int GetMethod() const { return m_Method.load(std::memory_order_acquire); }
    void SetMethod(int method);
    const std::string& GetCustomMethod() const { return m_CustomMethod; }
    void SetCustomMethod(const std::string& method);
    int GetRedirectLimit() const { return m_RedirectLimit; }
    // 29 when a limit of 0 or more is below the redirects already followed; a negative limit is stored as -1.
    int SetRedirectLimit(int limit);
    int GetRedirectsFollowed() const { return m_RedirectsFollowed.load(std::memory_order_acquire); }
    bool GetChunkedTransfer() const { return m_ChunkedTransfer; }
    void SetChunkedTransfer(bool chunked) { m_ChunkedTransfer = chunked; }
    bool GetUseHttpContinue() const { return m_UseHttpContinue; }
    void SetUseHttpContinue(bool use) { m_UseHttpContinue = use; }
    // Milliseconds each transfer may take, 0 for no limit (below a second counts as one).
    uint32_t GetTimeout() const { return m_Timeout; }
    void SetTimeout(uint32_t milliseconds) { m_Timeout = milliseconds; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    void SetUploadHandler(UploadHandler* handler);
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    void SetDownloadHandler(DownloadHandler* handler);

    int GetState() const { return m_State.load(std::memory_order_acquire); }
    int GetResult() const { return m_Result.load(std::memory_order_acquire); }
    bool IsDone() const { return GetState() == kStateDone || GetState() == kStateError; }

private:
    OrbelWebRequest();
    ~OrbelWebRequest();

    static void RunJob(void* request);
    int Prepare();
    int Transfer();
    int HandleRedirect();
    void Finish(int result);
    int SetHeaderDirectly(const std::string& name, const std::string& value);
    WebResponse* CurrentResponse() const;

    std::atomic<int> m_RefCount{1};
    std::unique_ptr<WebRequestTransfer> m_Transfer;
    int m_RedirectLimit = 32;
    std::atomic<int> m_RedirectsFollowed{0};
    WebHeaderMap m_RequestHeaders;
    mutable std::mutex m_ResponseLock;
    std::vector<std::unique_ptr<WebResponse>> m_Responses;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    std::string m_Url;
    std::atomic<int> m_Method{kMethodGet};
    std::string m_CustomMethod;
    std::atomic<int> m_Result{0};
    std::atomic<int> m_State{kStateNew};
    AsyncOperation* m_Operation = nullptr;
    uint32_t m_Timeout = 0;
    // The URL the request was sent to: credentials go to its origin only. Worker thread.
    std::string m_FirstUrl;
    // A redirect turned the request into a GET: its body headers stay behind.
    bool m_BodyDropped = false;
    bool m_ChunkedTransfer = true;
    bool m_UseHttpContinue = true;
    bool m_HoldsCurlUser = false;

    friend class WebRequestAsyncOperation;
};
