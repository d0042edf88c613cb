#pragma once

#include "Platform/GIKit/GIKit.h"

#include <cstdint>

class FileAccessor;

// The kit's stream over an open file: reads go through a 4096-byte window; a read that does not fit one window
// goes to the file directly. The accessor stays the caller's.
class GIFileStream : public Geo::IGeoStream
{
public:
    static constexpr int64_t kBufferSize = 4096;

    explicit GIFileStream(FileAccessor& accessor);

    size_t Write(const void* data, size_t size, size_t count) override;
    size_t Read(void* data, size_t size, size_t count) override;
    int64_t GetPosition() const override { return m_Position; }
    bool SetPosition(int64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }

    // The file's bytes after the position (0 past the end): readers check every stored length against it.
    int64_t GetBytesLeft();

private:
    bool InBuffer(int64_t position, int64_t size) const
    {
        return position >= m_BufferStart && position - m_BufferStart + size <= m_BufferLength;
    }

    FileAccessor& m_Accessor;
    bool m_Ok = true;
    bool m_Eof = false;
    int64_t m_Position = 0;
    int64_t m_BufferStart = 0;
    int64_t m_BufferLength = 0;
    int64_t m_FileSize = -1; // not known yet
    alignas(16) uint8_t m_Buffer[kBufferSize];
};
