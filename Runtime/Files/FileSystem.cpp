#include "Runtime/Files/FileSystem.h"

#include "Runtime/Files/FileEntry.h"

#include <algorithm>
#include <cstring>

namespace {
FileSystem* g_FileSystem = nullptr;

void DestroyOwnedHandler(FileSystemHandler*& handler)
{
    DeleteWithLabel(handler, kMemFile);
    handler = nullptr;
}
} // namespace

FileSystem::FileSystem(FileSystemHandler* localHandler, FileSystemHandler* memoryHandler)
    : m_DefaultHandler(localHandler), m_LocalHandler(localHandler), m_MemoryHandler(memoryHandler),
      m_MountedHandlers(kMemFile)
{
}

FileSystem::~FileSystem()
{
    SetDefaultHandler(m_LocalHandler);
    DestroyOwnedHandler(m_MemoryHandler);
    DestroyOwnedHandler(m_PlayerDataArchiveHandler);
    DestroyOwnedHandler(m_LocalHandler);
}

FileSystemHandler* FileSystem::FindHandler(const char* path) const
{
    std::shared_lock lock(m_MountedHandlersLock);
    for (size_t i = m_MountedHandlers.size(); i-- > 0;) {
        if (m_MountedHandlers[i]->IsOwner(path))
            return m_MountedHandlers[i];
    }
    return m_DefaultHandler;
}

void FileSystem::Mount(FileSystemHandler* handler)
{
    if (!handler)
        return;
    std::unique_lock lock(m_MountedHandlersLock);
    m_MountedHandlers.push_back(handler);
}

void FileSystem::Unmount(FileSystemHandler* handler)
{
    std::unique_lock lock(m_MountedHandlersLock);
    m_MountedHandlers.erase(std::remove(m_MountedHandlers.begin(), m_MountedHandlers.end(), handler),
                            m_MountedHandlers.end());
}

FileSystemHandler* FileSystem::MountMemoryFileSystem()
{
    MutexLock lock(m_MemoryMountLock);
    if (m_MemoryMountCount++ <= 0)
        Mount(m_MemoryHandler);
    return m_MemoryHandler;
}

bool FileSystem::IsAbsolutePath(const char* path) const
{
    std::shared_lock lock(m_MountedHandlersLock);
    for (FileSystemHandler* handler : m_MountedHandlers) {
        if (handler->IsAbsolutePath(path))
            return true;
    }
    return m_DefaultHandler && m_DefaultHandler->IsAbsolutePath(path);
}

EngineString FileSystem::ToAbsolutePath(const char* path) const
{
    {
        std::shared_lock lock(m_MountedHandlersLock);
        for (FileSystemHandler* handler : m_MountedHandlers) {
            if (handler->IsAbsolutePath(path))
                return EngineString(path);
        }
    }
    EngineString out;
    if (m_DefaultHandler)
        m_DefaultHandler->ToAbsolutePath(out, path);
    else
        out = path;
    return out;
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoList& out, bool recursive, uint32_t filter) const
{
    FileEntry entry(path);
    return entry.m_OwningHandler && entry.m_OwningHandler->Enumerate(entry, out, recursive, filter);
}

bool FileSystem::Delete(const char* path, bool recursive) const
{
    FileEntry entry(path);
    return entry.Delete(recursive);
}

bool FileSystem::SetCurrentDirectory(const char* path, EngineString* previous)
{
    if (previous)
        *previous = m_CurrentDirectory;
    size_t length = path ? strnlen(path, kFilePathBufferSize) : 0;
    if (length > kMaxFilePathLength)
        return false;
    if (length > 0)
        std::memcpy(m_CurrentDirectory, path, length);
    m_CurrentDirectory[length] = '\0';
    return true;
}

void FileSystem::SetDefaultHandler(FileSystemHandler* handler, bool owned)
{
    if (m_OwnedDefaultHandler != handler)
        DestroyOwnedHandler(m_OwnedDefaultHandler);
    m_OwnedDefaultHandler = owned ? handler : nullptr;
    m_DefaultHandler = handler;
}

void FileSystem::SetPlayerDataArchiveHandler(FileSystemHandler* handler)
{
    if (handler == m_PlayerDataArchiveHandler)
        return;
    DestroyOwnedHandler(m_PlayerDataArchiveHandler);
    m_PlayerDataArchiveHandler = handler;
}

FileSystem* CreateFileSystem(FileSystemHandler* localHandler, FileSystemHandler* memoryHandler)
{
    if (g_FileSystem) {
        // The handlers were handed over; a second file system would have owned them.
        DestroyOwnedHandler(localHandler);
        DestroyOwnedHandler(memoryHandler);
        return g_FileSystem;
    }
    g_FileSystem = NewWithLabel<FileSystem>(kMemFile, localHandler, memoryHandler);
    return g_FileSystem;
}

void DestroyFileSystem()
{
    DeleteWithLabel(g_FileSystem, kMemFile);
    g_FileSystem = nullptr;
}

FileSystem* GetFileSystem()
{
    return g_FileSystem;
}

bool FileSystemExists()
{
    return g_FileSystem != nullptr;
}
