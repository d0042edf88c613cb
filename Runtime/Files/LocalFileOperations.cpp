// The open-file half of the local handler: the entry's open-file data points to the handler's OpenLocalFile,
// 0 meaning closed and kFailedOpen a failed open.
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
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

// The handler keeps the position it reports and reads and writes there with pread/pwrite: one system call per
// transfer instead of a seek and a read, and the descriptor's own offset is never used.
struct OpenLocalFile
{
    OpenLocalFile(int openDescriptor, uint64_t start) : descriptor(openDescriptor), position(start) {}
    int descriptor;
    uint64_t position;
};

OpenLocalFile* GetOpenFile(const FileEntry& entry)
{
    if (entry.m_OpenFileData == 0 || entry.m_OpenFileData == kFailedOpen)
        return nullptr;
    return reinterpret_cast<OpenLocalFile*>(entry.m_OpenFileData);
}

int GetDescriptor(const FileEntry& entry)
{
    OpenLocalFile* file = GetOpenFile(entry);
    return file ? file->descriptor : -1;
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

// Opens the path in the mode, holding the mode's lock, and gives where the mode starts; -1 with errno set on
// failure. Only regular files: the open never waits, so a pipe or device named by a path cannot hold the caller up.
int OpenDescriptor(const char* path, FileOpenMode mode, uint64_t& start)
{
    int descriptor = OpenRegularFile(path, OpenFlagsFor(mode), 0666);
    if (descriptor < 0)
        return -1;
    bool ready = TakeLockForMode(descriptor, mode);
    if (ready && mode == kFileOpenWrite)
        ready = ftruncate(descriptor, 0) == 0;
    start = 0;
    if (ready && mode == kFileOpenAppend) {
        off_t end = lseek(descriptor, 0, SEEK_END);
        ready = end >= 0;
        start = ready ? static_cast<uint64_t>(end) : 0;
    }
    if (!ready) {
        CloseKeepingError(descriptor);
        return -1;
    }
    return descriptor;
}

// Reads at the position until size bytes, the end of the file or an error; false only on an error.
bool ReadFully(int descriptor, uint64_t position, uint64_t size, void* buffer, uint64_t& total)
{
    total = 0;
    while (total < size) {
        uint64_t chunk = size - total < kMaxTransferPerCall ? size - total : kMaxTransferPerCall;
        ssize_t done =
            pread(descriptor, static_cast<uint8_t*>(buffer) + total, chunk, static_cast<off_t>(position + total));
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

bool WriteFully(int descriptor, uint64_t position, uint64_t size, const void* buffer, uint64_t& total)
{
    total = 0;
    while (total < size) {
        uint64_t chunk = size - total < kMaxTransferPerCall ? size - total : kMaxTransferPerCall;
        ssize_t done = pwrite(descriptor, static_cast<const uint8_t*>(buffer) + total, chunk,
                              static_cast<off_t>(position + total));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        total += static_cast<uint64_t>(done);
    }
    return true;
}

// Where a seek from the beginning or the current position lands; EINVAL, as lseek gives, for a target before
// the beginning or past the largest offset.
bool SeekTarget(uint64_t base, int64_t offset, uint64_t& target)
{
    int64_t start = static_cast<int64_t>(base);
    if ((offset > 0 && start > INT64_MAX - offset) || start + offset < 0) {
        errno = EINVAL;
        return false;
    }
    target = static_cast<uint64_t>(start + offset);
    return true;
}
} // namespace

bool LocalFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, uint32_t)
{
    if (mode < kFileOpenRead || mode > kFileOpenAppend)
        return true;
    if (GetDescriptor(entry) < 0) {
        EngineString path = ToSystemPath(entry.m_Path);
        uint64_t start = 0;
        int descriptor = OpenDescriptor(path.c_str(), mode, start);
        if (descriptor < 0 && errno == ENOENT && mode == kFileOpenRead) {
            EngineString folded = ToReadablePath(entry.m_Path);
            if (folded != path)
                descriptor = OpenDescriptor(folded.c_str(), mode, start);
            else
                errno = ENOENT;
        }
        OpenLocalFile* file = descriptor >= 0 ? NewWithLabel<OpenLocalFile>(kMemFile, descriptor, start) : nullptr;
        if (descriptor >= 0 && !file) {
            CloseKeepingError(descriptor);
            errno = ENOMEM;
        }
        if (!Record(entry, file != nullptr)) {
            entry.m_OpenFileData = kFailedOpen;
            return false;
        }
        entry.m_OpenFileData = reinterpret_cast<uintptr_t>(file);
    }
    entry.m_OwningHandler = this;
    entry.m_FileHandler = this;
    return true;
}

bool LocalFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    OpenLocalFile* file = GetOpenFile(entry);
    if (!file)
        return false;
    uint64_t total = 0;
    bool succeeded = Record(entry, ReadFully(file->descriptor, file->position, size, buffer, total));
    file->position += total;
    if (bytesRead)
        *bytesRead = total;
    return succeeded && total > 0;
}

bool LocalFileSystemHandler::MoveTo(FileEntry& entry, uint64_t position)
{
    OpenLocalFile* file = GetOpenFile(entry);
    if (!file || position > static_cast<uint64_t>(INT64_MAX))
        return false;
    file->position = position;
    return Record(entry, true);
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
    OpenLocalFile* file = GetOpenFile(entry);
    if (!file)
        return false;
    uint64_t total = 0;
    bool succeeded = Record(entry, WriteFully(file->descriptor, file->position, size, buffer, total));
    file->position += total;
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
    OpenLocalFile* file = GetOpenFile(entry);
    entry.m_OpenFileData = 0;
    if (!file)
        return true;
    int descriptor = file->descriptor;
    DeleteWithLabel(file, kMemFile);
    return Record(entry, close(descriptor) == 0);
}

// Any origin but the current position and the end counts from the beginning. The end is asked of the system,
// which also gives the errors for a target out of range.
bool LocalFileSystemHandler::Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    OpenLocalFile* file = GetOpenFile(entry);
    if (!file)
        return false;
    if (origin == kFileSeekEnd) {
        off_t target = lseek(file->descriptor, static_cast<off_t>(offset), SEEK_END);
        if (target >= 0)
            file->position = static_cast<uint64_t>(target);
        return Record(entry, target >= 0);
    }
    uint64_t target = 0;
    if (!Record(entry, SeekTarget(origin == kFileSeekCurrent ? file->position : 0, offset, target)))
        return false;
    file->position = target;
    return true;
}

uint64_t LocalFileSystemHandler::Position(FileEntry& entry)
{
    OpenLocalFile* file = GetOpenFile(entry);
    if (!file)
        return 0;
    Record(entry, true);
    return file->position;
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
