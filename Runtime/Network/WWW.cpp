#include "Runtime/Network/WWW.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/WWWBundleStream.h"
#include "Runtime/Network/WWWCurl.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/Object.h"

WWW::WWW(bool cached, const Hash128& cacheVersion, uint32_t crc)
    : m_Cached(cached), m_CacheVersion(cacheVersion), m_Crc(crc)
{
}

WWW::~WWW()
{
    if (m_Stream)
        m_Stream->Release();
}

bool WWW::IsDone() const
{
    if (m_Stream)
        return m_Stream->HasFailed() || m_Stream->HasReceivedFinalData();
    return IsDoneLocally();
}

std::string WWW::GetBaseError() const
{
    MutexLock lock(m_ErrorLock);
    if (m_Error.empty() && m_Stream && m_Stream->HasFailed())
        m_Error = m_Stream->GetError() + " URL: " + GetUrl();
    return m_Error;
}

std::string WWW::GetError() const
{
    return GetBaseError();
}

bool WWW::ReportDownloadError() const
{
    const std::string error = GetError();
    if (error.empty())
        return false;
    ORBEL_ERROR(
        ("You are trying to load data from a www stream which had the following error when downloading.\n" + error)
            .c_str());
    return true;
}

void WWW::SetError(const std::string& text)
{
    MutexLock lock(m_ErrorLock);
    m_Error = text;
}

std::string WWW::GetResponseHeaders() const
{
    WWW& self = const_cast<WWW&>(*this);
    self.LockPartialData();
    std::string headers = m_ResponseHeaders;
    self.UnlockPartialData();
    return headers;
}

void WWW::AppendResponseHeaders(const char* text, size_t size)
{
    m_ResponseHeaders.append(text, size);
}

bool WWW::IsCached() const
{
    return m_Stream ? m_Stream->IsStoredInCache() : m_Cached;
}

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority.store(priority, std::memory_order_relaxed);
    if (m_Stream)
        m_Stream->SetPriority(priority);
}

void WWW::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void WWW::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void WWW::FeedStream(bool final)
{
    if (!m_StreamExamined) {
        LockPartialData();
        const bool isBundle = IsArchiveSignature(GetPartialData(), GetPartialSize());
        UnlockPartialData();
        WWWBundleStreamFactory factory = GetWWWBundleStreamFactory();
        if (isBundle && factory) {
            if (WWWBundleStream* stream = factory(GetUrl(), m_CacheVersion, m_Crc, m_Cached)) {
                stream->SetPriority(GetThreadPriority());
                stream->Retain();
                m_Stream = stream;
            }
        }
        m_StreamExamined = true;
    }
    if (!m_Stream)
        return;
    LockPartialData();
    const uint32_t size = GetPartialSize();
    if (size > m_BytesFed)
        m_Stream->Feed(GetPartialData() + m_BytesFed, size - m_BytesFed, final);
    else if (final)
        m_Stream->Feed(nullptr, 0, true);
    m_BytesFed = size;
    UnlockPartialData();
}

WWW* WWW::Create(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached,
                 const Hash128& cacheVersion, uint32_t crc)
{
    WWWHeaders sent = headers;
    const std::string text = url ? url : "";
    if (text.compare(0, 4, "http") == 0) {
        // The engine's header under its own name, whatever case the caller's had.
        sent.erase("X-Orbel-Version");
        sent["X-Orbel-Version"] = "5.3.5p8";
    }
    return new WWWCurl(text.c_str(), postData, postLength, sent, cached, cacheVersion, crc);
}

namespace {
struct WWWDoneWait
{
    WWW* download;
    WWW::DoneCallback completion;
    void* userData;
    WWW::ReleaseCallback release;
};

bool IsSameWait(void* callUserData, void* matchData)
{
    return callUserData == matchData;
}

void PollWWWDoneWait(Object* host, void* record)
{
    WWWDoneWait* wait = static_cast<WWWDoneWait*>(record);
    if (!wait->download->IsDone())
        return;
    wait->completion(host, wait->userData);
    // The call's clean-up frees the record: nothing of it may be touched after the cancel.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(host ? host->GetInstanceID() : 0, &PollWWWDoneWait, &IsSameWait, record);
}

void EndWWWDoneWait(void* record)
{
    WWWDoneWait* wait = static_cast<WWWDoneWait*>(record);
    wait->download->Release();
    if (wait->release)
        wait->release(wait->userData);
    delete wait;
}
} // namespace

void WWW::CallWhenDone(WWW* download, DoneCallback completion, Object* host, void* userData, ReleaseCallback release)
{
    if (!download || !completion)
        return;
    download->Retain();
    WWWDoneWait* wait = new WWWDoneWait{download, completion, userData, release};
    CallDelayed(&PollWWWDoneWait, host, 0.0f, wait, -1.0f, &EndWWWDoneWait, kDelayedCallCoroutine);
}

void WWW::WaitForYielded(void* download, Object* host, DoneCallback completion, void* record, ReleaseCallback release)
{
    CallWhenDone(static_cast<WWW*>(download), completion, host, record, release);
}
