#pragma once

#include "Runtime/Files/FileSystemHandler.h"

// The default handler: files and folders on the local disk, through POSIX calls. Relative paths are taken
// from the file system's current directory (the process's while none is set). Modes 1 to 3 hold an exclusive
// flock on the file; a conflict gives code 9. Data built on case-insensitive disks may name files in another
// case, so reads (Open mode 0, Exists, Size, IsDirectory) retry a missing path with a case-insensitive match
// per component, taken only when exactly one entry matches at each level. Writes, moves and deletes never fold.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    // The open-file half (LocalFileOperations.cpp).
    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& entry) override;
    // Sets the length absolutely; the position stays where it was.
    bool SetLength(FileEntry& entry, uint64_t size) override;
    uint64_t Size(FileEntry& entry) override;
    // Only for lock files: taking the lock (2) reopens the file for writing, which empties it. 8 releases.
    bool Lock(FileEntry& entry, FileLockOperation operation) override;

    bool IsOwner(const char* path) override;
    void ToAbsolutePath(EngineString& out, const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Local"; }
    bool GetParentDirectory(const char* path, EngineString& out) override;
    bool IsDirectory(FileEntry& entry) override;
    // Hidden means a leading "." in the name.
    bool IsHidden(FileEntry& entry) override;
    bool IsSymbolicLink(FileEntry& entry) override;
    TimeStamp GetModificationTime(FileEntry& entry) override;
    // A file is locked when a trial exclusive lock on a fresh descriptor fails; a folder when a child is.
    bool IsLocked(FileEntry& entry) override;
    // The temporary and not-indexed bits are accepted without effect; hidden cannot be changed (code 15).
    bool SetAttributes(FileEntry& entry, uint32_t clearBits, uint32_t setBits) override;
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDirectory(FileEntry& entry) override;
    // A symbolic link is removed as a link: a recursive delete never descends through it.
    bool Delete(FileEntry& entry, bool recursive) override;
    bool MoveToTrash(FileEntry& entry) override;
    // Removes "." and ".." and repeated separators without asking the disk.
    bool Canonicalize(FileEntry& entry, FileEntry& out) override;
    // Fails when the destination exists.
    bool Copy(FileEntry& entry, FileEntry& destination) override;
    // Replaces an existing destination file.
    bool Move(FileEntry& entry, FileEntry& destination) override;
    bool ExistsUnlessFlagged(FileEntry& entry, int flag) override;
    // Records come sorted by name within each folder; a recursive listing never descends through links. A child
    // whose path is longer than a record holds is left out, so recursive deletes and lock tests, which walk
    // these lists, end: what lies that deep cannot be named through a file entry either.
    bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

    // Folders of the running player.
    EngineString GetExecutablePath();
    EngineString GetExecutableDirectory();
    EngineString GetManagedFolder();
    EngineString GetDataFolder();
    // "Caches" below the user data folder, created when missing; empty without a user data folder.
    EngineString GetCachesFolder();
    // $XDG_CONFIG_HOME (else ~/.config) + "/Orbel", created when missing; empty when neither is known.
    EngineString GetUserDataFolder();

    // The last error is kept per thread, whichever handler instance recorded it.
    static EngineString GetLastErrorText();
    static int GetLastOsError();
    // Bytes available to the caller on the disk that holds the path; prints the failure.
    bool GetFreeDiskSpace(const char* path, uint64_t& freeBytes);
    // Stores 0, or errno when the call failed, as the calling thread's last error and returns it.
    static int RecordOsError(bool succeeded);
    static EngineString ToForwardSlashes(const char* path);

    // The path as the system calls take it: absolute.
    EngineString ToSystemPath(const char* path);

private:
    // IsLocked's walk: the path asked about is followed when it is a link, nothing below it is.
    bool IsLockedBelow(FileEntry& entry, bool followLink);
    // Records the outcome of a system call for the thread and in the entry; returns succeeded.
    bool Record(FileEntry& entry, bool succeeded);
    // Moves an open file's position from its beginning; false without a descriptor.
    bool MoveTo(FileEntry& entry, uint64_t position);
    // The entry's system path, or, for reads of a missing path, its one case-insensitive match.
    EngineString ToReadablePath(const char* path);
    bool DeleteOne(FileEntry& entry, const EngineString& path, bool isDirectory);

    EngineString m_CachedExecutablePath;
    EngineString m_CachedUserDataFolder;
};

// Walks the absolute path component by component; a component missing as spelt is replaced by the one entry
// of its folder that matches it without case. False when a level has no such entry or more than one.
bool FindFoldedPath(const EngineString& path, EngineString& out);

// Maps an errno value to the code an entry keeps.
FileSystemErrorCode FileSystemErrorFromOsError(int osError);

// The running program's path from /proc/self/exe, normalised; empty when the system does not tell.
EngineString ReadExecutablePath();
