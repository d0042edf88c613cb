#include "Runtime/Network/WWWCurl.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"
#include "Runtime/Network/CurlSupport.h"
#include "Runtime/Network/WWWBundleStream.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <limits>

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

// "Content-Length:%lu" as the header line reads it; false for other lines.
bool ParseContentLength(const char* line, uint64_t& value)
{
    unsigned long parsed = 0;
    if (std::sscanf(line, "Content-Length:%lu", &parsed) != 1)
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
        m_Result.store(-1);
        SetError("Internal error when creating request. Post data is NULL but length is larger than 0");
        m_Progress.store(1.0f);
        MarkEnded();
        return;
    }
    if (postData && postLength == 0) {
        m_Result.store(-1);
        SetError("Error when creating request. POST request with a zero-sized post buffer is not supported.");
        m_Progress.store(1.0f);
        MarkEnded();
        return;
    }
    m_Headers = headers;
    if (postData && postLength >= 0) {
        const uint8_t* first = static_cast<const uint8_t*>(postData);
        m_PostData.assign(first, first + postLength);
        m_PostLength = postLength;
    }
    m_Thread.SetName("WWWCurl");
    m_Thread.SetPriority(static_cast<ThreadPriority>(GetThreadPriority()));
    m_ThreadStarted = true;
    m_Thread.Run(&TransferThread, this, 0);
}

WWWCurl::WWWCurl(IdleTag, const char* url)
    : WWW(false, Hash128(), 0), m_ETA(std::numeric_limits<double>::infinity()), m_StartTime(GetTimeSinceStartup()),
      m_Url(url ? url : "")
{
}

WWWCurl* WWWCurl::CreateIdle(const char* url)
{
    return new WWWCurl(IdleTag(), url);
}

WWWCurl::~WWWCurl()
{
    m_Abort.store(true);
    if (m_ThreadStarted)
        m_Thread.WaitForExit(false);
    std::free(m_Data);
    if (m_HeaderList)
        curl_slist_free_all(m_HeaderList);
}

void* WWWCurl::TransferThread(void* self)
{
    WWWCurl* download = static_cast<WWWCurl*>(self);
    download->Transfer();
    if (!download->m_Abort.load() && download->GetError().empty())
        download->FeedStream(true);
    download->MarkEnded();
    return nullptr;
}

void WWWCurl::MarkEnded()
{
    std::lock_guard<std::mutex> lock(m_EndLock);
    m_Ended.store(true, std::memory_order_release);
    m_EndSignal.notify_all();
}

void WWWCurl::Transfer()
{
    const bool curlReady = RetainCurlUser();
    CURL* curl = curlReady ? curl_easy_init() : nullptr;
    if (!curl) {
        m_Result.store(CURLE_FAILED_INIT);
    } else {
        curl_easy_setopt(curl, CURLOPT_URL, m_Url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
        ApplyTlsPeerChecks(curl);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
        // Never the default read of standard input: a request without a body reads nothing.
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadCallback);
        if (m_PostLength >= 0) {
            m_PostPosition = 0;
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_PostLength));
            char length[16];
            std::snprintf(length, sizeof(length), "%d", m_PostLength);
            m_Headers["Content-Length"] = length;
            m_Headers["Expect"] = "";
        }
        if (m_HeaderList) {
            curl_slist_free_all(m_HeaderList);
            m_HeaderList = nullptr;
        }
        for (const auto& [name, value] : m_Headers) {
            const std::string line = name + ": " + value;
            if (curl_slist* list = curl_slist_append(m_HeaderList, line.c_str()))
                m_HeaderList = list;
        }
        if (m_HeaderList)
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_HeaderList);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_ErrorBuffer);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, kWWWUserAgent);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HeaderCallback);
        if (const char* proxy = std::getenv("ORBEL_PROXYSERVER")) {
            PrintToLog("Setting up proxyserver from ORBEL_PROXYSERVER environment variable. Setting to: %s\n", proxy);
            curl_easy_setopt(curl, CURLOPT_PROXY, proxy);
        }
        const CURLcode result = curl_easy_perform(curl);
        m_Result.store(static_cast<int>(result));
        curl_easy_cleanup(curl);
        if (result != CURLE_OK) {
            MutexLock lock(m_DataLock);
            m_TransferError = m_ErrorBuffer[0] ? m_ErrorBuffer : curl_easy_strerror(result);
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
    return true;
}

size_t WWWCurl::WriteCallback(char* data, size_t size, size_t count, void* self)
{
    WWWCurl* download = static_cast<WWWCurl*>(self);
    if (download->m_Abort.load(std::memory_order_relaxed))
        return 0;
    const size_t bytes = size * count;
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
    uint64_t length = 0;
    if (ParseContentLength(line.c_str(), length)) {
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
    const std::string line = text.substr(0, end);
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
        download->m_Progress.store(static_cast<float>(double(downloaded) / double(downloadTotal)));
        {
            MutexLock lock(download->m_DataLock);
            download->m_ExpectedLength = static_cast<uint32_t>(std::min<long long>(downloadTotal, UINT32_MAX));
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
    m_Thread.SetPriority(static_cast<ThreadPriority>(priority));
}
