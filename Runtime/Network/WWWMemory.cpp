#include "Runtime/Network/WWWMemory.h"

WWWMemory::WWWMemory(const char* url) : WWW(false, Hash128(), 0), m_Url(url ? url : "")
{
}

void WWWMemory::SetProgress(float progress)
{
    m_Progress.store(progress, std::memory_order_release);
}

bool WWWMemory::AppendPartialData(const void* bytes, size_t size, float progress)
{
    MutexLock lock(m_Lock);
    if (size > UINT32_MAX - m_Data.size())
        return false;
    const auto* first = static_cast<const uint8_t*>(bytes);
    m_Data.insert(m_Data.end(), first, first + size);
    if (progress >= 0.0f)
        SetProgress(progress);
    return true;
}

bool WWWMemory::HasDownloadedOK() const
{
    if (ReportDownloadError())
        return false;
    return IsDone();
}
