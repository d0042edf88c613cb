#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/Files/FileAccessor.h"

#include <cstring>
#include <limits>

GIFileStream::GIFileStream(FileAccessor& accessor) : m_Accessor(accessor)
{
}

int64_t GIFileStream::GetBytesLeft()
{
    // A window that came back short ended at the file's end; otherwise the file is asked once.
    if (m_FileSize < 0)
        m_FileSize = int64_t(m_Accessor.Size());
    return m_Position >= 0 && m_Position < m_FileSize ? m_FileSize - m_Position : 0;
}

size_t GIFileStream::Read(void* data, size_t size, size_t count)
{
    size_t total = 0;
    if (__builtin_mul_overflow(size, count, &total) || total > size_t(std::numeric_limits<int64_t>::max())) {
        m_Ok = false;
        return 0;
    }
    if (total == 0)
        return 0;
    const int64_t n = int64_t(total);
    if (m_Position < 0 || m_Position > std::numeric_limits<int64_t>::max() - n) {
        m_Ok = false;
        return 0;
    }
    if (!InBuffer(m_Position, n)) {
        const int64_t start = m_Position - m_Position % kBufferSize;
        if (m_Position + n <= start + kBufferSize) {
            uint64_t got = 0;
            if (!m_Accessor.ReadAt(uint64_t(start), uint64_t(kBufferSize), m_Buffer, &got)) {
                m_BufferStart = m_BufferLength = 0;
                m_Ok = false;
                return 0;
            }
            m_BufferStart = start;
            m_BufferLength = int64_t(got);
            if (m_BufferLength < kBufferSize && m_FileSize < 0)
                m_FileSize = start + m_BufferLength;
        }
    }
    if (InBuffer(m_Position, n)) {
        std::memcpy(data, m_Buffer + (m_Position - m_BufferStart), total);
        m_Position += n;
        return count;
    }
    uint64_t got = 0;
    if (!m_Accessor.ReadAt(uint64_t(m_Position), total, data, &got))
        got = 0;
    if (got == total)
        m_Position += n;
    else
        m_Ok = false;
    return size_t(got) / size;
}

size_t GIFileStream::Write(const void* data, size_t size, size_t count)
{
    // Only the player's tools write; a write goes straight to the file and drops the read window.
    size_t total = 0;
    if (__builtin_mul_overflow(size, count, &total) || m_Position < 0) {
        m_Ok = false;
        return 0;
    }
    if (total == 0)
        return 0;
    m_BufferStart = m_BufferLength = 0;
    uint64_t written = 0;
    if (!m_Accessor.WriteAt(uint64_t(m_Position), total, data, &written) || written != total) {
        m_Ok = false;
        return 0;
    }
    m_Position += int64_t(total);
    m_FileSize = -1; // the file may have grown
    return count;
}
