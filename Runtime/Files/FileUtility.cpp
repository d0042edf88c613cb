#include "Runtime/Files/FileUtility.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Hash/GUIDString.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>

namespace {
EngineString AbsolutePathOf(std::string_view path)
{
    return ToAbsolutePath(EngineString(path).c_str());
}
} // namespace

bool IsAbsolutePath(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem && fileSystem->IsAbsolutePath(path);
}

EngineString ToAbsolutePath(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem ? fileSystem->ToAbsolutePath(path) : EngineString(path ? path : "");
}

bool IsFileCreated(std::string_view path)
{
    FileEntry entry(AbsolutePathOf(path).c_str());
    return entry.Exists() && !entry.IsDirectory();
}

bool IsDirectoryCreated(std::string_view path)
{
    FileEntry entry(AbsolutePathOf(path).c_str());
    return entry.Exists() && entry.IsDirectory();
}

bool IsFileOrDirectoryExisting(std::string_view path)
{
    return FileEntry(EngineString(path).c_str()).Exists();
}

bool IsFileLocked(std::string_view path)
{
    return FileEntry(EngineString(path).c_str()).IsLocked();
}

bool CreateDirectoryIfMissing(std::string_view path)
{
    EngineString absolute = AbsolutePathOf(path);
    FileEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    PrintToLog("CreateDirectory '%s' failed: %s\n", absolute.c_str(),
               LocalFileSystemHandler::GetLastErrorText().c_str());
    return false;
}

bool CreateDirectoryRecursive(std::string_view path)
{
    // Nothing to make: callers joining an empty base get success, as for an existing folder.
    if (path.empty())
        return true;
    EngineString parent = GetParentPathName(path);
    if (!parent.empty() && parent != path && !IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
        return false;
    return CreateDirectoryIfMissing(path);
}

namespace {
bool MovePath(std::string_view source, std::string_view target)
{
    FileEntry from(EngineString(source).c_str());
    FileEntry to(EngineString(target).c_str());
    return from.Move(to);
}
} // namespace

bool ParentFolderExists(std::string_view path)
{
    const EngineString parent = GetParentPathNameAnySeparator(path);
    return parent.empty() || IsDirectoryCreated(parent);
}

bool MoveFileOrDirectoryReplacing(std::string_view source, std::string_view target)
{
    const EngineString backup = EngineString(target) + ".bak";
    // Paths are found without regard to case: a rename in other letter case moves the entry onto itself.
    const bool sameEntry = ToLowerAsciiCopy(EngineString(source)) == ToLowerAsciiCopy(EngineString(target));
    const bool replacing = !sameEntry && IsFileOrDirectoryExisting(target);
    if (replacing) {
        // An old backup would block the rename of the target.
        if (IsFileOrDirectoryExisting(backup))
            DeleteFileOrDirectory(backup);
        if (!MovePath(target, backup))
            return false;
    }
    if (!MovePath(source, target)) {
        if (replacing)
            MovePath(backup, target);
        return false;
    }
    if (replacing)
        DeleteFileOrDirectory(backup);
    return true;
}

bool MoveFileOrDirectory(std::string_view source, std::string_view target)
{
    if (!ParentFolderExists(target))
        return false;
    if (IsDirectoryCreated(target) && ToLowerAsciiCopy(EngineString(source)) != ToLowerAsciiCopy(EngineString(target)))
        return false;
    return MoveFileOrDirectoryReplacing(source, target);
}

bool DeleteFileOrDirectory(std::string_view path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem && fileSystem->Delete(EngineString(path).c_str(), true);
}

EngineString CreateTemporaryCacheDirectory(std::string_view base, int attempts)
{
    // Every candidate has the same length: one too long for a path would fail each try alike.
    if (base.size() + 32 > kMaxFilePathLength) {
        ORBEL_WARNING(FormatString("Failed to create temporary cache directory '%.*s...'",
                                   static_cast<int>(std::min<size_t>(base.size(), 64)), base.data())
                          .c_str());
        return EngineString();
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        uint8_t guid[16];
        if (NewGUID(guid) != 0)
            continue;
        const EngineString candidate = EngineString(base) + GUIDToString(guid);
        FileEntry entry(candidate.c_str());
        if (entry.Exists()) {
            ORBEL_WARNING(FormatString("Temporary cache directory '%s' exists", candidate.c_str()).c_str());
            continue;
        }
        if (entry.CreateAsDirectory())
            return candidate;
        ORBEL_WARNING(FormatString("Failed to create temporary cache directory '%s'", candidate.c_str()).c_str());
    }
    return EngineString();
}

uint64_t GetFileLength(std::string_view path)
{
    return FileEntry(EngineString(path).c_str()).Size();
}

bool SetFileFlags(std::string_view path, uint32_t clearBits, uint32_t setBits)
{
    return FileEntry(EngineString(path).c_str()).SetAttributes(clearBits, setBits);
}

uint64_t ReadFromFile(std::string_view path, void* buffer, uint64_t position, uint64_t size)
{
    File file;
    if (!file.Open(EngineString(path).c_str(), kFileOpenRead))
        return 0;
    uint64_t read = file.ReadAt(position, size, buffer);
    file.Close();
    return read;
}

bool ReadTextFile(EngineString& out, std::string_view path)
{
    File file;
    if (!file.Open(EngineString(path).c_str(), kFileOpenRead))
        return false;
    uint64_t size = file.GetSize();
    if (size > out.max_size()) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(size));
    bool whole = size == 0 || file.ReadAt(0, size, out.data()) == size;
    file.Close();
    if (!whole)
        out.clear();
    return whole;
}

bool WriteBytesToFile(const void* buffer, uint64_t size, std::string_view path)
{
    File file;
    if (!file.Open(EngineString(path).c_str(), kFileOpenWrite))
        return false;
    bool written = file.Write(buffer, size);
    file.Close();
    return written;
}

bool GetFolderContents(std::string_view path, uint32_t filter, EngineStringSet& out)
{
    FileSystem* fileSystem = GetFileSystem();
    FileEntryInfoList records(kMemFile);
    if (!fileSystem || !fileSystem->Enumerate(EngineString(path).c_str(), records, false, filter))
        return false;
    for (const FileEntryInfo& record : records)
        out.insert(EngineString(record.path));
    return true;
}

bool SetCurrentDirectory(std::string_view path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem && fileSystem->SetCurrentDirectory(EngineString(path).c_str());
}

EngineString GetCurrentDirectory()
{
    FileSystem* fileSystem = GetFileSystem();
    return EngineString(fileSystem ? fileSystem->GetCurrentDirectory() : "");
}
