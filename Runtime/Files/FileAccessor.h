#pragma once

#include "Runtime/Files/FileEntry.h"

// An open file over one entry: every call goes to the entry's file handler, and answers false or 0 while the
// entry has none.
class FileAccessor
{
public:
    FileAccessor() = default;
    // Closes the file when it is open.
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // Takes a copy of the entry and counts as open from here on, even when the handler's Open fails, so that
    // Close always reaches the handler. An accessor that is already open is closed first.
    bool Open(const FileEntry& entry, FileOpenMode mode, uint32_t flags = 0);
    bool Open(const char* path, FileOpenMode mode, uint32_t flags = 0);
    // True for an accessor that is not open; otherwise the handler's answer.
    bool Close();

    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten);
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten);
    // True only when every byte was written.
    bool WriteAll(uint64_t size, const void* buffer);
    bool Seek(int64_t offset, FileSeekOrigin origin);
    uint64_t Position();
    bool SetLength(uint64_t size);
    uint64_t Size();

    bool IsOpen() const { return m_IsOpen; }
    FileEntry& GetEntry() { return m_Entry; }

private:
    friend class FileEntry; // Lock hands its open-file data over

    FileEntry m_Entry;
    bool m_IsOpen = false;
};
