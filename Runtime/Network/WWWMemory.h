#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Network/WWW.h"

#include <atomic>

// A download fed from memory by its owner: whoever produces the bytes appends them with AppendPartialData and
// reports the progress with SetProgress, from any thread; it is done at progress 1 or once Finish ran. Engine code
// that reads downloads (audio streaming) is exercised on it without a transfer.
class WWWMemory : public WWW
{
public:
    explicit WWWMemory(const char* url);

    // False (and nothing appended) when the received bytes would no longer fit their 32-bit count. A progress given
    // (0 to 1) is stored under the same lock, so a reader never sees the new bytes with the old progress.
    bool AppendPartialData(const void* bytes, size_t size, float progress = -1.0f);
    void SetProgress(float progress);
    // Marks the download complete (progress 1).
    void Finish() { SetProgress(1.0f); }

    const uint8_t* GetData() override { return m_Data.data(); }
    const uint8_t* GetPartialData() const override { return m_Data.data(); }
    uint32_t GetSize() override { return GetPartialSize(); }
    uint32_t GetPartialSize() const override { return static_cast<uint32_t>(m_Data.size()); }
    double GetETA() const override { return 0.0; }
    void LockPartialData() override { m_Lock.Lock(); }
    void UnlockPartialData() override { m_Lock.Unlock(); }
    void Cancel() override { SetError("WWW request was cancelled"); }
    float GetProgress() const override { return m_Progress.load(std::memory_order_acquire); }
    float GetUploadProgress() const override { return 1.0f; }
    const char* GetUrl() const override { return m_Url.c_str(); }
    bool HasDownloadedOK() const override;
    void BlockUntilDone() override {}
    Type GetType() const override { return kTypeMemory; }
    bool IsDoneLocally() const override { return GetProgress() >= 1.0f; }

protected:
    ~WWWMemory() override = default;

private:
    std::string m_Url;
    std::atomic<float> m_Progress{0};
    mutable Mutex m_Lock;
    dynamic_array<uint8_t> m_Data{kMemNetwork};
};
