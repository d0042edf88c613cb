#pragma once

#include "Runtime/Files/FileSystemHandler.h"

#include <vector>

// Lets several handlers answer one path space together, asking them from the last added to the first: the
// player data archive's mount adds the local handler, then the archive handler, so the archive answers first.
// A successful Open binds the entry to the handler that opened it, so open-file calls never come back here.
// The handlers are not owned.
class ChainFileSystemHandler : public FileSystemHandler
{
public:
    void AddHandler(FileSystemHandler* handler);
    size_t GetHandlerCount() const { return m_Handlers.size(); }

    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t size) override;
    uint64_t Size(FileEntry& entry) override;

    bool IsOwner(const char* path) override;
    void ToAbsolutePath(EngineString& out, const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Chain"; }
    bool GetParentDirectory(const char* path, EngineString& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsHidden(FileEntry& entry) override;
    bool IsSymbolicLink(FileEntry& entry) override;
    TimeStamp GetModificationTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool ReservedQueryA(FileEntry& entry, bool flag) override;
    bool SetAttributes(FileEntry& entry, uint32_t clearBits, uint32_t setBits) override;
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool MoveToTrash(FileEntry& entry) override;
    bool Canonicalize(FileEntry& entry, FileEntry& out) override;
    bool Lock(FileEntry& entry, FileLockOperation operation) override;
    bool Copy(FileEntry& entry, FileEntry& destination) override;
    bool Move(FileEntry& entry, FileEntry& destination) override;
    ReservedQueryResult ReservedQueryB(FileEntry& entry) override;
    bool ExistsUnlessFlagged(FileEntry& entry, int flag) override;
    bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

private:
    // True at the first handler, from the back, for which ask answers true.
    template <typename Ask> bool AnyAnswersTrue(Ask ask);
    // The first handler, from the back, that has the entry's path; null when none has.
    FileSystemHandler* FirstHolding(FileEntry& entry);

    std::vector<FileSystemHandler*, stl_allocator<FileSystemHandler*, kMemFile>> m_Handlers;
};
