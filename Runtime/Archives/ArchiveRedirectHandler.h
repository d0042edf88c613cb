#pragma once

#include "Runtime/Archives/ArchiveFileSystemHandler.h"

// Shows the files of loaded bundles under "archive:/". It serves nothing itself: an entry for a path below the
// prefix is handed to the inner archive handler (or, while there is none, to the default handler). It stands on
// the file system's mounted stack exactly while the inner handler holds an archive.
class ArchiveRedirectHandler : public FileSystemHandler
{
public:
    explicit ArchiveRedirectHandler(const char* prefix);
    ~ArchiveRedirectHandler() override;
    ArchiveRedirectHandler(const ArchiveRedirectHandler&) = delete;
    ArchiveRedirectHandler& operator=(const ArchiveRedirectHandler&) = delete;

    // The reader must be open and stay alive until it is unmounted; the caller keeps its reference.
    bool MountArchive(ArchiveStorageReader& reader);
    // Also closes what the asynchronous read thread holds open below the archive's folder.
    void UnmountArchive(ArchiveStorageReader& reader);
    bool IsMounted() const { return m_Mounted; }
    ArchiveFileSystemHandler* GetInnerHandler() const { return m_Inner; }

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
    void Attach(FileEntry& entry) override;
    void Detach(FileEntry& entry) override;
    const char* GetName() const override { return "ArchiveRedirect"; }
    bool GetParentDirectory(const char* path, EngineString& out) override;
    const char* GetFileName(const char* path) override;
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
    bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) override;
    bool Exists(FileEntry& entry) override;

private:
    EngineString m_Prefix;
    ArchiveFileSystemHandler* m_Inner = nullptr;
    bool m_Mounted = false;
};

// The single handler for "archive:/", made on the first call; a start-up registration entry destroys it.
ArchiveRedirectHandler& GetArchiveRedirectHandler();
// Unmounts and destroys it (what that entry calls); the next GetArchiveRedirectHandler makes a new one.
void DestroyArchiveRedirectHandler();
