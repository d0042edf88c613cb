#pragma once

#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

class FileEntry;

using FileEntryInfoList = dynamic_array<FileEntryInfo>;

// The open-file half of a handler: what a FileAccessor calls on its entry's file handler. A handler that
// serves only open files (an adapter over one open-file object) implements this part alone.
// Sizes and positions are 64-bit; byte counts out may be null. Unless a handler overrides an operation it is
// unsupported: the entry's last error becomes 15 and the answer false or 0.
class FileHandler
{
public:
    virtual ~FileHandler() = default;

    // Opens the entry's file, stores its open-file data in the entry and binds both handler fields to itself.
    virtual bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags);
    virtual bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead);
    virtual bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    virtual bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten);
    virtual bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                         uint64_t* bytesWritten);
    // Must accept an entry that never opened: FileAccessor closes after a failed open too.
    virtual bool Close(FileEntry& entry);
    virtual bool Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin);
    virtual uint64_t Position(FileEntry& entry);
    virtual bool SetLength(FileEntry& entry, uint64_t size);
    // From the open file when open, else from the path; 0 when missing.
    virtual uint64_t Size(FileEntry& entry);

protected:
    static bool Unsupported(FileEntry& entry);
};

// Serves one part of the path space. FileEntry calls these on its owning handler; FileSystem picks the
// handler. Failures leave a FileSystemErrorCode in the entry and never go to the log: callers decide.
class FileSystemHandler : public FileHandler
{
public:
    virtual bool IsOwner(const char* path);
    virtual void ToAbsolutePath(EngineString& out, const char* path);
    virtual bool IsAbsolutePath(const char* path);
    // Binds the entry: owning handler and file handler both become this handler.
    virtual void Attach(FileEntry& entry);
    virtual void Detach(FileEntry& entry);
    virtual const char* GetName() const = 0;
    virtual bool GetParentDirectory(const char* path, EngineString& out);
    // Points into the path after its last '/' or '\'; the whole path when there is none.
    virtual const char* GetFileName(const char* path);
    virtual bool IsDirectory(FileEntry& entry);
    virtual bool IsHidden(FileEntry& entry);
    virtual bool IsSymbolicLink(FileEntry& entry);
    virtual TimeStamp GetModificationTime(FileEntry& entry);
    virtual bool IsLocked(FileEntry& entry);
    virtual bool ReservedQueryA(FileEntry& entry, bool flag);
    virtual bool SetAttributes(FileEntry& entry, uint32_t clearBits, uint32_t setBits);
    // Creates an empty file only when nothing exists at the path (lock files rely on it).
    virtual bool CreateAsFile(FileEntry& entry);
    virtual bool CreateAsDirectory(FileEntry& entry);
    virtual bool Delete(FileEntry& entry, bool recursive);
    // Handlers without a recycle area delete recursively.
    virtual bool MoveToTrash(FileEntry& entry);
    virtual bool Canonicalize(FileEntry& entry, FileEntry& out);
    virtual bool Lock(FileEntry& entry, FileLockOperation operation);
    virtual bool Copy(FileEntry& entry, FileEntry& destination);
    virtual bool Move(FileEntry& entry, FileEntry& destination);
    virtual ReservedQueryResult ReservedQueryB(FileEntry& entry);
    virtual bool ExistsUnlessFlagged(FileEntry& entry, int flag);
    // Appends the children (all descendants when recursive) that pass the filter; true when the directory
    // exists.
    virtual bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter);
    virtual bool Touch(FileEntry& entry);
    virtual bool Exists(FileEntry& entry);
};
