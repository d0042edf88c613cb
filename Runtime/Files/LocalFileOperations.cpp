// The open-file half of the local handler: the entry's open-file data holds the descriptor + 1, so that 0
// means closed and kFailedOpen a failed open.
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Utilities/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uintptr_t kFailedOpen = ~uintptr_t(0);
// One system call moves at most this much; larger requests loop.
constexpr uint64_t kMaxTransferPerCall = uint64_t(1) << 30;

int GetDescriptor(const FileEntry& entry)
{
    if (entry.m_OpenFileData == 0 || entry.m_OpenFileData == kFailedOpen)
        return -1;
    return static_cast<int>(entry.m_OpenFileData - 1);
}

void SetDescriptor(FileEntry& entry, int descriptor)
{
    entry.m_OpenFileData = static_cast<uintptr_t>(descriptor) + 1;
}

int OpenFlagsFor(FileOpenMode mode)
{
    switch (mode) {
    case kFileOpenRead:
        return O_RDONLY;
    case kFileOpenWrite:
    case kFileOpenAppend:
        return O_WRONLY | O_CREAT; // truncated only once the lock is held
    default:
        return O_RDWR | O_CREAT;
    }
}

// Closes the descriptor without disturbing errno, so the caller records the failure that mattered.
void CloseKeepingError(int descriptor)
{
    int saved = errno;
    close(descriptor);
    errno = saved;
}

// Readers share; a file that an exclusive writer holds refuses them (code 9) as it refuses other writers.
bool TakeLockForMode(int descriptor, FileOpenMode mode)
{
    if (mode != kFileOpenRead)
        return flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (flock(descriptor, LOCK_SH | LOCK_NB) != 0)
        return false;
    flock(descriptor, LOCK_UN);
    return true;
}

// Opens the path in the mode, holding the mode's lock; -1 with errno set on failure. Only regular files: the open
// never waits, so a pipe or device named by a path cannot hold the caller up.
int OpenDescriptor(const char* path, FileOpenMode mode)
{
    int descriptor = OpenRegularFile(path, OpenFlagsFor(mode), 0666);
    if (descriptor < 0)
        return -1;
    bool ready = TakeLockForMode(descriptor, mode);
    if (ready && mode == kFileOpenWrite)
        ready = ftruncate(descriptor, 0) == 0;
    if (ready && mode == kFileOpenAppend)
        ready = lseek(descriptor, 0, SEEK_END) >= 0;
    if (!ready) {
        CloseKeepingError(descriptor);
        return -1;
    }
    return descriptor;
}

// Reads until size bytes, the end of the file or an error; false only on an error.
bool ReadFully(int descriptor, uint64_t size, void* buffer, uint64_t& total)
{
    total = 0;
    while (total < size) {
        uint64_t chunk = size - total < kMaxTransferPerCall ? size - total : kMaxTransferPerCall;
        ssize_t done = read(descriptor, static_cast<uint8_t*>(buffer) + total, chunk);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        if (done == 0)
            break;
        total += static_cast<uint64_t>(done);
    }
    return true;
}

bool WriteFully(int descriptor, uint64_t size, const void* buffer, uint64_t& total)
{
    total = 0;
    while (total < size) {
        uint64_t chunk = size - total < kMaxTransferPerCall ? size - total : kMaxTransferPerCall;
        ssize_t done = write(descriptor, static_cast<const uint8_t*>(buffer) + total, chunk);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        total += static_cast<uint64_t>(done);
    }
    return true;
}

int WhenceFor(FileSeekOrigin origin)
{
    switch (origin) {
    case kFileSeekCurrent:
        return SEEK_CUR;
    case kFileSeekEnd:
        return SEEK_END;
    default:
        return SEEK_SET;
    }
}
} // namespace

bool LocalFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, uint32_t)
{
    if (mode < kFileOpenRead || mode > kFileOpenAppend)
        return true;
    if (GetDescriptor(entry) < 0) {
        EngineString path = ToSystemPath(entry.m_Path);
        int descriptor = OpenDescriptor(path.c_str(), mode);
        if (descriptor < 0 && errno == ENOENT && mode == kFileOpenRead) {
            EngineString folded = ToReadablePath(entry.m_Path);
            if (folded != path)
                descriptor = OpenDescriptor(folded.c_str(), mode);
            else
                errno = ENOENT;
        }
        Record(entry, descriptor >= 0);
        if (descriptor < 0) {
            entry.m_OpenFileData = kFailedOpen;
            return false;
        }
        SetDescriptor(entry, descriptor);
    }
    entry.m_OwningHandler = this;
    entry.m_FileHandler = this;
    return true;
}

bool LocalFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    int descriptor = GetDescriptor(entry);
    if (descriptor < 0)
        return false;
    uint64_t total = 0;
    bool succeeded = Record(entry, ReadFully(descriptor, size, buffer, total));
    if (bytesRead)
        *bytesRead = total;
    return succeeded && total > 0;
}

bool LocalFileSystemHandler::MoveTo(FileEntry& entry, uint64_t position)
{
    if (GetDescriptor(entry) < 0 || position > static_cast<uint64_t>(INT64_MAX))
        return false;
    return Record(entry, lseek(GetDescriptor(entry), static_cast<off_t>(position), SEEK_SET) >= 0);
}

bool LocalFileSystemHandler::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                    uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    return MoveTo(entry, position) && Read(entry, size, buffer, bytesRead);
}

bool LocalFileSystemHandler::Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    int descriptor = GetDescriptor(entry);
    if (descriptor < 0)
        return false;
    uint64_t total = 0;
    bool succeeded = Record(entry, WriteFully(descriptor, size, buffer, total));
    if (bytesWritten)
        *bytesWritten = total;
    return succeeded && total == size;
}

bool LocalFileSystemHandler::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                     uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    return MoveTo(entry, position) && Write(entry, size, buffer, bytesWritten);
}

bool LocalFileSystemHandler::Close(FileEntry& entry)
{
    int descriptor = GetDescriptor(entry);
    entry.m_OpenFileData = 0;
    if (descriptor < 0)
        return true;
    return Record(entry, close(descriptor) == 0);
}

bool LocalFileSystemHandler::Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    int descriptor = GetDescriptor(entry);
    if (descriptor < 0)
        return false;
    return Record(entry, lseek(descriptor, static_cast<off_t>(offset), WhenceFor(origin)) >= 0);
}

uint64_t LocalFileSystemHandler::Position(FileEntry& entry)
{
    int descriptor = GetDescriptor(entry);
    if (descriptor < 0)
        return 0;
    off_t position = lseek(descriptor, 0, SEEK_CUR);
    return Record(entry, position >= 0) ? static_cast<uint64_t>(position) : 0;
}

bool LocalFileSystemHandler::SetLength(FileEntry& entry, uint64_t size)
{
    int descriptor = GetDescriptor(entry);
    if (descriptor < 0)
        return false;
    if (size > static_cast<uint64_t>(INT64_MAX)) {
        errno = EFBIG;
        return Record(entry, false);
    }
    return Record(entry, ftruncate(descriptor, static_cast<off_t>(size)) == 0);
}

uint64_t LocalFileSystemHandler::Size(FileEntry& entry)
{
    struct stat info;
    int descriptor = GetDescriptor(entry);
    bool found =
        descriptor >= 0 ? fstat(descriptor, &info) == 0 : stat(ToReadablePath(entry.m_Path).c_str(), &info) == 0;
    if (!Record(entry, found))
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool LocalFileSystemHandler::Lock(FileEntry& entry, FileLockOperation operation)
{
    bool closed = Close(entry);
    if (operation == kFileLockRelease)
        return closed;
    return Open(entry, kFileOpenWrite, 1);
}
