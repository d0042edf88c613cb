#pragma once

#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <mutex>
#include <shared_mutex>

// Picks the handler for a path: the mounted handlers, most recently mounted first, then the default handler.
// It owns the local, memory and player-data-archive handlers. The mounted list is read under a shared lock, so a
// thread resolving a path never walks it while a bundle load mounts or unmounts a handler.
class FileSystem
{
public:
    // Takes ownership of both handlers (either may be null until it exists); the local handler is the default.
    FileSystem(FileSystemHandler* localHandler, FileSystemHandler* memoryHandler);
    // Destroys an owned default handler, the memory handler, the player-data-archive
    // handler and the local handler, in that order.
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    FileSystemHandler* FindHandler(const char* path) const;
    // Null is ignored.
    void Mount(FileSystemHandler* handler);
    // Removes every occurrence.
    void Unmount(FileSystemHandler* handler);
    // Counts the users of the memory handler and mounts it for the first one. Returns the memory handler.
    FileSystemHandler* MountMemoryFileSystem();

    bool IsAbsolutePath(const char* path) const;
    EngineString ToAbsolutePath(const char* path) const;
    bool Enumerate(const char* path, FileEntryInfoList& out, bool recursive, uint32_t filter) const;
    bool Delete(const char* path, bool recursive) const;

    const char* GetCurrentDirectory() const { return m_CurrentDirectory; }
    // Refuses (false, value kept) a path longer than kMaxFilePathLength. previous receives the old value.
    bool SetCurrentDirectory(const char* path, EngineString* previous = nullptr);

    FileSystemHandler* GetDefaultHandler() const { return m_DefaultHandler; }
    // The player data archive's mount makes a chain over the archive and the local handler the default. An owned
    // one (made with NewWithLabel(kMemFile)) is destroyed when another replaces it or with the file system.
    void SetDefaultHandler(FileSystemHandler* handler, bool owned = false);
    FileSystemHandler* GetLocalHandler() const { return m_LocalHandler; }
    FileSystemHandler* GetMemoryHandler() const { return m_MemoryHandler; }
    FileSystemHandler* GetPlayerDataArchiveHandler() const { return m_PlayerDataArchiveHandler; }
    // Takes ownership; a handler set before is destroyed.
    void SetPlayerDataArchiveHandler(FileSystemHandler* handler);
    size_t GetMountedHandlerCount() const
    {
        std::shared_lock lock(m_MountedHandlersLock);
        return m_MountedHandlers.size();
    }

private:
    FileSystemHandler* m_DefaultHandler;
    FileSystemHandler* m_OwnedDefaultHandler = nullptr;
    FileSystemHandler* m_LocalHandler;
    FileSystemHandler* m_PlayerDataArchiveHandler = nullptr;
    FileSystemHandler* m_MemoryHandler;
    // Paths are resolved on every thread that opens files while bundle loads mount and unmount handlers.
    mutable std::shared_mutex m_MountedHandlersLock;
    dynamic_array<FileSystemHandler*> m_MountedHandlers;
    Mutex m_MemoryMountLock;
    int32_t m_MemoryMountCount = 0;
    char m_CurrentDirectory[kFilePathBufferSize] = {};
};

// The process-wide file system, created before anything opens a file and destroyed after the last one closes.
// Handlers are owned as FileSystem's constructor says; they must have been made with NewWithLabel(kMemFile).
// When the file system exists already, it is returned and the given handlers are destroyed.
FileSystem* CreateFileSystem(FileSystemHandler* localHandler, FileSystemHandler* memoryHandler);
void DestroyFileSystem();
// Null until created.
FileSystem* GetFileSystem();
bool FileSystemExists();
