#include "Runtime/Files/LocalFileSystemHandler.h"

#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {
thread_local int t_LastOsError = 0;

constexpr int kRemoveAttempts = 5;
constexpr double kRetryPause = 0.01;

TimeStamp ToTimeStamp(const struct timespec& time)
{
    TimeStamp stamp;
    uint64_t seconds = time.tv_sec > 0 ? static_cast<uint64_t>(time.tv_sec) : 0;
    stamp.secondsHigh = static_cast<uint16_t>(seconds >> 32);
    stamp.secondsLow = static_cast<uint32_t>(seconds);
    stamp.subSecond = static_cast<uint16_t>(static_cast<uint64_t>(time.tv_nsec) * 65536 / 1000000000);
    return stamp;
}

const char* NameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The names in a folder, without "." and "..", sorted; false when it cannot be listed.
bool ListNames(const char* folder, std::vector<std::string>& names)
{
    DIR* directory = opendir(folder);
    if (!directory)
        return false;
    while (dirent* child = readdir(directory)) {
        if (std::strcmp(child->d_name, ".") != 0 && std::strcmp(child->d_name, "..") != 0)
            names.emplace_back(child->d_name);
    }
    int saved = errno;
    closedir(directory);
    errno = saved;
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace

bool FindFoldedPath(const EngineString& path, EngineString& out)
{
    out = "/";
    size_t position = 1;
    while (position <= path.size()) {
        size_t end = path.find('/', position);
        if (end == EngineString::npos)
            end = path.size();
        std::string component(path.c_str() + position, end - position);
        position = end + 1;
        if (component.empty())
            continue;
        EngineString candidate = AppendPathName(out, component);
        struct stat info;
        if (lstat(candidate.c_str(), &info) == 0) {
            out = candidate;
            continue;
        }
        std::vector<std::string> names;
        if (!ListNames(out.c_str(), names))
            return false;
        const std::string* match = nullptr;
        for (const std::string& name : names) {
            if (CompareIgnoreCase(name.c_str(), component.c_str()) != 0)
                continue;
            if (match)
                return false;
            match = &name;
        }
        if (!match)
            return false;
        out = AppendPathName(out, *match);
    }
    return true;
}

namespace {
// Joins what is left of a path with "." and ".." applied; a ".." above an absolute root is dropped.
EngineString NormalisePath(const char* path)
{
    bool absolute = path[0] == '/';
    std::vector<std::string> components;
    const char* cursor = path;
    while (*cursor) {
        const char* end = cursor;
        while (*end && *end != '/')
            ++end;
        std::string component(cursor, end - cursor);
        cursor = *end ? end + 1 : end;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!components.empty() && components.back() != "..")
                components.pop_back();
            else if (!absolute)
                components.push_back(component);
            continue;
        }
        components.push_back(component);
    }
    EngineString out(absolute ? "/" : "");
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            out += '/';
        out += components[i].c_str();
    }
    return out;
}

// What a read-only attribute is here: no owner write bit. Cleared before a retry.
void ClearReadOnly(const char* path)
{
    struct stat info;
    if (lstat(path, &info) == 0 && !S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR))
        chmod(path, info.st_mode | S_IWUSR);
}

bool CopyContents(int source, int destination)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(source, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(destination, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
    }
}
} // namespace

FileSystemErrorCode FileSystemErrorFromOsError(int osError)
{
    switch (osError) {
    case 0:
        return kFileSystemErrorNone;
    case ENOENT:
    case ENOTDIR:
        return kFileSystemErrorNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: // a lock conflict
        return kFileSystemErrorAccessDenied;
    case EXDEV:
        return kFileSystemErrorDifferentHandlers;
    case ENOTSUP:
        return kFileSystemErrorNotSupported;
    default:
        return kFileSystemErrorFailure;
    }
}

int LocalFileSystemHandler::RecordOsError(bool succeeded)
{
    t_LastOsError = succeeded ? 0 : errno;
    return t_LastOsError;
}

int LocalFileSystemHandler::GetLastOsError()
{
    return t_LastOsError;
}

bool LocalFileSystemHandler::Record(FileEntry& entry, bool succeeded)
{
    entry.m_LastError = FileSystemErrorFromOsError(RecordOsError(succeeded));
    return succeeded;
}

EngineString LocalFileSystemHandler::ToSystemPath(const char* path)
{
    EngineString out;
    ToAbsolutePath(out, path);
    return out;
}

EngineString LocalFileSystemHandler::ToReadablePath(const char* path)
{
    EngineString exact = ToSystemPath(path);
    struct stat info;
    if (exact.empty() || lstat(exact.c_str(), &info) == 0 || errno != ENOENT)
        return exact;
    EngineString folded;
    if (exact[0] == '/' && FindFoldedPath(exact, folded))
        return folded;
    errno = ENOENT;
    return exact;
}

bool LocalFileSystemHandler::IsOwner(const char*)
{
    return true;
}

void LocalFileSystemHandler::ToAbsolutePath(EngineString& out, const char* path)
{
    if (!path || !*path) {
        out.clear();
        return;
    }
    if (path[0] == '/' || IsAbsolutePath(path)) {
        out = path;
        return;
    }
    FileSystem* fileSystem = GetFileSystem();
    const char* current = fileSystem ? fileSystem->GetCurrentDirectory() : "";
    if (*current) {
        out = AppendPathName(current, path);
        return;
    }
    char buffer[PATH_MAX];
    out = getcwd(buffer, sizeof(buffer)) ? AppendPathName(buffer, path) : EngineString(path);
}

bool LocalFileSystemHandler::IsAbsolutePath(const char* path)
{
    if (!path || !path[0] || !path[1])
        return false;
    return path[1] == ':' || path[0] == '/' || path[0] == '\\';
}

bool LocalFileSystemHandler::GetParentDirectory(const char* path, EngineString& out)
{
    EngineString trimmed = ToForwardSlashes(path);
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    if (slash == EngineString::npos)
        return false;
    out = trimmed.substr(0, slash);
    return true;
}

bool LocalFileSystemHandler::IsDirectory(FileEntry& entry)
{
    struct stat info;
    int saved = t_LastOsError;
    bool isDirectory = stat(ToReadablePath(entry.m_Path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    t_LastOsError = saved;
    return isDirectory;
}

bool LocalFileSystemHandler::IsHidden(FileEntry& entry)
{
    EngineString path = NormalisePath(ToSystemPath(entry.m_Path).c_str());
    return NameOf(path.c_str())[0] == '.';
}

bool LocalFileSystemHandler::IsSymbolicLink(FileEntry& entry)
{
    struct stat info;
    return lstat(ToSystemPath(entry.m_Path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TimeStamp LocalFileSystemHandler::GetModificationTime(FileEntry& entry)
{
    struct stat info;
    if (!Record(entry, stat(ToSystemPath(entry.m_Path).c_str(), &info) == 0))
        return TimeStamp();
    return ToTimeStamp(info.st_mtim);
}

bool LocalFileSystemHandler::IsLocked(FileEntry& entry)
{
    return IsLockedBelow(entry, true);
}

bool LocalFileSystemHandler::IsLockedBelow(FileEntry& entry, bool followLink)
{
    EngineString path = ToSystemPath(entry.m_Path);
    struct stat info;
    if ((followLink ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0)
        return false;
    if (S_ISDIR(info.st_mode)) {
        FileEntryInfoList children(kMemFile);
        if (!Enumerate(entry, children, false, 0))
            return false;
        // Links inside are not followed: one to a parent folder would never end the walk.
        for (const FileEntryInfo& child : children) {
            FileEntry childEntry(child.path);
            if (IsLockedBelow(childEntry, false))
                return true;
        }
        return false;
    }
    // Only a regular file holds a lock; opening a pipe would wait for a writer.
    if (!S_ISREG(info.st_mode))
        return false;
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return true;
    bool locked = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    close(descriptor);
    return locked;
}

bool LocalFileSystemHandler::SetAttributes(FileEntry& entry, uint32_t clearBits, uint32_t setBits)
{
    struct stat info;
    if (!Record(entry, lstat(ToSystemPath(entry.m_Path).c_str(), &info) == 0))
        return false;
    bool hidden = IsHidden(entry);
    if (((setBits & kFileAttributeHidden) && !hidden) || ((clearBits & kFileAttributeHidden) && hidden)) {
        errno = ENOTSUP;
        return Record(entry, false);
    }
    return true;
}

bool LocalFileSystemHandler::CreateAsFile(FileEntry& entry)
{
    int descriptor = open(ToSystemPath(entry.m_Path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (!Record(entry, descriptor >= 0))
        return false;
    close(descriptor);
    return true;
}

bool LocalFileSystemHandler::CreateAsDirectory(FileEntry& entry)
{
    EngineString path = ToSystemPath(entry.m_Path);
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    return Record(entry, mkdir(path.c_str(), 0777) == 0);
}

bool LocalFileSystemHandler::DeleteOne(FileEntry& entry, const EngineString& path, bool isDirectory)
{
    for (int attempt = 1;; ++attempt) {
        bool removed = (isDirectory ? rmdir(path.c_str()) : unlink(path.c_str())) == 0;
        if (Record(entry, removed))
            return true;
        if (entry.m_LastError != kFileSystemErrorAccessDenied || attempt == kRemoveAttempts)
            return false;
        ClearReadOnly(path.c_str());
        Thread::Sleep(kRetryPause);
    }
}

bool LocalFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    EngineString path = ToSystemPath(entry.m_Path);
    struct stat info;
    if (!Record(entry, lstat(path.c_str(), &info) == 0))
        return false;
    bool isDirectory = S_ISDIR(info.st_mode); // lstat: a link to a folder is removed as a link
    if (isDirectory && recursive) {
        FileEntryInfoList children(kMemFile);
        if (!Enumerate(entry, children, false, 0))
            return false;
        for (const FileEntryInfo& child : children) {
            FileEntry childEntry(child.path);
            if (!Delete(childEntry, true)) {
                entry.m_LastError = childEntry.m_LastError;
                return false;
            }
        }
    }
    return DeleteOne(entry, path, isDirectory);
}

bool LocalFileSystemHandler::MoveToTrash(FileEntry& entry)
{
    if (!entry.Exists())
        return false;
    Delete(entry, true);
    struct stat info;
    return lstat(ToSystemPath(entry.m_Path).c_str(), &info) != 0;
}

bool LocalFileSystemHandler::Canonicalize(FileEntry& entry, FileEntry& out)
{
    out = FileEntry(NormalisePath(entry.m_Path).c_str());
    return true;
}

bool LocalFileSystemHandler::Copy(FileEntry& entry, FileEntry& destination)
{
    EngineString from = ToSystemPath(entry.m_Path);
    EngineString to = ToSystemPath(destination.m_Path);
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (!Record(entry, source >= 0))
        return false;
    struct stat info;
    mode_t mode = fstat(source, &info) == 0 ? (info.st_mode & 07777) : 0666;
    int target = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (!Record(entry, target >= 0)) {
        close(source);
        return false;
    }
    bool copied = CopyContents(source, target);
    int saved = errno;
    close(source);
    copied = close(target) == 0 && copied;
    if (!copied) {
        unlink(to.c_str());
        errno = saved;
    }
    return Record(entry, copied);
}

bool LocalFileSystemHandler::Move(FileEntry& entry, FileEntry& destination)
{
    EngineString from = ToSystemPath(entry.m_Path);
    EngineString to = ToSystemPath(destination.m_Path);
    for (int attempt = 1;; ++attempt) {
        bool moved = rename(from.c_str(), to.c_str()) == 0;
        Record(entry, moved);
        destination.m_LastError = entry.m_LastError;
        if (moved)
            return true;
        if (entry.m_LastError != kFileSystemErrorAccessDenied || attempt == kRemoveAttempts)
            return false;
        ClearReadOnly(from.c_str());
        Thread::Sleep(kRetryPause);
        ClearReadOnly(to.c_str());
        Thread::Sleep(kRetryPause);
    }
}

bool LocalFileSystemHandler::ExistsUnlessFlagged(FileEntry& entry, int flag)
{
    return flag == 0 && Exists(entry);
}

bool LocalFileSystemHandler::Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter)
{
    EngineString folder(entry.m_Path);
    EngineString prefix = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    std::vector<std::string> names;
    if (!Record(entry, ListNames(ToSystemPath(folder.c_str()).c_str(), names)))
        return false;
    EngineString systemPrefix = ToSystemPath(prefix.c_str());
    if (systemPrefix.empty() || systemPrefix.back() != '/')
        systemPrefix += '/';
    for (const std::string& name : names) {
        EngineString childPath = systemPrefix + name.c_str();
        struct stat linkInfo;
        if (lstat(childPath.c_str(), &linkInfo) != 0)
            continue; // gone meanwhile
        struct stat info = linkInfo;
        bool isLink = S_ISLNK(linkInfo.st_mode);
        if (isLink && stat(childPath.c_str(), &info) != 0)
            info = linkInfo; // a dangling link counts as a file
        FileEntryInfo record;
        // Nested folders can outgrow the record: a cut path would name a folder above the child (its parent, once
        // cut to the parent's length), and a caller walking the tree would visit that folder again without end.
        if (!SetFileEntryInfoPath(record, (prefix + name.c_str()).c_str()))
            continue;
        record.modificationTime = ToTimeStamp(info.st_mtim);
        record.isDirectory = S_ISDIR(info.st_mode);
        record.isSymbolicLink = isLink;
        record.isHidden = name[0] == '.';
        if (!PassesEnumerationFilter(record, filter))
            continue;
        out.push_back(record);
        if (record.isDirectory && recursive && !isLink) {
            FileEntry child(record.path);
            if (!Enumerate(child, out, true, filter))
                return false;
        }
    }
    return true;
}

bool LocalFileSystemHandler::Touch(FileEntry& entry)
{
    int descriptor = open(ToSystemPath(entry.m_Path).c_str(), O_WRONLY | O_CLOEXEC);
    if (!Record(entry, descriptor >= 0))
        return false;
    bool touched = futimens(descriptor, nullptr) == 0;
    int saved = errno;
    close(descriptor);
    errno = saved;
    return Record(entry, touched);
}

bool LocalFileSystemHandler::Exists(FileEntry& entry)
{
    struct stat info;
    return Record(entry, stat(ToReadablePath(entry.m_Path).c_str(), &info) == 0);
}

EngineString ReadExecutablePath()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return EngineString();
    return NormalisePath(EngineString(buffer, static_cast<size_t>(length)).c_str());
}

EngineString LocalFileSystemHandler::GetExecutablePath()
{
    if (m_CachedExecutablePath.empty())
        m_CachedExecutablePath = ReadExecutablePath();
    return m_CachedExecutablePath;
}

EngineString LocalFileSystemHandler::GetExecutableDirectory()
{
    return GetParentPathName(GetExecutablePath());
}

EngineString LocalFileSystemHandler::GetManagedFolder()
{
    return AppendPathName(GetDataFolder(), "Managed");
}

EngineString LocalFileSystemHandler::GetDataFolder()
{
    return GetDataFolderPath();
}

EngineString LocalFileSystemHandler::GetCachesFolder()
{
    EngineString userData = GetUserDataFolder();
    if (userData.empty())
        return userData;
    EngineString caches = AppendPathName(userData, "Caches");
    CreateDirectoryIfMissing(caches);
    return caches;
}

EngineString LocalFileSystemHandler::GetUserDataFolder()
{
    if (m_CachedUserDataFolder.empty()) {
        EngineString config = GetUserConfigFolder();
        if (!config.empty()) {
            m_CachedUserDataFolder = AppendPathName(config, "Orbel");
            // A fresh account may have no configuration folder yet.
            CreateDirectoryRecursive(m_CachedUserDataFolder);
        }
    }
    return m_CachedUserDataFolder;
}

EngineString LocalFileSystemHandler::GetLastErrorText()
{
    return GetWindowsErrorText(GetLastOsError());
}

bool LocalFileSystemHandler::GetFreeDiskSpace(const char* path, uint64_t& freeBytes)
{
    struct statvfs info;
    if (RecordOsError(statvfs(path, &info) == 0) != 0) {
        PrintToLog("GetDiskFreeSpaceEx failed with err '%s'; path was %s\n", GetLastErrorText().c_str(), path);
        return false;
    }
    freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

EngineString LocalFileSystemHandler::ToForwardSlashes(const char* path)
{
    EngineString out(path ? path : "");
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}
