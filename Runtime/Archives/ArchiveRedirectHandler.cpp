#include "Runtime/Archives/ArchiveRedirectHandler.h"

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include <cstring>

namespace {
constexpr const char* kArchiveRedirectPrefix = "archive:/";

ArchiveRedirectHandler* g_ArchiveRedirectHandler = nullptr;

void DestroyArchiveRedirectHandlerCallback(void*)
{
    DestroyArchiveRedirectHandler();
}

const StartupRegistrar g_ArchiveRedirectRegistration(nullptr, &DestroyArchiveRedirectHandlerCallback);

bool NotSupported(FileEntry& entry)
{
    entry.m_LastError = kFileSystemErrorNotSupported;
    return false;
}
} // namespace

ArchiveRedirectHandler& GetArchiveRedirectHandler()
{
    if (!g_ArchiveRedirectHandler)
        g_ArchiveRedirectHandler = NewWithLabel<ArchiveRedirectHandler>(kMemFile, kArchiveRedirectPrefix);
    return *g_ArchiveRedirectHandler;
}

void DestroyArchiveRedirectHandler()
{
    ArchiveRedirectHandler* handler = g_ArchiveRedirectHandler;
    g_ArchiveRedirectHandler = nullptr;
    if (handler && handler->IsMounted()) {
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->Unmount(handler);
    }
    DeleteWithLabel(handler, kMemFile);
}

ArchiveRedirectHandler::ArchiveRedirectHandler(const char* prefix) : m_Prefix(prefix ? prefix : "")
{
}

ArchiveRedirectHandler::~ArchiveRedirectHandler()
{
    DeleteWithLabel(m_Inner, kMemFile);
}

bool ArchiveRedirectHandler::MountArchive(ArchiveStorageReader& reader)
{
    FileSystem* fileSystem = GetFileSystem();
    if (!m_Mounted && fileSystem) {
        fileSystem->Mount(this);
        m_Mounted = true;
    }
    if (!m_Inner)
        m_Inner = NewWithLabel<ArchiveFileSystemHandler>(kMemFile, m_Prefix.c_str());
    const bool added = m_Inner && m_Inner->AddArchive(reader);
    if (!added && m_Mounted && (!m_Inner || !m_Inner->HasArchives())) {
        if (fileSystem)
            fileSystem->Unmount(this);
        m_Mounted = false;
    }
    return added;
}

void ArchiveRedirectHandler::UnmountArchive(ArchiveStorageReader& reader)
{
    if (!m_Inner)
        return;
    m_Inner->RemoveArchive(reader);
    // The read thread keeps the files it read open, each holding the reader: left there, an unloaded bundle's data
    // would stay open, and a later archive mounted with the same names would be read ahead from this one.
    EngineString folder = m_Prefix;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    CloseAsyncCachedFilesUnder((folder + reader.GetMountPrefix()).c_str());
    if (m_Mounted && !m_Inner->HasArchives()) {
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->Unmount(this);
        m_Mounted = false;
    }
}

bool ArchiveRedirectHandler::Open(FileEntry&, FileOpenMode, uint32_t)
{
    return false;
}

bool ArchiveRedirectHandler::Read(FileEntry&, uint64_t, void*, uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    return false;
}

bool ArchiveRedirectHandler::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead)
{
    ClearByteCount(bytesRead);
    return false;
}

bool ArchiveRedirectHandler::Write(FileEntry&, uint64_t, const void*, uint64_t* bytesWritten)
{
    ClearByteCount(bytesWritten);
    return false;
}

bool ArchiveRedirectHandler::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten)
{
    ClearByteCount(bytesWritten);
    return false;
}

bool ArchiveRedirectHandler::Close(FileEntry&)
{
    return false;
}

bool ArchiveRedirectHandler::Seek(FileEntry&, int64_t, FileSeekOrigin)
{
    return false;
}

uint64_t ArchiveRedirectHandler::Position(FileEntry&)
{
    return 0;
}

bool ArchiveRedirectHandler::SetLength(FileEntry&, uint64_t)
{
    return false;
}

uint64_t ArchiveRedirectHandler::Size(FileEntry&)
{
    return 0;
}

bool ArchiveRedirectHandler::IsOwner(const char* path)
{
    return path && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

void ArchiveRedirectHandler::ToAbsolutePath(EngineString& out, const char* path)
{
    out = IsAbsolutePath(path) ? EngineString(path) : AppendPathName(m_Prefix, path ? path : "");
}

bool ArchiveRedirectHandler::IsAbsolutePath(const char* path)
{
    return IsOwner(path);
}

void ArchiveRedirectHandler::Attach(FileEntry& entry)
{
    // The entry keeps its whole path; the inner handler drops the prefix itself when it looks a node up.
    if (m_Inner) {
        m_Inner->Attach(entry);
        return;
    }
    FileSystem* fileSystem = GetFileSystem();
    if (FileSystemHandler* fallback = fileSystem ? fileSystem->GetDefaultHandler() : nullptr)
        fallback->Attach(entry);
}

void ArchiveRedirectHandler::Detach(FileEntry&)
{
}

bool ArchiveRedirectHandler::GetParentDirectory(const char*, EngineString& out)
{
    out.clear();
    return false;
}

const char* ArchiveRedirectHandler::GetFileName(const char*)
{
    return nullptr;
}

bool ArchiveRedirectHandler::IsDirectory(FileEntry&)
{
    return false;
}

bool ArchiveRedirectHandler::IsHidden(FileEntry& entry)
{
    return NotSupported(entry);
}

bool ArchiveRedirectHandler::IsSymbolicLink(FileEntry& entry)
{
    return NotSupported(entry);
}

TimeStamp ArchiveRedirectHandler::GetModificationTime(FileEntry& entry)
{
    NotSupported(entry);
    return TimeStamp();
}

bool ArchiveRedirectHandler::IsLocked(FileEntry& entry)
{
    return NotSupported(entry);
}

bool ArchiveRedirectHandler::SetAttributes(FileEntry&, uint32_t, uint32_t)
{
    return false;
}

bool ArchiveRedirectHandler::CreateAsFile(FileEntry&)
{
    return false;
}

bool ArchiveRedirectHandler::CreateAsDirectory(FileEntry&)
{
    return false;
}

bool ArchiveRedirectHandler::Delete(FileEntry&, bool)
{
    return false;
}

bool ArchiveRedirectHandler::MoveToTrash(FileEntry& entry)
{
    Delete(entry, true);
    return true;
}

bool ArchiveRedirectHandler::Enumerate(FileEntry&, FileEntryInfoList&, bool, uint32_t)
{
    return false;
}

bool ArchiveRedirectHandler::Exists(FileEntry&)
{
    return false;
}
