#include "Runtime/Files/MemoryFile.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <limits>

namespace {
__extension__ typedef __int128 WidePosition;
}

MemoryFile::MemoryFile(int label, MemoryFileData* data, FileOpenMode mode) : m_Data(data), m_Mode(mode), m_Label(label)
{
    if (m_Data)
        m_Data->AddRef();
    else
        m_Data = CreateMemoryFileData<ChunkedMemoryFileData>(label);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    if (!m_Data || (m_Mode != kFileOpenRead && m_Mode != kFileOpenReadWrite))
        return false;
    if (position >= m_Data->Size())
        return true;
    const uint64_t count = m_Data->ReadAt(position, size, buffer);
    m_Position = position + count;
    if (bytesRead)
        *bytesRead = count;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    return WriteAt(m_Position, size, buffer, bytesWritten);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    ClearByteCount(bytesWritten);
    if (!m_Data || m_Mode == kFileOpenRead)
        return false;
    const uint64_t count = m_Data->WriteAt(position, size, buffer);
    m_Position = position + count;
    if (bytesWritten)
        *bytesWritten = count;
    return true;
}

bool MemoryFile::Seek(int64_t offset, FileSeekOrigin origin)
{
    const uint64_t size = Size();
    // Worked out in 128 bits: no offset wraps a position around.
    WidePosition target = offset;
    if (origin == kFileSeekCurrent)
        target += static_cast<WidePosition>(m_Position);
    else if (origin == kFileSeekEnd)
        target = static_cast<WidePosition>(size) - offset;
    if (target < 0 || target > static_cast<WidePosition>(size))
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

bool MemoryFile::SetSize(uint64_t size)
{
    if (!m_Data || m_Mode == kFileOpenRead)
        return false;
    m_Data->SetSize(size);
    return true;
}

uint64_t MemoryFile::Size() const
{
    return m_Data ? m_Data->Size() : 0;
}

void CreateMemoryFileEntry(FileEntry& entry, int label, FileOpenMode mode, void* buffer, uint64_t size, bool owned)
{
    BufferMemoryFileData* data = CreateMemoryFileData<BufferMemoryFileData>(label, buffer, size, owned);
    MemoryFile* file = NewWithLabel<MemoryFile>(label, label, data, mode);
    data->Release();
    CreateStreamFileEntry(entry, label, file, true);
}
