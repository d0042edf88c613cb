#pragma once

#include "Runtime/Files/FileEntry.h"

// An object that is already an open file (an in-memory file, downloaded data): the operations a FileAccessor
// needs, without a path.
class OpenFile
{
public:
    virtual ~OpenFile() = default;
    virtual bool IsOpen() const = 0;
    virtual bool Close() = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool Seek(int64_t offset, FileSeekOrigin origin) = 0;
    virtual uint64_t Position() const = 0;
    virtual bool SetSize(uint64_t size) = 0;
    virtual uint64_t Size() const = 0;
};

// Binds the entry to a small adapter (allocated with the label) that hands every open-file call to the object,
// so that a FileAccessor opened on the entry reads and writes it; Open succeeds while the object is open.
// The adapter lives as long as the entry or any copy of it; with takeOwnership it then destroys the object,
// which must have been made with NewWithLabel and the same label. Path operations on the entry answer false.
void CreateStreamFileEntry(FileEntry& entry, int label, OpenFile* file, bool takeOwnership);
