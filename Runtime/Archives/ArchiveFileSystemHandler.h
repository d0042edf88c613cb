#pragma once

#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <map>
#include <utility>

// The nodes of mounted archive containers as read-only files and folders below one folder (the prefix). A path
// finds its node once the prefix and one leading '/' are dropped; a node's key is its archive's mount prefix
// followed by its path as the reader validated it. Of two archives with one key the later mounted answers.
// Nothing here writes: every writing operation answers false, Move with last error 15.
class ArchiveFileSystemHandler : public FileSystemHandler
{
public:
    // One trailing '/' of the prefix is dropped.
    explicit ArchiveFileSystemHandler(const char* prefix);
    // Releases the archives mounted by path.
    ~ArchiveFileSystemHandler() override;
    ArchiveFileSystemHandler(const ArchiveFileSystemHandler&) = delete;
    ArchiveFileSystemHandler& operator=(const ArchiveFileSystemHandler&) = delete;

    // Opens the archive and enters its nodes; false when it does not open or its path is mounted already.
    bool MountArchiveFile(const char* archivePath, const char* mountPrefix);
    // The caller keeps its reference; the reader must stay alive while mounted.
    bool AddArchive(ArchiveStorageReader& reader);
    void RemoveArchive(ArchiveStorageReader& reader);
    bool HasArchives();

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
    // A path that is absolute already (below the prefix, or from the root) stays as it is.
    void ToAbsolutePath(EngineString& out, const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Archive"; }
    bool GetParentDirectory(const char* path, EngineString& out) override;
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileEntry& entry) override;
    bool IsHidden(FileEntry& entry) override;
    bool IsSymbolicLink(FileEntry& entry) override;
    TimeStamp GetModificationTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetAttributes(FileEntry& entry, uint32_t clearBits, uint32_t setBits) override;
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool MoveToTrash(FileEntry& entry) override;
    bool Canonicalize(FileEntry& entry, FileEntry& out) override;
    bool Lock(FileEntry& entry, FileLockOperation operation) override;
    bool Copy(FileEntry& entry, FileEntry& destination) override;
    bool Move(FileEntry& entry, FileEntry& destination) override;
    bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

    const EngineString& GetPrefix() const { return m_Prefix; }

private:
    using NodeRef = std::pair<ArchiveStorageReader*, const ArchiveNode*>;
    template <typename Value>
    using StringMap =
        std::map<EngineString, Value, std::less<>, stl_allocator<std::pair<const EngineString, Value>, kMemFile>>;

    // The key a path names (prefix and one leading '/' dropped).
    std::string_view ToKey(const char* path) const;
    // Under the lock; false when no node has the path.
    bool FindNode(const char* path, NodeRef& found);
    void AddArchiveLocked(ArchiveStorageReader& reader);
    void RemoveArchiveLocked(ArchiveStorageReader& reader);

    EngineString m_Prefix;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    StringMap<ArchiveStorageReader*> m_ReadersByPath;
    StringMap<NodeRef> m_Nodes;
    Mutex m_Mutex;
};
