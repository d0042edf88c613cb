#pragma once

#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <map>

class MemoryFileData;

// Files and folders that exist only in memory, under a prefix ("mem:/" for the file system's own). Keys are
// the paths after the prefix, without leading separators or one trailing one, in lower case; the root is the
// empty key. A file can be open for writing once at a time, and not for reading meanwhile.
class MemoryFileSystemHandler : public FileSystemHandler
{
public:
    // One trailing '/' of the prefix is dropped.
    explicit MemoryFileSystemHandler(const char* prefix);
    ~MemoryFileSystemHandler() override;
    MemoryFileSystemHandler(const MemoryFileSystemHandler&) = delete;
    MemoryFileSystemHandler& operator=(const MemoryFileSystemHandler&) = delete;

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
    const char* GetName() const override { return "Memory"; }
    bool GetParentDirectory(const char* path, EngineString& out) override;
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

    // The key a path names.
    EngineString ToKey(const char* path) const;
    const EngineString& GetPrefix() const { return m_Prefix; }

private:
    enum NodeState
    {
        kNodeOpenForReading = 1,
        kNodeOpenForWriting = 2,
        kNodeClosed = 8,
    };
    struct Node
    {
        MemoryFileData* data = nullptr; // null for a directory
        TimeStamp modificationTime;
        int state = kNodeClosed;
    };
    using NodeMap =
        std::map<EngineString, Node*, std::less<>, stl_allocator<std::pair<const EngineString, Node*>, kMemFile>>;

    // Under the lock.
    Node* Find(const EngineString& key);
    Node* AddNode(const EngineString& key, bool isFile);
    void EraseNode(NodeMap::iterator node);
    bool HasDescendants(const EngineString& key);

    NodeMap m_Nodes;
    Mutex m_Mutex;
    EngineString m_Prefix;
};
