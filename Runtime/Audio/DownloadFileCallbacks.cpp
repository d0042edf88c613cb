#include "Runtime/Audio/DownloadFileCallbacks.h"

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Network/WWW.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One per opened stream.
struct DownloadReadCursor
{
    WWW* download = nullptr;
    uint32_t position = 0;
    uint32_t fileSize = 0;
};

// Takes the download's lock for one callback and gives it back on every path.
class PartialDataLock
{
public:
    explicit PartialDataLock(WWW& download) : m_Download(download) { m_Download.LockPartialData(); }
    ~PartialDataLock() { m_Download.UnlockPartialData(); }
    PartialDataLock(const PartialDataLock&) = delete;
    PartialDataLock& operator=(const PartialDataLock&) = delete;

private:
    WWW& m_Download;
};

} // namespace

uint32_t EstimateDownloadFileSize(uint32_t received, float progress)
{
    constexpr double kUnknown = 4294967295.0;
    if (!std::isfinite(progress) || progress == 0.0f)
        return UINT32_MAX;
    // A small progress would make the quotient overflow 32 bits; one above 1 would fall below what has arrived.
    const double estimate = std::round(static_cast<double>(received) * (1.0 / static_cast<double>(progress)));
    if (!(estimate < kUnknown))
        return UINT32_MAX;
    return std::max(received, estimate > 0 ? static_cast<uint32_t>(estimate) : 0u);
}

int DownloadFileOpen(const char* name, int, unsigned* fileSize, void** handle, void** userData)
{
    if (!name || !fileSize || !handle || !userData)
        return AudioKit::kErrInvalidParam;
    // The kit holds the download object where a file name would be.
    WWW* download = reinterpret_cast<WWW*>(const_cast<char*>(name));
    PartialDataLock lock(*download);
    const uint32_t received = download->GetPartialSize();
    if (received == 0)
        return AudioKit::kErrNotReady;
    auto* cursor = NewWithLabel<DownloadReadCursor>(kMemAudio);
    if (!cursor)
        return AudioKit::kErrMemory;
    cursor->download = download;
    cursor->fileSize = EstimateDownloadFileSize(received, download->GetProgress());
    *fileSize = cursor->fileSize;
    *handle = download;
    *userData = cursor;
    return AudioKit::kOK;
}

int DownloadFileClose(void* handle, void* userData)
{
    if (!handle)
        return AudioKit::kErrInvalidParam;
    DeleteWithLabel(static_cast<DownloadReadCursor*>(userData), kMemAudio);
    return AudioKit::kOK;
}

int DownloadFileRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData)
{
    if (!handle || !userData || !bytesRead || (!buffer && size > 0))
        return AudioKit::kErrInvalidParam;
    auto* cursor = static_cast<DownloadReadCursor*>(userData);
    PartialDataLock lock(*cursor->download);
    const uint32_t received = cursor->download->GetPartialSize();
    if (received < cursor->position)
        return AudioKit::kErrNotReady;
    const uint32_t count = std::min<uint32_t>(size, received - cursor->position);
    *bytesRead = count;
    if (count > 0)
        std::memcpy(buffer, cursor->download->GetPartialData() + cursor->position, count);
    cursor->position += count;
    return count < size ? AudioKit::kErrFileEOF : AudioKit::kOK;
}

int DownloadFileSeek(void* handle, unsigned position, void* userData)
{
    if (!handle || !userData)
        return AudioKit::kErrInvalidParam;
    auto* cursor = static_cast<DownloadReadCursor*>(userData);
    PartialDataLock lock(*cursor->download);
    if (position > cursor->download->GetPartialSize() || position > cursor->fileSize)
        return AudioKit::kErrFileCouldNotSeek;
    cursor->position = position;
    return AudioKit::kOK;
}
