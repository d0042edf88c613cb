#pragma once

#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/StreamFileEntry.h"

// An open file over one memory store: its open mode and position. Used by one thread at a time.
class MemoryFile final : public OpenFile
{
public:
    // Holds a reference to the store; with none it makes its own chunked store of 8192-byte chunks.
    MemoryFile(int label, MemoryFileData* data, FileOpenMode mode);
    ~MemoryFile() override;

    bool IsOpen() const override { return m_Data != nullptr; }
    bool Close() override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    // A position beyond the size is refused; exactly the size is allowed.
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position() const override { return m_Position; }
    bool SetSize(uint64_t size) override;
    uint64_t Size() const override;

    MemoryFileData* GetData() const { return m_Data; }

private:
    MemoryFileData* m_Data;
    FileOpenMode m_Mode;
    int m_Label;
    uint64_t m_Position = 0;
};

// Binds the entry to a memory file over the buffer (borrowed, or owned and then allocated with the label;
// with no buffer an owned zeroed buffer of the size), so that a FileAccessor on the entry reads and writes it.
void CreateMemoryFileEntry(FileEntry& entry, int label, FileOpenMode mode, void* buffer, uint64_t size, bool owned);
