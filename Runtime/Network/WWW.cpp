#include "Runtime/Network/WWW.h"

WWW::WWW(const char* url) : m_Url(url ? url : "")
{
}

void WWW::SetProgress(float progress)
{
    m_Progress.store(progress, std::memory_order_release);
}

void WWW::SetAudioClip(AudioClip* clip)
{
    MutexLock lock(m_Lock);
    m_AudioClip = clip;
}

AudioClip* WWW::GetAudioClip() const
{
    MutexLock lock(m_Lock);
    return m_AudioClip;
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

bool WWW::AppendPartialData(const void* bytes, size_t size)
{
    MutexLock lock(m_Lock);
    if (size > UINT32_MAX - m_Data.size())
        return false;
    const auto* first = static_cast<const uint8_t*>(bytes);
    m_Data.insert(m_Data.end(), first, first + size);
    return true;
}
