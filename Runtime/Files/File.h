#pragma once

#include "Runtime/Files/FileSystemTypes.h"

#include <cstdint>

class FileAccessor;
class FileEntry;

// File::Open flag: a file another holder has locked is tried five times, 0.2 s apart.
constexpr uint32_t kFileOpenRetryWhileLocked = 2;

// A positioned open file over the virtual file system, for code that reads and writes whole ranges (the
// asynchronous reader, the caches). One thread at a time.
class File
{
public:
    static constexpr int kOpenAttemptsWhileLocked = 5;
    static constexpr double kOpenRetryPause = 0.2;

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Whatever was open is released first; the position starts at 0. On failure the file is closed.
    bool Open(const FileEntry& entry, FileOpenMode mode, uint32_t flags = 0);
    bool Open(const char* path, FileOpenMode mode, uint32_t flags = 0);
    // Reports a failed close as "Closing file <path>". True when nothing was open.
    bool Close();

    // The bytes read at the current position, which advances by them.
    uint64_t Read(void* buffer, uint64_t size);
    // The bytes read at the position; the current position becomes position + bytes read.
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer);
    // True when every byte was written.
    bool Write(const void* buffer, uint64_t size);

    uint64_t GetSize();
    uint64_t GetPosition() const { return m_Position; }
    bool IsOpen() const { return m_Entry && m_Accessor; }
    // Closes the open file and takes (2) or releases (8) the lock on its path; taking it reopens the file for
    // writing, which empties it (lock files only).
    bool Lock(FileLockOperation operation);
    // The path of the open file; "" while closed.
    const char* GetPath() const;
    FileSystemErrorCode GetLastError() const;

private:
    void Release();

    FileEntry* m_Entry = nullptr;
    FileAccessor* m_Accessor = nullptr;
    uint64_t m_Position = 0;
    // What a failed Open left, once the entry is gone.
    FileSystemErrorCode m_LastErrorAfterClose = kFileSystemErrorNone;
};
