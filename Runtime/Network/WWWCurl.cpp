#include "Runtime/Network/WWWCurl.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"
#include "Runtime/Network/CurlSupport.h"
#include "Runtime/Network/TransferThreadPool.h"
#include "Runtime/Network/WWWBundleStream.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <limits>
#include <string>
#include <strings.h>
#include <vector>

namespace {
constexpr const char* kWWWOutOfMemory = "WWW: out of memory";

bool StartsWithFileSchemeIgnoringCase(const std::string& url)
{
    static const char kScheme[] = "file://";
    if (url.size() < sizeof(kScheme) - 1)
        return false;
    for (size_t index = 0; index < sizeof(kScheme) - 1; ++index) {
        char c = url[index];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[index])
            return false;
    }
    return true;
}

// The easy handle of this transfer thread, kept between its downloads as libcurl's own loop keeps one: a new handle
// per download brought a new internal event loop, caches and buffers each time. Cleaned up when the thread leaves.
struct KeptCurlHandle
{
    CURL* handle = nullptr;
    ~KeptCurlHandle()
    {
        if (!handle)
            return;
        curl_easy_cleanup(handle);
        ReleaseCurlKeptHandle();
    }
};
thread_local KeptCurlHandle t_KeptCurlHandle;

// Called while the thread holds a libcurl user; each download resets the handle's options when it ends.
CURL* TakeKeptCurlHandle()
{
    KeptCurlHandle& kept = t_KeptCurlHandle;
    if (kept.handle)
        return kept.handle;
    kept.handle = curl_easy_init();
    if (kept.handle)
        RetainCurlKeptHandle();
    return kept.handle;
}

// The redirects a download follows: 301, 302 and 303 as a GET without a body, 307 and 308 as they were sent.
bool IsFollowedRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "Content-Length:%lu" as the header line reads it, the name in any case; false for other lines.
bool ParseContentLength(const char* line, uint64_t& value)
{
    static const char kName[] = "Content-Length:";
    unsigned long parsed = 0;
    if (strncasecmp(line, kName, sizeof(kName) - 1) != 0 || std::sscanf(line + sizeof(kName) - 1, "%lu", &parsed) != 1)
        return false;
    value = parsed;
    return true;
}
} // namespace

WWWCurl::WWWCurl(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached,
                 const Hash128& cacheVersion, uint32_t crc)
    : WWW(cached, cacheVersion, crc), m_ETA(std::numeric_limits<double>::infinity()),
      m_StartTime(GetTimeSinceStartup()), m_Url(url ? url : "")
{
    if (!postData && postLength > 0) {
        FailAtCreation("Internal error when creating request. Post data is NULL but length is larger than 0");
        return;
    }
    if (postData && postLength == 0) {
        FailAtCreation("Error when creating request. POST request with a zero-sized post buffer is not supported.");
        return;
    }
    for (const auto& [name, value] : headers) {
        const int code = ValidateDownloadHeader(name, value);
        if (code == kWebErrorOK)
            continue;
        // A name that was refused is not repeated: it may hold the very line break.
        const std::string error = code == kWebErrorHeaderNameInvalid
                                      ? std::string("Request header refused: ") + GetWebRequestErrorText(code)
                                      : "Request header \"" + name + "\" refused: " + GetWebRequestErrorText(code);
        FailAtCreation(error.c_str());
        return;
    }
    m_Headers = headers;
    m_Headers.erase("Content-Length");
    m_Headers.erase("Transfer-Encoding");
    if (postData && postLength >= 0) {
        const uint8_t* first = static_cast<const uint8_t*>(postData);
        m_PostData.assign(first, first + postLength);
        m_PostLength = postLength;
    }
    m_TransferQueued = TransferThreadPool::GetDownloads().Run(&TransferThread, this);
    if (!m_TransferQueued)
        FailAtCreation("WWW: no thread could be started for the download");
}

void WWWCurl::FailAtCreation(const char* error)
{
    m_Result.store(-1);
    SetError(error);
    m_Progress.store(1.0f);
    MarkEnded();
}

WWWCurl::WWWCurl(IdleTag, const char* url)
    : WWW(false, Hash128(), 0), m_ETA(std::numeric_limits<double>::infinity()), m_StartTime(GetTimeSinceStartup()),
      m_Url(url ? url : "")
{
}

WWWCurl* WWWCurl::CreateIdle(const char* url, const void* postData, int postLength)
{
    WWWCurl* download = new WWWCurl(IdleTag(), url);
    if (postData && postLength >= 0) {
        const uint8_t* first = static_cast<const uint8_t*>(postData);
        download->m_PostData.assign(first, first + postLength);
        download->m_PostLength = postLength;
    }
    return download;
}

WWWCurl::~WWWCurl()
{
    m_Abort.store(true);
    if (m_TransferQueued) {
        std::unique_lock<std::mutex> lock(m_EndLock);
        m_EndSignal.wait(lock, [this] { return m_Ended.load(std::memory_order_acquire); });
    }
    std::free(m_Data);
    if (m_HeaderList)
        curl_slist_free_all(m_HeaderList);
}

void WWWCurl::TransferThread(void* self, Thread& runner)
{
    WWWCurl* download = static_cast<WWWCurl*>(self);
    {
        MutexLock lock(download->m_RunnerLock);
        download->m_Runner = &runner;
        runner.SetPriority(static_cast<ThreadPriority>(download->GetThreadPriority()));
    }
    download->Transfer();
    if (!download->m_Abort.load() && download->GetError().empty())
        download->FeedStream(true);
    {
        MutexLock lock(download->m_RunnerLock);
        download->m_Runner = nullptr;
    }
    // The last touch of the download on this thread: its owner may delete it as soon as it has ended.
    download->MarkEnded();
}

void WWWCurl::MarkEnded()
{
    std::lock_guard<std::mutex> lock(m_EndLock);
    m_Ended.store(true, std::memory_order_release);
    m_EndSignal.notify_all();
}

// Options every transfer of the redirect chain shares. Redirects are followed here, not by libcurl: a POST that
// turns into a GET must lose its body headers, and credentials must not reach another origin.
void WWWCurl::SetUpTransfer(CURL* curl)
{
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
    ApplyTlsPeerChecks(curl);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
    // Never the default read of standard input: a request without a body reads nothing.
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadCallback);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekCallback);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_ErrorBuffer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kWWWUserAgent);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    if (const char* proxy = std::getenv("ORBEL_PROXYSERVER")) {
        PrintToLog("Setting up proxyserver from ORBEL_PROXYSERVER environment variable. Setting to: %s\n", proxy);
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy);
    }
}

int WWWCurl::PerformHop(CURL* curl, const std::string& url, bool withBody, bool withCredentials)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (withBody) {
        // libcurl sends the body's length itself, and drops it when the request is no longer a POST.
        m_PostPosition = 0;
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_PostLength));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (m_HeaderList) {
        curl_slist_free_all(m_HeaderList);
        m_HeaderList = nullptr;
    }
    // A POST that a redirect turned into a GET leaves the headers of its body behind; a GET keeps what it was given.
    const bool bodyDropped = !withBody && m_PostLength >= 0;
    std::vector<std::string> lines;
    for (const auto& [name, value] : m_Headers) {
        if ((bodyDropped && IsBodyWebHeader(name)) || (!withCredentials && IsCredentialWebHeader(name)))
            continue;
        lines.push_back(name + ": " + value);
    }
    // An empty "Expect" keeps libcurl from waiting for a 100 Continue before the body.
    if (withBody)
        lines.push_back("Expect:");
    for (const std::string& line : lines)
        if (curl_slist* list = curl_slist_append(m_HeaderList, line.c_str()))
            m_HeaderList = list;
    if (m_HeaderList)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_HeaderList);
    m_HopStatus = 0;
    m_HopLocation.clear();
    return static_cast<int>(curl_easy_perform(curl));
}

// True when the response just received is a redirect to follow; its absolute URL then. A redirect the download
// may not follow leaves its reason in failure.
bool WWWCurl::FindNextHop(CURL* curl, const std::string& url, std::string& next, std::string& failure)
{
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!IsFollowedRedirect(status) || m_HopLocation.empty())
        return false;
    if (!ResolveRedirectLocation(url, m_HopLocation, next)) {
        failure = "Redirect refused: \"" + m_HopLocation + "\" is no http or https URL";
        return false;
    }
    return true;
}

void WWWCurl::Transfer()
{
    const bool curlReady = RetainCurlUser();
    CURL* curl = curlReady ? TakeKeptCurlHandle() : nullptr;
    if (!curl) {
        m_Result.store(CURLE_FAILED_INIT);
    } else {
        SetUpTransfer(curl);
        std::string url = m_Url;
        bool withBody = m_PostLength >= 0;
        bool withCredentials = true;
        std::string failure;
        int result = CURLE_OK;
        for (long followed = 0;; ++followed) {
            result = PerformHop(curl, url, withBody, withCredentials);
            std::string next;
            if (result != CURLE_OK || m_Abort.load() || !FindNextHop(curl, url, next, failure))
                break;
            if (followed == kMaxRedirects) {
                result = CURLE_TOO_MANY_REDIRECTS;
                failure = "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
                break;
            }
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (status == 301 || status == 302 || status == 303)
                withBody = false;
            withCredentials = IsSameWebOrigin(m_Url, next);
            url = next;
        }
        if (!failure.empty() && result == CURLE_OK)
            result = CURLE_UNSUPPORTED_PROTOCOL;
        m_Result.store(result);
        // Nothing of this download (its options point into it) stays on the kept handle; its connections do.
        curl_easy_reset(curl);
        if (result != CURLE_OK) {
            MutexLock lock(m_DataLock);
            m_TransferError =
                !failure.empty() ? failure : (m_ErrorBuffer[0] ? m_ErrorBuffer : curl_easy_strerror(CURLcode(result)));
        }
    }
    if (curlReady)
        ReleaseCurlUser();
    m_Progress.store(1.0f);
    m_UploadProgress.store(1.0f);
    m_ETA.store(0.0);
}

bool WWWCurl::Reserve(uint64_t capacity)
{
    if (capacity > UINT32_MAX)
        capacity = UINT32_MAX;
    if (capacity <= m_Capacity)
        return true;
    void* grown = std::realloc(m_Data, static_cast<size_t>(capacity));
    if (!grown)
        return false;
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity = static_cast<uint32_t>(capacity);
    return true;
}

bool WWWCurl::Append(const char* bytes, size_t count)
{
    MutexLock lock(m_DataLock);
    if (count > UINT32_MAX - m_Size)
        return false;
    if (m_Size + count > m_Capacity) {
        uint64_t target = m_ExpectedLength;
        if (target == 0)
            if (WWWBundleStream* stream = GetAssetBundleStream())
                target = stream->GetExpectedSize();
        // An announced size reserves at most the presize limit; past it the body grows with what arrives.
        target = std::min<uint64_t>(target, kMaxPresize);
        const uint64_t capacity =
            uint64_t(m_Capacity) + count <= target ? target : static_cast<uint64_t>(m_Capacity * 1.5) + count;
        if (!Reserve(std::max<uint64_t>(capacity, uint64_t(m_Size) + count)))
            return false;
    }
    if (count)
        std::memcpy(m_Data + m_Size, bytes, count);
    m_Size += static_cast<uint32_t>(count);
    StoreBodyProgressLocked();
    return true;
}

void WWWCurl::StoreBodyProgressLocked()
{
    // Taken from the bytes held, under their lock, so that a reader of both (a clip streaming the body estimates
    // its size as received / progress) sees a pair that agrees. Only the transfer's end makes it 1.
    if (m_ExpectedLength == 0)
        return;
    const double progress = std::min(double(m_Size) / double(m_ExpectedLength), 0.9999);
    m_Progress.store(static_cast<float>(progress), std::memory_order_release);
}

size_t WWWCurl::WriteCallback(char* data, size_t size, size_t count, void* self)
{
    WWWCurl* download = static_cast<WWWCurl*>(self);
    if (download->m_Abort.load(std::memory_order_relaxed))
        return 0;
    const size_t bytes = size * count;
    if (!download->IsKeepingBody())
        return bytes;
    if (!download->Append(data, bytes)) {
        ORBEL_ERROR(kWWWOutOfMemory);
        download->SetError(kWWWOutOfMemory);
        return 0;
    }
    download->FeedStream(false);
    return bytes;
}

size_t WWWCurl::ReadCallback(char* buffer, size_t size, size_t count, void* self)
{
    WWWCurl* download = static_cast<WWWCurl*>(self);
    if (download->m_Abort.load(std::memory_order_relaxed))
        return CURL_READFUNC_ABORT;
    if (download->m_PostLength < 0)
        return 0;
    const size_t left = static_cast<size_t>(download->m_PostLength) - download->m_PostPosition;
    const size_t bytes = std::min(size * count, left);
    if (bytes)
        std::memcpy(buffer, download->m_PostData.data() + download->m_PostPosition, bytes);
    download->m_PostPosition += static_cast<uint32_t>(bytes);
    return bytes;
}

int WWWCurl::SeekCallback(void* self, long long offset, int origin)
{
    WWWCurl* download = static_cast<WWWCurl*>(self);
    if (origin != SEEK_SET || offset < 0 || download->m_PostLength < 0 || offset > download->m_PostLength)
        return CURL_SEEKFUNC_CANTSEEK;
    download->m_PostPosition = static_cast<uint32_t>(offset);
    return CURL_SEEKFUNC_OK;
}

size_t WWWCurl::HeaderCallback(char* data, size_t size, size_t count, void* self)
{
    WWWCurl* download = static_cast<WWWCurl*>(self);
    if (download->m_Abort.load(std::memory_order_relaxed))
        return 0;
    const size_t bytes = size * count;
    if (bytes > kMaxHeaderBytes - std::min(download->m_HeaderBytes, kMaxHeaderBytes)) {
        download->SetError("WWW: the response headers exceed 262144 bytes");
        return 0;
    }
    download->m_HeaderBytes += bytes;
    // The line as text: up to its first NUL, with the line end it came with.
    const std::string line(data, strnlen(data, bytes));
    download->TrackHop(line);
    uint64_t length = 0;
    // A redirect's page is not kept: its length reserves nothing.
    if (!IsFollowedRedirect(download->m_HopStatus) && ParseContentLength(line.c_str(), length)) {
        MutexLock lock(download->m_DataLock);
        if (length > download->m_Capacity) {
            download->m_ExpectedLength = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
            if (!download->Reserve(std::min<uint64_t>(length, kMaxPresize))) {
                ORBEL_ERROR(kWWWOutOfMemory);
                download->SetError(kWWWOutOfMemory);
                return 0;
            }
        }
    }
    {
        MutexLock lock(download->m_DataLock);
        download->AppendResponseHeaders(line.data(), line.size());
        download->AppendResponseHeaders("\r\n", 2);
    }
    if (!download->m_StatusChecked) {
        download->m_FirstLine += line;
        download->CheckStatusLine(download->m_FirstLine);
    }
    return bytes;
}

bool WWWCurl::IsKeepingBody() const
{
    return !IsFollowedRedirect(m_HopStatus) || m_HopLocation.empty();
}

// A status line starts a response (an interim one, a redirect or the last); its "Location" is kept.
void WWWCurl::TrackHop(const std::string& line)
{
    if (line.compare(0, 5, "HTTP/") == 0) {
        long status = 0;
        m_HopStatus = std::sscanf(line.c_str(), "%*s %ld", &status) == 1 ? status : 0;
        m_HopLocation.clear();
        return;
    }
    WebHeaderMap parsed;
    ParseWebHeaders(line.data(), line.size(), parsed);
    auto location = parsed.find("Location");
    if (location != parsed.end())
        m_HopLocation = location->second;
}

// Only the first status line counts: once it is complete its verdict never changes, so it is read once.
void WWWCurl::CheckStatusLine(const std::string& text)
{
    if (text.compare(0, 4, "HTTP") != 0) {
        m_StatusChecked = text.size() >= 4;
        return;
    }
    const size_t end = text.find('\n');
    if (end == std::string::npos)
        return;
    m_StatusChecked = true;
    // The line's own end is no part of the error.
    const std::string line = text.substr(0, end > 0 && text[end - 1] == '\r' ? end - 1 : end);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos)
        return;
    const std::string rest = line.substr(blank + 1);
    int status = 0;
    if (std::sscanf(rest.c_str(), "%d", &status) == 1 && status > 399)
        SetError(rest);
}

int WWWCurl::ProgressCallback(void* self, long long downloadTotal, long long downloaded, long long uploadTotal,
                              long long uploaded)
{
    WWWCurl* download = static_cast<WWWCurl*>(self);
    if (download->m_Abort.load(std::memory_order_relaxed))
        return 1;
    if (downloadTotal > 0) {
        {
            MutexLock lock(download->m_DataLock);
            download->m_ExpectedLength = static_cast<uint32_t>(std::min<long long>(downloadTotal, UINT32_MAX));
            download->StoreBodyProgressLocked();
        }
        const double remaining = std::max<double>(double(downloadTotal - downloaded), 0.0);
        const double elapsed = std::max(GetTimeSinceStartup() - download->m_StartTime, 0.1);
        const double rate = std::round(double(downloaded)) / elapsed;
        download->m_ETA.store(rate == 0.0 ? std::numeric_limits<double>::infinity() : std::round(remaining) / rate);
        download->m_UploadProgress.store(1.0f);
    } else if (uploadTotal > 0) {
        download->m_UploadProgress.store(static_cast<float>(double(uploaded) / double(uploadTotal)));
    }
    return 0;
}

const uint8_t* WWWCurl::GetData()
{
    BlockUntilDone();
    return m_Data;
}

uint32_t WWWCurl::GetSize()
{
    BlockUntilDone();
    return m_Size;
}

double WWWCurl::GetETA() const
{
    return IsDone() ? 0.0 : m_ETA.load();
}

std::string WWWCurl::GetError() const
{
    std::string error = GetBaseError();
    if (!error.empty())
        return error;
    MutexLock lock(m_DataLock);
    return m_TransferError;
}

void WWWCurl::Cancel()
{
    SetError("WWW request was cancelled");
    if (!IsDoneLocally())
        m_Abort.store(true);
}

void WWWCurl::BlockUntilDone()
{
    {
        std::unique_lock<std::mutex> lock(m_EndLock);
        m_EndSignal.wait(lock, [this] { return m_Ended.load(std::memory_order_acquire); });
    }
    if (WWWBundleStream* stream = GetAssetBundleStream()) {
        while (!stream->HasFailed() && !stream->HasReceivedFinalData())
            Thread::Sleep(0.001);
        stream->Complete();
    }
}

bool WWWCurl::HasDownloadedOK() const
{
    if (ReportDownloadError())
        return false;
    if (IsDone() || StartsWithFileSchemeIgnoringCase(m_Url))
        return true;
    ORBEL_ERROR("You are trying to load data from a www stream which has not completed the download yet.\nYou need "
                "to yield the download or wait until isDone returns true.");
    return false;
}

void WWWCurl::SetThreadPriority(int priority)
{
    WWW::SetThreadPriority(priority);
    MutexLock lock(m_RunnerLock);
    if (m_Runner)
        m_Runner->SetPriority(static_cast<ThreadPriority>(priority));
}
