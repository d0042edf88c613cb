#include "Runtime/Files/FileAccessor.h"

FileAccessor::~FileAccessor()
{
    if (m_IsOpen)
        Close();
}

bool FileAccessor::Open(const FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    if (m_IsOpen)
        Close();
    m_Entry = entry;
    m_IsOpen = true;
    if (!m_Entry.m_FileHandler) {
        m_Entry.m_LastError = entry.m_LastError; // why the entry is unbound (14 for an over-long path)
        return false;
    }
    return m_Entry.m_FileHandler->Open(m_Entry, mode, flags);
}

bool FileAccessor::Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    FileEntry entry(path);
    return Open(entry, mode, flags);
}

bool FileAccessor::Close()
{
    if (!m_IsOpen)
        return true;
    m_IsOpen = false;
    if (!m_Entry.m_FileHandler)
        return false;
    return m_Entry.m_FileHandler->Close(m_Entry);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (!m_Entry.m_FileHandler) {
        ClearByteCount(bytesRead);
        return false;
    }
    return m_Entry.m_FileHandler->Read(m_Entry, size, buffer, bytesRead);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (!m_Entry.m_FileHandler) {
        ClearByteCount(bytesRead);
        return false;
    }
    return m_Entry.m_FileHandler->ReadAt(m_Entry, position, size, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    if (!m_Entry.m_FileHandler) {
        ClearByteCount(bytesWritten);
        return false;
    }
    return m_Entry.m_FileHandler->Write(m_Entry, size, buffer, bytesWritten);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    if (!m_Entry.m_FileHandler) {
        ClearByteCount(bytesWritten);
        return false;
    }
    return m_Entry.m_FileHandler->WriteAt(m_Entry, position, size, buffer, bytesWritten);
}

bool FileAccessor::WriteAll(uint64_t size, const void* buffer)
{
    uint64_t written = 0;
    return Write(size, buffer, &written) && written == size;
}

bool FileAccessor::Seek(int64_t offset, FileSeekOrigin origin)
{
    return m_Entry.m_FileHandler && m_Entry.m_FileHandler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Position()
{
    return m_Entry.m_FileHandler ? m_Entry.m_FileHandler->Position(m_Entry) : 0;
}

bool FileAccessor::SetLength(uint64_t size)
{
    return m_Entry.m_FileHandler && m_Entry.m_FileHandler->SetLength(m_Entry, size);
}

uint64_t FileAccessor::Size()
{
    return m_Entry.m_FileHandler ? m_Entry.m_FileHandler->Size(m_Entry) : 0;
}
