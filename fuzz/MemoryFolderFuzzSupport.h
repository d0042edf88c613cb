#pragma once

// A memory folder of a fuzz program's own: files the input becomes are written there, on the process-wide file
// system (over the local handler), and read back through the engine's own file code.
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"

// Makes the file system when there is none and mounts a memory handler for the prefix unless one serves it.
inline void MountFuzzMemoryFolder(const char* prefix)
{
    if (!GetFileSystem())
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    FileSystem& fileSystem = *GetFileSystem();
    if (fileSystem.FindHandler(prefix) == fileSystem.GetDefaultHandler())
        fileSystem.Mount(NewWithLabel<MemoryFileSystemHandler>(kMemFile, prefix));
}
