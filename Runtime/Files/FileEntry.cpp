#include "Runtime/Files/FileEntry.h"

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include <cstring>

FileEntry::FileEntry() : m_OwningHandler(nullptr), m_FileHandler(nullptr), m_OpenFileData(0), m_LastError(0)
{
    m_Path[0] = '\0';
}

FileEntry::FileEntry(const char* path) : FileEntry()
{
    size_t length = path ? strnlen(path, kFilePathBufferSize) : 0;
    size_t kept = length > kMaxFilePathLength ? kMaxFilePathLength : length;
    if (kept > 0)
        std::memcpy(m_Path, path, kept);
    m_Path[kept] = '\0';
    ConvertBackslashesToSlashes(m_Path);
    if (length > kMaxFilePathLength) {
        m_LastError = kFileSystemErrorFailure;
        return;
    }
    FileSystem* fileSystem = GetFileSystem();
    if (!fileSystem)
        return;
    // Handlers decide ownership on the caller's own spelling (a prefix such as "mem:/" may carry '\').
    if (FileSystemHandler* handler = fileSystem->FindHandler(path ? path : ""))
        handler->Attach(*this);
}

FileEntry::FileEntry(const FileEntry& other) : FileEntry()
{
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    CopyBindingFrom(other);
}

FileEntry& FileEntry::operator=(const FileEntry& other)
{
    if (this == &other)
        return *this;
    Release();
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    CopyBindingFrom(other);
    return *this;
}

FileEntry::~FileEntry()
{
    Release();
}

void FileEntry::CopyBindingFrom(const FileEntry& other)
{
    m_OwningHandler = other.m_OwningHandler;
    m_FileHandler = other.m_FileHandler;
    m_OpenFileData = 0;
    m_LastError = 0;
    if (m_OwningHandler)
        m_OwningHandler->Attach(*this);
}

void FileEntry::Release()
{
    FileSystemHandler* owner = m_OwningHandler;
    m_OwningHandler = nullptr;
    m_FileHandler = nullptr;
    if (owner)
        owner->Detach(*this);
}

bool FileEntry::Exists()
{
    return m_OwningHandler && m_OwningHandler->Exists(*this);
}

bool FileEntry::IsDirectory()
{
    return m_OwningHandler && m_OwningHandler->IsDirectory(*this);
}

bool FileEntry::IsDirectoryExisting()
{
    return m_OwningHandler && m_OwningHandler->IsDirectory(*this) && m_OwningHandler->Exists(*this);
}

bool FileEntry::IsLocked()
{
    return m_OwningHandler && m_OwningHandler->IsLocked(*this);
}

bool FileEntry::CreateAsFile()
{
    return m_OwningHandler && m_OwningHandler->CreateAsFile(*this);
}

bool FileEntry::CreateAsDirectory()
{
    return m_OwningHandler && m_OwningHandler->CreateAsDirectory(*this);
}

bool FileEntry::Delete(bool recursive)
{
    return m_OwningHandler && m_OwningHandler->Delete(*this, recursive);
}

bool FileEntry::SetAttributes(uint32_t clearBits, uint32_t setBits)
{
    return m_OwningHandler && m_OwningHandler->SetAttributes(*this, clearBits, setBits);
}

uint64_t FileEntry::Size()
{
    if (!m_OwningHandler || !m_FileHandler)
        return 0;
    return m_FileHandler->Size(*this);
}

bool FileEntry::Move(FileEntry& destination)
{
    if (!m_OwningHandler)
        return false;
    if (m_OwningHandler != destination.m_OwningHandler || m_FileHandler != destination.m_FileHandler) {
        m_LastError = kFileSystemErrorDifferentHandlers;
        return false;
    }
    return m_OwningHandler->Move(*this, destination);
}

bool FileEntry::Lock(FileLockOperation operation, FileAccessor* accessor)
{
    if (!m_OwningHandler || !m_OwningHandler->Lock(*this, operation))
        return false;
    if (accessor) {
        accessor->Close();
        accessor->m_Entry = *this;
        accessor->m_Entry.m_OpenFileData = m_OpenFileData;
        accessor->m_IsOpen = true;
        m_OpenFileData = 0;
    }
    return true;
}
