#pragma once

#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Network/Web/WebRequestHeaders.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class AudioClip;
class Object;
class WWWBundleStream;

// Request headers of a download: names compare ignoring ASCII case, so that a script's "content-length" and the
// engine's "Content-Length" are one header.
using WWWHeaders = WebHeaderMap;

// A download: one URL fetched by an implementation (the HTTP transfer, the cache wrapper, or bytes fed from memory)
// whose bytes, progress, response headers and error are read while it runs. Counted: whoever keeps a download
// across frames holds a reference (Retain) and gives it back (Release); the last release deletes it. A download
// is made with new and starts with one reference.
class WWW
{
public:
    enum Type : int
    {
        kTypeCurl = 0,
        kTypeMemory = 1,
        kTypeCached = 2,
    };

    WWW(bool cached, const Hash128& cacheVersion, uint32_t crc);
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // Waits for the end, then all bytes.
    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() const = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint32_t GetPartialSize() const = 0;
    // Estimated seconds left; 0 once done.
    virtual double GetETA() const = 0;
    // Held while the partial data and size are read and the bytes copied: appends wait for it.
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    // With a bundle stream: the stream failed, or has its final data and its bundle; else IsDoneLocally.
    virtual bool IsDone() const;
    // 0 to 1; 1 once the whole download has arrived.
    virtual float GetProgress() const = 0;
    virtual float GetUploadProgress() const = 0;
    // The error text, empty for none. A failed stream becomes the error once, with the URL appended.
    virtual std::string GetError() const;
    virtual void SetError(const std::string& text);
    virtual const char* GetUrl() const = 0;
    virtual std::string GetResponseHeaders() const;
    // True when the data may be read now; reports why not.
    virtual bool HasDownloadedOK() const = 0;
    virtual void BlockUntilDone() = 0;
    virtual int GetSecurityPolicy() const { return 1; }
    virtual Type GetType() const = 0;
    WWWBundleStream* GetAssetBundleStream() const { return m_Stream; }
    virtual bool IsCached() const;
    virtual int GetThreadPriority() const { return m_ThreadPriority.load(std::memory_order_relaxed); }
    virtual void SetThreadPriority(int priority);
    // The clip that streams from this download (null when none); set and cleared by the audio module.
    AudioClip* GetAudioClip() const { return m_AudioClip.load(std::memory_order_acquire); }
    void SetAudioClip(AudioClip* clip) { m_AudioClip.store(clip, std::memory_order_release); }
    // The implementation's own end, whatever its stream does.
    virtual bool IsDoneLocally() const = 0;

    void Retain();
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Hands the bytes received since the last call to the bundle stream; the first call decides, from the bytes
    // present then, whether the download is a bundle at all. On the transfer thread.
    void FeedStream(bool final);

    // A new HTTP download with one reference. URLs that begin with "http" (case-sensitive) send the engine version
    // in "X-Orbel-Version". postLength -1 means no body.
    static WWW* Create(const char* url, const void* postData, int postLength, const WWWHeaders& headers,
                       bool cached = false, const Hash128& cacheVersion = Hash128(), uint32_t crc = 0);

    // For a coroutine that yields the download: runs completion(userData) once, on a frame's coroutine point after
    // the download is done, through a delayed call of the host object. The wait holds a reference to the download
    // until its clean-up, which also runs release(userData) when given.
    using DoneCallback = void (*)(Object* host, void* userData);
    using ReleaseCallback = void (*)(void* userData);
    static void CallWhenDone(WWW* download, DoneCallback completion, Object* host, void* userData,
                             ReleaseCallback release);

    // The coroutine seam's shape of CallWhenDone (the network module installs it with SetYieldedDownloadWait).
    static void WaitForYielded(void* download, Object* host, DoneCallback completion, void* record,
                               ReleaseCallback release);

protected:
    virtual ~WWW();
    // Appends to the response header text; the caller holds the data lock.
    void AppendResponseHeaders(const char* text, size_t size);
    // The base GetError without the implementation's additions.
    std::string GetBaseError() const;
    // Reports the error (GetError) as the reason the data cannot be read; false when there is none.
    bool ReportDownloadError() const;
    bool IsCachedRequest() const { return m_Cached; }
    const Hash128& GetCacheVersion() const { return m_CacheVersion; }
    uint32_t GetCrc() const { return m_Crc; }

private:
    WWWBundleStream* m_Stream = nullptr;
    bool m_StreamExamined = false;
    uint32_t m_BytesFed = 0;
    std::atomic<AudioClip*> m_AudioClip{nullptr};
    mutable std::string m_Error;
    mutable Mutex m_ErrorLock;
    bool m_Cached;
    Hash128 m_CacheVersion;
    uint32_t m_Crc;
    std::atomic<int> m_ThreadPriority{2};
    std::string m_ResponseHeaders;
    std::atomic<int> m_RefCount{1};
};
