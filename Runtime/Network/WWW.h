#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class AudioClip;

// A download: the bytes received so far grow while readers (an audio clip streaming from it) take them under the
// download's lock. Counted: whoever keeps a download across frames holds a reference and releases it; the last
// release deletes it (a download is made with new and starts with one reference). The transfer that receives the bytes appends them with AppendPartialData and reports its
// progress with SetProgress, from any thread.
class WWW
{
public:
    explicit WWW(const char* url);
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    const char* GetUrl() const { return m_Url.c_str(); }

    // 0 to 1; 1 once the whole download has arrived.
    float GetProgress() const { return m_Progress.load(std::memory_order_acquire); }
    void SetProgress(float progress);

    // The clip that streams from this download (null when none).
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;

    void Retain();
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Held while the partial data and size are read and the bytes copied: appends wait for it.
    void LockPartialData() { m_Lock.Lock(); }
    void UnlockPartialData() { m_Lock.Unlock(); }
    const uint8_t* GetPartialData() const { return m_Data.data(); }
    uint32_t GetPartialSize() const { return static_cast<uint32_t>(m_Data.size()); }

    // False (and nothing appended) when the received bytes would no longer fit their 32-bit count.
    bool AppendPartialData(const void* bytes, size_t size);

private:
    ~WWW() = default;

    std::string m_Url;
    std::atomic<float> m_Progress{0};
    std::atomic<int> m_RefCount{1};
    mutable Mutex m_Lock;
    dynamic_array<uint8_t> m_Data{kMemNetwork};
    AudioClip* m_AudioClip = nullptr;
};
