#include "Runtime/Network/Web/WebRequest.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Network/CurlSupport.h"
#include "Runtime/Network/Web/WebRequestHandlers.h"
#include "Runtime/Network/Web/WebRequestSystem.h"

#include <algorithm>
#include <cstdio>
#include <curl/curl.h>

namespace {
constexpr const char* kWebRequestUserAgent = "OrbelPlayer/5.3.5p8 (OrbelWebRequest/1.0, libcurl/7.38.0-DEV)";
} // namespace

// The libcurl side of a request: one handle for all its transfers, and what the callbacks need while one runs.
struct WebRequestTransfer
{
    std::atomic<bool> aborted{false};
    CURL* curl = nullptr;
    curl_slist* headerList = nullptr;
    WebResponse* current = nullptr;
    UploadHandler* upload = nullptr;
    DownloadHandler* download = nullptr;
    size_t headerBytes = 0;

    ~WebRequestTransfer()
    {
        if (headerList)
            curl_slist_free_all(headerList);
        if (curl)
            curl_easy_cleanup(curl);
    }

    void FreeHeaderList()
    {
        if (headerList)
            curl_slist_free_all(headerList);
        headerList = nullptr;
    }

    void AddHeader(const std::string& line)
    {
        if (curl_slist* list = curl_slist_append(headerList, line.c_str()))
            headerList = list;
    }

    static int Progress(void* self, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t)
    {
        WebRequestTransfer* transfer = static_cast<WebRequestTransfer*>(self);
        if (transfer->aborted.load(std::memory_order_relaxed))
            return 1;
        if (transfer->download && downloadTotal > 0 &&
            static_cast<uint64_t>(transfer->download->GetContentLength()) < static_cast<uint64_t>(downloadTotal))
            transfer->download->ReceiveContentLength(static_cast<uint64_t>(downloadTotal));
        return 0;
    }

    static size_t Write(char* data, size_t size, size_t count, void* self)
    {
        WebRequestTransfer* transfer = static_cast<WebRequestTransfer*>(self);
        if (transfer->aborted.load(std::memory_order_relaxed))
            return 0;
        const size_t bytes = size * count;
        long code = 0;
        curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &code);
        // A redirect's body never reaches the handler.
        if (IsRedirectStatus(code))
            return bytes;
        if (!transfer->download)
            return bytes;
        return transfer->download->ReceiveData(reinterpret_cast<const uint8_t*>(data), bytes);
    }

    static size_t Read(char* buffer, size_t size, size_t count, void* self)
    {
        WebRequestTransfer* transfer = static_cast<WebRequestTransfer*>(self);
        if (transfer->aborted.load(std::memory_order_relaxed) || !transfer->upload)
            return CURL_READFUNC_ABORT;
        const long read = transfer->upload->Read(buffer, size, count);
        return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
    }

    // libcurl sends the body again from its start when it retries a transfer.
    static int Seek(void* self, curl_off_t offset, int origin)
    {
        WebRequestTransfer* transfer = static_cast<WebRequestTransfer*>(self);
        if (!transfer->upload || origin != SEEK_SET || offset != 0)
            return CURL_SEEKFUNC_CANTSEEK;
        transfer->upload->Rewind();
        return CURL_SEEKFUNC_OK;
    }

    static size_t Header(char* data, size_t size, size_t count, void* self)
    {
        WebRequestTransfer* transfer = static_cast<WebRequestTransfer*>(self);
        const size_t bytes = size * count;
        if (bytes == 0 || !transfer->current)
            return 0;
        if (bytes > kMaxHeaderText - std::min(transfer->headerBytes, kMaxHeaderText))
            return 0;
        transfer->headerBytes += bytes;
        ParseWebHeaders(data, bytes, transfer->current->headers);
        return bytes;
    }

    static constexpr size_t kMaxHeaderText = OrbelWebRequest::kMaxHeaderBytes;
};

// The operation scripts yield: done with the request, its progress the download handler's.
class WebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit WebRequestAsyncOperation(OrbelWebRequest* request) : m_Request(request) { m_Request->Retain(); }
    ~WebRequestAsyncOperation() override { m_Request->Release(); }

    bool IsDone() const override { return m_Request->IsDone(); }
    float GetProgress() const override
    {
        if (DownloadHandler* handler = m_Request->GetDownloadHandler())
            return handler->GetProgress();
        return IsDone() ? 1.0f : 0.0f;
    }

private:
    OrbelWebRequest* m_Request;
};

OrbelWebRequest* OrbelWebRequest::Create()
{
    if (!IsWebRequestSystemInitialized()) {
        ORBEL_ERROR("Cannot create web request without initializing the system");
        return nullptr;
    }
    if (!RetainCurlUser())
        return nullptr;
    OrbelWebRequest* request = new OrbelWebRequest();
    request->m_HoldsCurlUser = true;
    request->m_Transfer->curl = curl_easy_init();
    AddLiveWebRequest(request);
    return request;
}

OrbelWebRequest::OrbelWebRequest() : m_Transfer(std::make_unique<WebRequestTransfer>())
{
}

OrbelWebRequest::~OrbelWebRequest()
{
    m_Transfer->aborted.store(true);
    RemoveLiveWebRequest(this);
    if (m_DownloadHandler)
        m_DownloadHandler->Release();
    if (m_UploadHandler)
        m_UploadHandler->Release();
    m_Transfer.reset();
    if (m_HoldsCurlUser)
        ReleaseCurlUser();
}

void OrbelWebRequest::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void OrbelWebRequest::Abort()
{
    m_Transfer->aborted.store(true);
}

bool OrbelWebRequest::IsAborted() const
{
    return m_Transfer->aborted.load();
}

int OrbelWebRequest::SetRequestHeader(const std::string& name, const std::string& value)
{
    if (GetState() != kStateNew)
        return kWebErrorCannotModify;
    const int code = ValidateWebRequestHeader(name, value);
    if (code != kWebErrorOK)
        return code;
    return SetHeaderDirectly(name, value);
}

int OrbelWebRequest::SetHeaderDirectly(const std::string& name, const std::string& value)
{
    auto existing = m_RequestHeaders.find(name);
    if (existing != m_RequestHeaders.end())
        existing->second = value;
    else
        m_RequestHeaders.emplace(name, value);
    return kWebErrorOK;
}

bool OrbelWebRequest::GetRequestHeader(const std::string& name, std::string& value) const
{
    auto found = m_RequestHeaders.find(name);
    if (found == m_RequestHeaders.end())
        return false;
    value = found->second;
    return true;
}

WebResponse* OrbelWebRequest::CurrentResponse() const
{
    return m_Responses.empty() ? nullptr : m_Responses.back().get();
}

bool OrbelWebRequest::HasResponse() const
{
    std::lock_guard<std::mutex> lock(m_ResponseLock);
    return !m_Responses.empty();
}

bool OrbelWebRequest::GetResponseHeader(const std::string& name, std::string& value) const
{
    std::lock_guard<std::mutex> lock(m_ResponseLock);
    const WebResponse* response = CurrentResponse();
    if (!response)
        return false;
    auto found = response->headers.find(name);
    if (found == response->headers.end())
        return false;
    value = found->second;
    return true;
}

std::vector<std::string> OrbelWebRequest::GetResponseHeaderKeys() const
{
    std::lock_guard<std::mutex> lock(m_ResponseLock);
    std::vector<std::string> keys;
    if (const WebResponse* response = CurrentResponse())
        for (const auto& entry : response->headers)
            keys.push_back(entry.first);
    return keys;
}

long OrbelWebRequest::GetResponseCode() const
{
    std::lock_guard<std::mutex> lock(m_ResponseLock);
    const WebResponse* response = CurrentResponse();
    return response ? response->statusCode : 0;
}

std::string OrbelWebRequest::GetUrl() const
{
    std::lock_guard<std::mutex> lock(m_ResponseLock);
    return m_Url;
}

void OrbelWebRequest::SetUrl(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_ResponseLock);
    m_Url = url;
}

void OrbelWebRequest::SetMethod(int method)
{
    m_Method = method;
    m_CustomMethod.clear();
}

void OrbelWebRequest::SetCustomMethod(const std::string& method)
{
    m_Method = kMethodCustom;
    m_CustomMethod = method;
}

int OrbelWebRequest::SetRedirectLimit(int limit)
{
    if (limit >= 0 && limit < m_RedirectsFollowed)
        return kWebErrorRedirectLimitInvalid;
    m_RedirectLimit = limit < 0 ? -1 : limit;
    return kWebErrorOK;
}

void OrbelWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (handler)
        handler->Retain();
    if (m_UploadHandler)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
}

void OrbelWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (handler)
        handler->Retain();
    if (m_DownloadHandler)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
}

int OrbelWebRequest::Send(AsyncOperation** operation)
{
    if (GetState() != kStateNew)
        return kWebErrorAlreadySent;
    m_Operation = new WebRequestAsyncOperation(this);
    // The caller's reference is taken before the job can finish and drop the request's own.
    if (operation) {
        m_Operation->Retain();
        *operation = m_Operation;
    }
    m_State.store(kStateSent, std::memory_order_release);
    Retain();
    BeginWebRequestJob();
    JobTicket ticket;
    if (JobScheduler* queue = GetWebRequestJobQueue())
        queue->ScheduleJob(ticket, &RunJob, this, queue->GetNoDependency(), queue->GetNoDependencyValue(), kJobQueued);
    else
        SubmitJob(ticket, &RunJob, this, kJobQueued);
    ticket.Clear();
    return kWebErrorOK;
}

void OrbelWebRequest::RunJob(void* record)
{
    OrbelWebRequest* request = static_cast<OrbelWebRequest*>(record);
    int result = request->Prepare();
    request->m_Result.store(result);
    while (result == kWebErrorOK) {
        {
            std::lock_guard<std::mutex> lock(request->m_ResponseLock);
            const WebResponse* response = request->CurrentResponse();
            if (response && IsFinalStatus(response->statusCode))
                break;
        }
        result = request->Transfer();
        if (result != kWebErrorOK && result != kWebErrorNoTransfer)
            break;
        result = request->HandleRedirect();
    }
    request->Finish(result);
    EndWebRequestJob();
    request->Release();
}

int OrbelWebRequest::Prepare()
{
    if (m_UploadHandler) {
        m_UploadHandler->Rewind();
        std::string type;
        if (!GetRequestHeader("Content-Type", type)) {
            const std::string& handlerType = m_UploadHandler->GetContentType();
            SetHeaderDirectly("Content-Type", handlerType.empty() ? "application/octet-stream" : handlerType);
        }
    }
    SetHeaderDirectly("X-Orbel-Version", kWebEngineVersion);
    m_FirstUrl = GetUrl();
    if (m_DownloadHandler) {
        const int prepared = m_DownloadHandler->PrepareForTransfer();
        if (prepared != 0)
            return prepared;
    }
    return IsAborted() ? kWebErrorAborted : kWebErrorOK;
}

int OrbelWebRequest::Transfer()
{
    WebRequestTransfer& transfer = *m_Transfer;
    if (m_UploadHandler)
        m_UploadHandler->Rewind();
    WebResponse* response = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_ResponseLock);
        m_Responses.push_back(std::make_unique<WebResponse>());
        response = m_Responses.back().get();
    }
    if (transfer.aborted.load())
        return kWebErrorAborted;
    CURL* curl = transfer.curl;
    if (!curl)
        return kWebErrorSDKError;
    transfer.upload = m_UploadHandler;
    transfer.download = m_DownloadHandler;
    transfer.headerBytes = 0;
    const std::string url = GetUrl();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &WebRequestTransfer::Progress);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WebRequestTransfer::Write);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    ApplyTlsPeerChecks(curl);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kWebRequestUserAgent);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &WebRequestTransfer::Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Never the default read of standard input, whatever the method.
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &WebRequestTransfer::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &WebRequestTransfer::Seek);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, &transfer);
    if (m_Timeout >= 1 && m_Timeout <= 999)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 1L);
    else if (m_Timeout > 999)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_Timeout / 1000));

    transfer.FreeHeaderList();
    // What an earlier transfer of this handle set (a custom method before a redirect to GET) must not carry over.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    uint64_t bodyLength = 0;
    int method = m_Method;
    if (method == kMethodCustom) {
        if (m_CustomMethod.empty())
            return kWebErrorInvalidMethod;
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m_CustomMethod.c_str());
        method = kMethodPut;
    }
    switch (method) {
    case kMethodGet:
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        break;
    case kMethodPost:
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
        // Without a body there is nothing to encode: a chunked header would leave the server waiting for chunks.
        // Unchunked, the body goes with its length alone: servers refuse "identity" beside a Content-Length.
        if (m_UploadHandler && m_ChunkedTransfer)
            transfer.AddHeader("Transfer-Encoding: chunked");
        bodyLength = m_UploadHandler ? m_UploadHandler->GetRemaining() : 0;
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodyLength));
        break;
    case kMethodHead:
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        break;
    case kMethodPut:
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        bodyLength = m_UploadHandler ? m_UploadHandler->GetRemaining() : 0;
        curl_easy_setopt(curl, CURLOPT_INFILESIZE, static_cast<long>(bodyLength));
        break;
    default:
        return kWebErrorInvalidMethod;
    }
    if (!m_UseHttpContinue || bodyLength == 0)
        transfer.AddHeader("Expect:");
    const bool withCredentials = IsSameWebOrigin(m_FirstUrl, url);
    for (const auto& [name, value] : m_RequestHeaders) {
        if ((m_BodyDropped && IsBodyWebHeader(name)) || (!withCredentials && IsCredentialWebHeader(name)))
            continue;
        transfer.AddHeader(name + ": " + value);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headerList);

    if (transfer.aborted.load())
        return kWebErrorAborted;
    transfer.current = response;
    const CURLcode result = curl_easy_perform(curl);
    transfer.current = nullptr;
    if (transfer.aborted.load())
        return kWebErrorAborted;
    return WebRequestErrorFromCurl(result);
}

int OrbelWebRequest::HandleRedirect()
{
    long code = 0;
    curl_easy_getinfo(m_Transfer->curl, CURLINFO_RESPONSE_CODE, &code);
    std::string location;
    bool hasLocation = false;
    {
        std::lock_guard<std::mutex> lock(m_ResponseLock);
        WebResponse* response = CurrentResponse();
        if (response) {
            response->statusCode = code;
            auto found = response->headers.find("Location");
            hasLocation = found != response->headers.end();
            if (hasLocation)
                location = found->second;
        }
    }
    if (IsRedirectStatus(code)) {
        const int followed = ++m_RedirectsFollowed;
        if (m_RedirectLimit != -1 && m_RedirectLimit < followed)
            return kWebErrorRedirectLimitExceeded;
        std::string resolved;
        if (!hasLocation || !ResolveRedirectLocation(GetUrl(), location, resolved))
            return kWebErrorInvalidRedirect;
        SetUrl(resolved);
        if (IsSwitchToGetStatus(code)) {
            m_Method = kMethodGet;
            m_BodyDropped = true;
            if (!m_DownloadHandler) {
                char text[2048];
                std::snprintf(text, sizeof(text), "Redirect to %s expects a GET, but DownloadHandler is not set",
                              resolved.c_str());
                ORBEL_WARNING(text);
            }
        }
    }
    m_Transfer->FreeHeaderList();
    return kWebErrorOK;
}

namespace {
void CompleteWebRequestOperation(void* operation)
{
    AsyncOperation* finished = static_cast<AsyncOperation*>(operation);
    finished->InvokeCompletionCallback();
    finished->Release();
}
} // namespace

void OrbelWebRequest::Finish(int result)
{
    if (m_DownloadHandler) {
        while (m_DownloadHandler->IsBusy())
            Thread::Sleep(0.01);
        if (result == kWebErrorOK || result == kWebErrorNoTransfer)
            m_DownloadHandler->CompleteContent();
        else
            m_DownloadHandler->OnAbort();
    }
    m_Result.store(result, std::memory_order_release);
    m_State.store(result == kWebErrorOK || result == kWebErrorNoTransfer ? kStateDone : kStateError,
                  std::memory_order_release);
    if (AsyncOperation* operation = m_Operation) {
        m_Operation = nullptr;
        RunOnMainThreadAndWait(&CompleteWebRequestOperation, operation);
    }
}
