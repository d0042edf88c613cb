#include "Runtime/Network/Web/WebRequestHandlers.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Network/Web/WebRequestSystem.h"
#include "Runtime/Objects/Object.h"

#include <algorithm>
#include <cstring>

void WebHandlerBase::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

UploadHandlerRaw::UploadHandlerRaw(const uint8_t* data, size_t size)
{
    if (data && size)
        m_Payload.assign(data, data + size);
}

long UploadHandlerRaw::Read(char* buffer, size_t size, size_t count)
{
    if (m_Payload.empty() || size == 0)
        return -1;
    const uint32_t position = m_Position.load();
    if (position >= m_Payload.size())
        return 0;
    const size_t bytes = std::min(size * count, m_Payload.size() - position);
    std::memcpy(buffer, m_Payload.data() + position, bytes);
    m_Position.store(position + static_cast<uint32_t>(bytes));
    return static_cast<long>(bytes);
}

uint32_t UploadHandlerRaw::GetRemaining() const
{
    const uint32_t position = m_Position.load();
    return position >= m_Payload.size() ? 0 : static_cast<uint32_t>(m_Payload.size()) - position;
}

float UploadHandlerRaw::GetProgress() const
{
    return m_Payload.empty() ? 1.0f : float(m_Position.load()) / float(m_Payload.size());
}

DownloadHandlerBuffer::DownloadHandlerBuffer() : m_Data(kMemWebRequest)
{
}

size_t DownloadHandlerBuffer::ReceiveData(const uint8_t* data, size_t count)
{
    MutexLock lock(m_Lock);
    if (count > UINT32_MAX - m_Data.size())
        return 0;
    const size_t before = m_Data.size();
    m_Data.insert(m_Data.end(), data, data + count);
    if (m_Data.size() != before + count)
        return 0;
    AddBytesReceived(count);
    return count;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    MutexLock lock(m_Lock);
    m_AnnouncedLength = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
    m_Data.reserve(static_cast<size_t>(std::min(length, kMaxPresize)));
}

uint32_t DownloadHandlerBuffer::GetContentLength() const
{
    MutexLock lock(m_Lock);
    return std::max(m_AnnouncedLength, static_cast<uint32_t>(m_Data.capacity()));
}

uint32_t DownloadHandlerBuffer::GetDataSize() const
{
    MutexLock lock(m_Lock);
    return static_cast<uint32_t>(m_Data.size());
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    const uint32_t length = GetContentLength();
    if (length == 0)
        return 0.5f;
    return std::min(1.0f, float(GetDataSize()) / float(length));
}

std::vector<uint8_t> DownloadHandlerBuffer::CopyData() const
{
    MutexLock lock(m_Lock);
    return std::vector<uint8_t>(m_Data.begin(), m_Data.end());
}

namespace {
std::atomic<DownloadHandlerTexture::TextureFactory> g_TextureFactory{nullptr};

struct TextureJob
{
    std::vector<uint8_t> bytes;
    bool nonReadable;
    int textureID = 0;
};

void MakeTextureOnMainThread(void* record)
{
    TextureJob* job = static_cast<TextureJob*>(record);
    if (DownloadHandlerTexture::TextureFactory factory = g_TextureFactory.load())
        if (Object* texture = factory(job->bytes.data(), job->bytes.size(), job->nonReadable))
            job->textureID = texture->GetInstanceID();
}
} // namespace

void DownloadHandlerTexture::SetTextureFactory(TextureFactory factory)
{
    g_TextureFactory.store(factory);
}

void DownloadHandlerTexture::CompleteContent()
{
    SetDone();
    if (m_TextureID.load() != 0 || GetDataSize() == 0)
        return;
    TextureJob job{CopyData(), m_NonReadable};
    RunOnMainThreadAndWait(&MakeTextureOnMainThread, &job);
    m_TextureID.store(job.textureID);
}
