#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <csignal>
#include <vector>

using MonoPathList = std::vector<EngineString, stl_allocator<EngineString, kMemMono>>;

// Loads the runtime library, resolves MonoEntryPoints and starts the runtime with its root domain; true when it
// runs. The library is the given path when that file exists, else the same name in its folder's "x86_64" or "x86",
// else the system's runtime; it is always opened by absolute path. The log path and the flag are not used.
bool LoadMono(const EngineString* assemblyFolders, int folderCount, const EngineString& configFolder,
              const EngineString& libraryPath, const char* logPath, bool flag);
// Clears MonoEntryPoints and releases the library; does nothing harmful when nothing is loaded.
void UnloadMono();
// The runtime's shutdown, once, from the quit sequence; the table stays filled.
void CleanupMonoRuntime();
// True once an unhandled exception has ended the runtime's finalizer thread (no further finalizers run, and the
// runtime's own shutdown is skipped).
bool HasMonoFinalizerThreadEnded();

// The start sequence, called by LoadMono only.
bool InitializeMonoRuntime(const EngineString* assemblyFolders, int folderCount, const EngineString& configFolder,
                           int argumentCount, const char* arguments[]);
void SetupMonoPaths(const EngineString* assemblyFolders, int folderCount, const EngineString& configFolder);
// The given folders, then the system's framework folders, joined with ":"; folders that do not exist are left out.
EngineString BuildMonoAssembliesPath(const EngineString* assemblyFolders, int folderCount);
// Logs the abort, then hands it to the handler that was in place before (the crash handler).
void HandleAbortSignal(int signalNumber, siginfo_t* info, void* context);

// The full path of every assembly folder (the system's framework folders last), "/" separated; filled at start,
// freed at shutdown.
const MonoPathList& GetPlatformAssemblyFolders();

// The library LoadMono opens for a given library path.
EngineString ChooseMonoLibraryPath(const EngineString& libraryPath);
// The runtime's library and framework folders of the system.
const char* GetSystemMonoLibraryPath();
const char* GetSystemMonoFrameworkFolder();
// The system's runtime folders (the library's folder and the framework's parent), where files the data folder
// links to may end; anything else it names must stay inside it.
const EngineString* GetSystemRuntimeFolders();
constexpr int kSystemRuntimeFolderCount = 2;

// The process's arguments from the system, one growing string each.
MonoPathList ReadProcessArguments();

// True between a successful start and CleanupMonoRuntime.
bool IsMonoRuntimeRunning();
