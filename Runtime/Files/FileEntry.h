#pragma once

#include "Runtime/Files/FileSystemHandler.h"

#include <cstdint>

class FileAccessor;

enum FileCopyFlags : uint32_t
{
    kCopyDeleteDestinationFirst = 1,
    kCopySucceedWhenSourceExists = 4,
};

enum FileMoveFlags : uint32_t
{
    kMoveOverwrite = 1,
    kMoveKeepBackup = 2,
};

// A path bound to the handler that serves it. Handlers read and write the fields directly; everything else
// goes through the operations, which answer false, 0 or an empty result while the entry is bound to no handler.
class FileEntry
{
public:
    // Empty path, no handler.
    FileEntry();
    // Binds the path to the first mounted handler (most recent first) that claims it as given, else to the
    // default handler; the entry stores the path with '\' turned into '/'. A path longer than
    // kMaxFilePathLength keeps its first characters but stays unbound with last error 14, so that no handler
    // ever acts on the cut path (which may name a parent folder).
    explicit FileEntry(const char* path);
    // Copies the path and both handlers, not the open-file data or the error; the owning handler attaches it.
    FileEntry(const FileEntry& other);
    FileEntry& operator=(const FileEntry& other);
    ~FileEntry();

    const char* GetPath() const { return m_Path; }
    bool IsBound() const { return m_OwningHandler != nullptr; }
    FileSystemErrorCode GetLastError() const { return static_cast<FileSystemErrorCode>(m_LastError); }

    bool Exists();
    bool IsDirectory();
    bool IsDirectoryExisting();
    bool IsLocked();
    bool CreateAsFile();
    bool CreateAsDirectory();
    bool Delete(bool recursive);
    bool SetAttributes(uint32_t clearBits, uint32_t setBits);
    // Asks the file handler, which may differ from the owning handler.
    uint64_t Size();
    // Only within one handler; otherwise last error 10.
    bool Move(FileEntry& destination);
    // Copies a file or a folder tree (FileMove.cpp); with kCopyDeleteDestinationFirst the destination goes first
    // (recursively), with kCopySucceedWhenSourceExists an existing source answers true without copying.
    bool CopyTo(FileEntry& destination, uint32_t flags);
    // Copies, then deletes the source; on failure puts back what it can. Flags go to CopyTo.
    bool MoveWithCopyFallback(FileEntry& destination, uint32_t flags);
    // Renames within one handler, else copies and deletes. kMoveOverwrite is passed on; kMoveKeepBackup keeps an
    // existing destination aside as "<destination>.bak" until the move has succeeded, and puts it back otherwise.
    bool MoveTo(FileEntry& destination, uint32_t flags);

    // On success an accessor given here takes over the entry's open-file data and becomes open.
    bool Lock(FileLockOperation operation, FileAccessor* accessor = nullptr);

    char m_Path[kFilePathBufferSize];
    FileSystemHandler* m_OwningHandler;
    FileHandler* m_FileHandler;
    // Owned by the file handler while the entry is open (a descriptor, or a heap object of the handler's).
    uintptr_t m_OpenFileData;
    int32_t m_LastError;

private:
    void CopyBindingFrom(const FileEntry& other);
    void Release();
};
