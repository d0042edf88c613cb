#include "Runtime/Files/File.h"

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/Thread.h"

File::~File()
{
    Close();
}

void File::Release()
{
    DeleteWithLabel(m_Accessor, kMemResource);
    DeleteWithLabel(m_Entry, kMemResource);
    m_Accessor = nullptr;
    m_Entry = nullptr;
}

bool File::Open(const FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    if (m_Accessor)
        m_Accessor->Close();
    Release();
    m_Position = 0;
    m_LastErrorAfterClose = kFileSystemErrorNone;
    m_Entry = NewWithLabel<FileEntry>(kMemResource, entry);
    m_Accessor = NewWithLabel<FileAccessor>(kMemResource);
    int attempts = (flags & kFileOpenRetryWhileLocked) ? kOpenAttemptsWhileLocked : 1;
    for (int attempt = 1;; ++attempt) {
        if (m_Accessor->Open(*m_Entry, mode, flags))
            return true;
        if (attempt >= attempts)
            break;
        Thread::Sleep(kOpenRetryPause);
    }
    m_Entry->m_LastError = m_Accessor->GetEntry().m_LastError;
    FileSystemErrorCode error = GetLastError();
    m_Accessor->Close();
    Release();
    m_LastErrorAfterClose = error;
    return false;
}

bool File::Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    FileEntry entry(path);
    return Open(entry, mode, flags);
}

bool File::Close()
{
    bool closed = true;
    if (m_Accessor) {
        closed = m_Accessor->Close();
        if (!closed)
            ORBEL_ERROR((EngineString("Closing file ") + m_Entry->GetPath()).c_str());
    }
    Release();
    return closed;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    if (!m_Accessor)
        return 0;
    uint64_t read = 0;
    m_Accessor->Read(size, buffer, &read);
    m_Position += read;
    return read;
}

uint64_t File::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    if (!m_Accessor)
        return 0;
    uint64_t read = 0;
    m_Accessor->ReadAt(position, size, buffer, &read);
    m_Position = position + read;
    return read;
}

bool File::Write(const void* buffer, uint64_t size)
{
    if (!m_Accessor)
        return false;
    uint64_t written = 0;
    bool succeeded = m_Accessor->Write(size, buffer, &written);
    m_Position += written;
    return succeeded && written == size;
}

uint64_t File::GetSize()
{
    return m_Accessor ? m_Accessor->Size() : 0;
}

bool File::Lock(FileLockOperation operation)
{
    if (!m_Entry)
        return false;
    m_Accessor->Close(); // the lock reopens the path, which our own exclusive hold would refuse
    m_Position = 0;
    return m_Entry->Lock(operation, m_Accessor);
}

const char* File::GetPath() const
{
    return m_Entry ? m_Entry->GetPath() : "";
}

FileSystemErrorCode File::GetLastError() const
{
    if (m_Accessor)
        return const_cast<FileAccessor*>(m_Accessor)->GetEntry().GetLastError();
    return m_LastErrorAfterClose;
}
