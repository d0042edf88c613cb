#include "Runtime/Files/FileSystemHandler.h"

#include "Runtime/Files/FileEntry.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>

bool SetFileEntryInfoPath(FileEntryInfo& info, const char* path)
{
    size_t length = path ? std::strlen(path) : 0;
    const bool fits = length <= kMaxFilePathLength;
    if (!fits)
        length = kMaxFilePathLength;
    if (length > 0)
        std::memcpy(info.path, path, length);
    info.path[length] = '\0';
    return fits;
}

bool PassesEnumerationFilter(const FileEntryInfo& info, uint32_t filter)
{
    if (filter == 0)
        return true;
    uint32_t kindBit;
    if (info.isDirectory)
        kindBit = info.isHidden ? kFileFilterHiddenDirectories : kFileFilterVisibleDirectories;
    else
        kindBit = info.isHidden ? kFileFilterHiddenFiles : kFileFilterVisibleFiles;
    if (filter & kindBit)
        return false;

    const char* slash = std::strrchr(info.path, '/');
    const char* name = slash ? slash + 1 : info.path;
    size_t nameLength = std::strlen(name);
    if (filter & kFileFilterJunkNames) {
        if (name[0] == '.' || CompareIgnoreCase(name, "cvs") == 0 || (nameLength > 0 && name[nameLength - 1] == '~'))
            return false;
    }
    if ((filter & kFileFilterTemporaryFiles) && !info.isDirectory && EndsWithIgnoreCase(name, nameLength, ".tmp", 4))
        return false;
    return true;
}

bool FileHandler::Unsupported(FileEntry& entry)
{
    entry.m_LastError = kFileSystemErrorNotSupported;
    return false;
}

bool FileHandler::Open(FileEntry& entry, FileOpenMode, uint32_t)
{
    return Unsupported(entry);
}

bool FileHandler::Read(FileEntry& entry, uint64_t, void*, uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    return Unsupported(entry);
}

bool FileHandler::ReadAt(FileEntry& entry, uint64_t, uint64_t, void*, uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    return Unsupported(entry);
}

bool FileHandler::Write(FileEntry& entry, uint64_t, const void*, uint64_t* bytesWritten)
{
    ClearByteCount(bytesWritten);
    return Unsupported(entry);
}

bool FileHandler::WriteAt(FileEntry& entry, uint64_t, uint64_t, const void*, uint64_t* bytesWritten)
{
    ClearByteCount(bytesWritten);
    return Unsupported(entry);
}

bool FileHandler::Close(FileEntry& entry)
{
    return Unsupported(entry);
}

bool FileHandler::Seek(FileEntry& entry, int64_t, FileSeekOrigin)
{
    return Unsupported(entry);
}

uint64_t FileHandler::Position(FileEntry& entry)
{
    Unsupported(entry);
    return 0;
}

bool FileHandler::SetLength(FileEntry& entry, uint64_t)
{
    return Unsupported(entry);
}

uint64_t FileHandler::Size(FileEntry& entry)
{
    Unsupported(entry);
    return 0;
}

bool FileSystemHandler::IsOwner(const char*)
{
    return false;
}

void FileSystemHandler::ToAbsolutePath(EngineString& out, const char* path)
{
    out = path ? path : "";
}

bool FileSystemHandler::IsAbsolutePath(const char*)
{
    return false;
}

void FileSystemHandler::Attach(FileEntry& entry)
{
    entry.m_OwningHandler = this;
    entry.m_FileHandler = this;
}

void FileSystemHandler::Detach(FileEntry&)
{
}

bool FileSystemHandler::GetParentDirectory(const char*, EngineString& out)
{
    out.clear();
    return false;
}

const char* FileSystemHandler::GetFileName(const char* path)
{
    if (!path)
        return nullptr;
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '/' || *c == '\\')
            name = c + 1;
    }
    return name;
}

bool FileSystemHandler::IsDirectory(FileEntry& entry)
{
    return Unsupported(entry);
}

bool FileSystemHandler::IsHidden(FileEntry& entry)
{
    return Unsupported(entry);
}

bool FileSystemHandler::IsSymbolicLink(FileEntry& entry)
{
    return Unsupported(entry);
}

TimeStamp FileSystemHandler::GetModificationTime(FileEntry& entry)
{
    Unsupported(entry);
    return TimeStamp();
}

bool FileSystemHandler::IsLocked(FileEntry& entry)
{
    return Unsupported(entry);
}

bool FileSystemHandler::ReservedQueryA(FileEntry&, bool)
{
    return false;
}

bool FileSystemHandler::SetAttributes(FileEntry& entry, uint32_t, uint32_t)
{
    return Unsupported(entry);
}

bool FileSystemHandler::CreateAsFile(FileEntry& entry)
{
    return Unsupported(entry);
}

bool FileSystemHandler::CreateAsDirectory(FileEntry& entry)
{
    return Unsupported(entry);
}

bool FileSystemHandler::Delete(FileEntry& entry, bool)
{
    return Unsupported(entry);
}

bool FileSystemHandler::MoveToTrash(FileEntry& entry)
{
    return Delete(entry, true);
}

bool FileSystemHandler::Canonicalize(FileEntry& entry, FileEntry&)
{
    return Unsupported(entry);
}

bool FileSystemHandler::Lock(FileEntry& entry, FileLockOperation)
{
    return Unsupported(entry);
}

bool FileSystemHandler::Copy(FileEntry& entry, FileEntry&)
{
    return Unsupported(entry);
}

bool FileSystemHandler::Move(FileEntry& entry, FileEntry&)
{
    return Unsupported(entry);
}

ReservedQueryResult FileSystemHandler::ReservedQueryB(FileEntry&)
{
    return ReservedQueryResult();
}

bool FileSystemHandler::ExistsUnlessFlagged(FileEntry&, int)
{
    return false;
}

bool FileSystemHandler::Enumerate(FileEntry& entry, FileEntryInfoList&, bool, uint32_t)
{
    return Unsupported(entry);
}

bool FileSystemHandler::Touch(FileEntry& entry)
{
    return Unsupported(entry);
}

bool FileSystemHandler::Exists(FileEntry& entry)
{
    return Unsupported(entry);
}
