#include "Runtime/Mono/MonoRuntime.h"

#include "Platform/Win32/FatalError.h"
#include "Runtime/Files/DataPath.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Logging/ScriptingLogForwarder.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoObjectScripting.h"
#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObjectCreation.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kSystemConfigFolder = "/etc";
// The runtime's native helper (files, sockets, time zones of the base library), beside the runtime library, and
// the names assemblies ask for it by.
constexpr const char* kNativeHelperName = "libmono-native.so";
constexpr const char* const kNativeHelperImports[] = {"System.Native", "System.Net.Security.Native"};
MonoPathList* g_PlatformAssemblyFolders = nullptr;
bool g_RuntimeRunning = false;
struct sigaction g_PreviousAbortAction;
bool g_AbortHandlerInstalled = false;
// The process's signal actions before the runtime started.
struct sigaction g_HostSignalActions[NSIG];
// Set once an unhandled exception has ended the runtime's finalizer thread: the runtime's own shutdown would then
// wait for that thread in vain.
std::atomic<bool> g_FinalizerThreadEnded{false};

// A path the loader opens without consulting its search path.
EngineString AsLoadablePath(const EngineString& path)
{
    if (path.find('/') != EngineString::npos)
        return path;
    return "./" + path;
}

// The system's error code for a library that cannot be opened: the file's own error, else not loadable.
int LibraryLoadErrorCode(const EngineString& path)
{
    return access(path.c_str(), R_OK) != 0 ? errno : ENOEXEC;
}

// Checked directly: the runtime loads before the engine's file system exists.
bool IsRegularFile(const EngineString& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFolder(const EngineString& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

EngineString FullPathOf(const EngineString& folder)
{
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved))
        return resolved;
    // A folder that does not exist keeps its given form.
    return folder;
}

// The script exception's report through the engine's log; the runtime's own text when the engine's managed
// helpers are not there yet.
void LogUnhandledException(MonoObject* exception, const char* prefix)
{
    if (GetMonoManager() && HasCommonScriptingClasses()) {
        LogScriptingException(exception, 0, prefix);
        return;
    }
    const EngineString text = EngineString(prefix) + GetMonoObjectText(exception);
    ORBEL_ERROR(text.c_str());
}

// The runtime calls this for an exception nothing caught on a thread of its own (a script's thread, a thread-pool
// worker, the finalizer), once the thread's managed code has unwound, and aborts the process if it returns. Ending
// only that thread keeps the game running. The engine's own calls into managed code catch their exceptions; should
// one reach here on the main thread anyway, the game cannot go on without it, so the runtime's abort follows.
void HandleUnhandledException(MonoObject* exception, void*)
{
    if (IsMainThread()) {
        LogUnhandledException(exception, "An unhandled exception reached the main thread: ");
        return;
    }
    if (IsMonoFinalizerThread()) {
        g_FinalizerThreadEnded = true;
        LogUnhandledException(exception, "An unhandled exception in a finalizer ended the finalizer thread; no "
                                         "further finalizers run: ");
    } else {
        LogUnhandledException(exception, "An unhandled exception ended a script thread: ");
    }
    Mono().mono_thread_exit();
}

// A native crash must never start a program: the runtime's crash report would start a debugger and a watchdog
// found beside the configuration folder (which the game's data folder names) and leave command files in the
// temporary folder. The option is added to any the environment gives.
void TurnOffCrashTimeDebugger()
{
    constexpr const char* kNoDebugger = "no-gdb-backtrace";
    const char* given = getenv("MONO_DEBUG");
    std::string options = given ? given : "";
    if (!options.empty())
        options += ",";
    options += kNoDebugger;
    setenv("MONO_DEBUG", options.c_str(), 1);
}

void InstallAbortHandler()
{
    struct sigaction action = {};
    action.sa_sigaction = &HandleAbortSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    g_AbortHandlerInstalled = sigaction(SIGABRT, &action, &g_PreviousAbortAction) == 0;
}

void SaveHostSignalActions()
{
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigaction(signal, nullptr, &g_HostSignalActions[signal]) != 0)
            g_HostSignalActions[signal] = {};
}

bool SameAction(const struct sigaction& one, const struct sigaction& other)
{
    return one.sa_sigaction == other.sa_sigaction && one.sa_flags == other.sa_flags;
}

// The runtime's shutdown puts back the handlers it found from records it has freed just before, so what it
// installs is whatever the allocator wrote there: a later signal would jump through it. Every action the shutdown
// changed goes back to the host's own.
void ShutDownRuntimeKeepingHostSignalActions(MonoDomain* root)
{
    struct sigaction running[NSIG];
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigaction(signal, nullptr, &running[signal]) != 0)
            running[signal] = {};
    Mono().mono_jit_cleanup(root);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction now = {};
        if (sigaction(signal, nullptr, &now) == 0 && !SameAction(now, running[signal]))
            sigaction(signal, &g_HostSignalActions[signal], nullptr);
    }
}

void RemoveAbortHandler()
{
    if (g_AbortHandlerInstalled)
        sigaction(SIGABRT, &g_PreviousAbortAction, nullptr);
    g_AbortHandlerInstalled = false;
}

// The runtime searches its folders by itself, without asking the engine: every entry below one, at any depth,
// must stay inside the data folder (or lead into the system's runtime). A folder too large to look through is
// not searched either.
constexpr int kMaxRuntimeFolderEntries = 10000;
constexpr int kMaxRuntimeFolderDepth = 8;

bool AreEntriesInside(const EngineString& folder, const EngineString& dataFolder, int depth, int& budget)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return true; // nothing the runtime could read there either
    const std::span<const EngineString> trusted(GetSystemRuntimeFolders(), kSystemRuntimeFolderCount);
    bool inside = true;
    while (dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const EngineString path = AppendPathName(folder, entry->d_name);
        struct stat status;
        if (--budget < 0 || lstat(path.c_str(), &status) != 0) {
            inside = false;
            break;
        }
        if (S_ISDIR(status.st_mode))
            inside = depth < kMaxRuntimeFolderDepth && AreEntriesInside(path, dataFolder, depth + 1, budget);
        else if (!S_ISREG(status.st_mode))
            inside = CheckDataPathLocation(dataFolder, path, trusted) == DataPathError::kNone;
        if (!inside)
            break;
    }
    closedir(directory);
    return inside;
}

// False when a link in a runtime folder of the data folder leads elsewhere, or a pipe or device sits there.
bool IsSearchableRuntimeFolder(const EngineString& folder, const EngineString& dataFolder)
{
    int budget = kMaxRuntimeFolderEntries;
    return AreEntriesInside(folder, dataFolder, 0, budget);
}

// The folder when the runtime may search it, else the system's own, with a note in the log.
EngineString SearchableOr(const EngineString& folder, const EngineString& dataFolder, const EngineString& systemFolder)
{
    if (IsSearchableRuntimeFolder(folder, dataFolder))
        return folder;
    PrintToLog("The runtime folder '%s' holds a link that leads outside the data folder, or a special file; the "
               "runtime does not search it\n",
               folder.c_str());
    return systemFolder;
}

void FreePlatformAssemblyFolders()
{
    DeleteWithLabel(g_PlatformAssemblyFolders, kMemMono);
    g_PlatformAssemblyFolders = nullptr;
}

void ReleaseLibrary()
{
    if (g_MonoLibrary)
        dlclose(g_MonoLibrary);
    g_MonoLibrary = nullptr;
}
} // namespace

const char* GetSystemMonoLibraryPath()
{
    return ORBEL_SYSTEM_MONO_LIBRARY;
}

const char* GetSystemMonoFrameworkFolder()
{
    return ORBEL_SYSTEM_MONO_FRAMEWORK;
}

const EngineString* GetSystemRuntimeFolders()
{
    static const EngineString kFolders[kSystemRuntimeFolderCount] = {GetParentPathName(GetSystemMonoLibraryPath()),
                                                                     GetParentPathName(GetSystemMonoFrameworkFolder())};
    return kFolders;
}

bool IsMonoRuntimeRunning()
{
    return g_RuntimeRunning;
}

const MonoPathList& GetPlatformAssemblyFolders()
{
    static const MonoPathList kEmpty;
    return g_PlatformAssemblyFolders ? *g_PlatformAssemblyFolders : kEmpty;
}

EngineString ChooseMonoLibraryPath(const EngineString& libraryPath)
{
    const EngineString folder = GetParentPathName(libraryPath);
    const EngineString name = GetLastPathNameComponent(libraryPath);
    // The library sits in the data folder's runtime folder; a link there may lead only to the system's runtime.
    const EngineString dataFolder = GetParentPathName(folder);
    const std::span<const EngineString> trusted(GetSystemRuntimeFolders(), kSystemRuntimeFolderCount);
    for (const char* subfolder : {"", "x86_64", "x86"}) {
        const EngineString candidate = AppendPathName(AppendPathName(folder, subfolder), name);
        if (!IsRegularFile(candidate))
            continue;
        const DataPathError error = CheckDataPathLocation(dataFolder, candidate, trusted);
        if (error == DataPathError::kNone)
            return AsLoadablePath(candidate);
        PrintToLog("The runtime library \"%s\" is refused: %s\n", candidate.c_str(), GetDataPathErrorText(error));
    }
    return GetSystemMonoLibraryPath();
}

MonoPathList ReadProcessArguments()
{
    MonoPathList arguments;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.emplace_back(all.data() + start, end - start);
        start = end + 1;
    }
    return arguments;
}

EngineString BuildMonoAssembliesPath(const EngineString* assemblyFolders, int folderCount)
{
    MonoPathList folders;
    for (int index = 0; index < folderCount; ++index)
        if (IsSearchableRuntimeFolder(assemblyFolders[index], GetParentPathName(assemblyFolders[index])))
            folders.push_back(assemblyFolders[index]);
    folders.push_back(GetSystemMonoFrameworkFolder());
    folders.push_back(AppendPathName(GetSystemMonoFrameworkFolder(), "Facades"));
    // The runtime warns about every listed folder that does not exist; it would skip them anyway.
    EngineString path;
    for (const EngineString& folder : folders) {
        if (!IsFolder(folder))
            continue;
        if (!path.empty())
            path += ":";
        path += folder;
    }
    return path;
}

// The folder whose "mono/config" the runtime reads (it maps native library names): the data folder's, else the
// system's. Without one, every file access of a script would fail for want of the native helper.
EngineString ChooseConfigFolder(const EngineString& configFolder)
{
    if (IsRegularFile(AppendPathName(configFolder, "mono/config")))
        return SearchableOr(configFolder, GetParentPathName(GetParentPathName(configFolder)),
                            EngineString(kSystemConfigFolder));
    PrintToLog("No runtime configuration in '%s': the system's in '%s' is used\n", configFolder.c_str(),
               kSystemConfigFolder);
    return kSystemConfigFolder;
}

void SetupMonoPaths(const EngineString* assemblyFolders, int folderCount, const EngineString& configFolder)
{
    for (int index = 0; index < folderCount; ++index)
        PrintToLog("Mono path[%d] = '%s'\n", index, assemblyFolders[index].c_str());
    PrintToLog("Mono config path = '%s'\n", configFolder.c_str());
    // The runtime reads its base library, its cache of shared assemblies and its configuration (which maps
    // native library names) from these two folders by itself.
    const EngineString systemRoot = GetParentPathName(GetParentPathName(GetSystemMonoFrameworkFolder()));
    const EngineString root = folderCount > 0
                                  ? SearchableOr(assemblyFolders[0], GetParentPathName(assemblyFolders[0]), systemRoot)
                                  : EngineString();
    const EngineString config = ChooseConfigFolder(configFolder);
    Mono().mono_set_dirs(root.c_str(), config.c_str());
    Mono().mono_set_assemblies_path(BuildMonoAssembliesPath(assemblyFolders, folderCount).c_str());

    g_PlatformAssemblyFolders = NewWithLabel<MonoPathList>(kMemMono);
    for (int index = 0; index < folderCount; ++index)
        g_PlatformAssemblyFolders->push_back(FullPathOf(assemblyFolders[index]));
    g_PlatformAssemblyFolders->push_back(FullPathOf(GetSystemMonoFrameworkFolder()));
}

void HandleAbortSignal(int signal, siginfo_t* info, void* context)
{
    PrintToLog("Received abort signal from the operating system\n");
    // The crash handler installed before the runtime still writes its report.
    const struct sigaction& previous = g_PreviousAbortAction;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction)
        previous.sa_sigaction(signal, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler)
        previous.sa_handler(signal);
}

// The helper that belongs to the loaded runtime library: beside it (inside the data folder when the library is the
// game's), else beside the system's runtime. Empty when there is none.
EngineString FindNativeHelper(const EngineString& libraryPath, const EngineString& chosenLibrary)
{
    const EngineString beside = AppendPathName(GetParentPathName(chosenLibrary), kNativeHelperName);
    const EngineString system = AppendPathName(GetParentPathName(GetSystemMonoLibraryPath()), kNativeHelperName);
    const std::span<const EngineString> trusted(GetSystemRuntimeFolders(), kSystemRuntimeFolderCount);
    const EngineString dataFolder = GetParentPathName(GetParentPathName(libraryPath));
    if (beside != system && IsRegularFile(beside) &&
        CheckDataPathLocation(dataFolder, beside, trusted) == DataPathError::kNone)
        return beside;
    return IsRegularFile(system) ? system : EngineString();
}

// Names the helper by its path, ahead of whatever the configuration says (later entries win): the configuration's
// own entry names it relative to a root that is the game's, where it is not.
void MapNativeHelper(const EngineString& helper)
{
    if (helper.empty())
        return;
    for (const char* import : kNativeHelperImports)
        Mono().mono_dllmap_insert(nullptr, import, nullptr, helper.c_str(), nullptr);
}

bool InitializeMonoRuntime(const EngineString* assemblyFolders, int folderCount, const EngineString& configFolder,
                           const EngineString& nativeHelper, int argumentCount, const char* arguments[])
{
    GiveChanceToAttachDebugger();
    SetupMonoPaths(assemblyFolders, folderCount, configFolder);
    Mono().mono_config_parse(nullptr);
    MapNativeHelper(nativeHelper);
    SaveHostSignalActions();
    InstallAbortHandler();
    Mono().mono_set_signal_chaining(1);
    // Threads are stopped for collections by signal, as the games' runtime builds do. The cooperative modes make
    // every native-to-managed call (each script Update) save its thread state, several times slower per call.
    // A suspend mode chosen in the environment is kept.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
    TurnOffCrashTimeDebugger();
    Mono().mono_set_defaults(0, Mono().mono_parse_default_optimizations(nullptr));

    const char* emptyArgument[] = {""};
    if (argumentCount > 0)
        Mono().mono_set_commandline_arguments(argumentCount, arguments, nullptr);
    else
        Mono().mono_set_commandline_arguments(1, emptyArgument, nullptr);

    // The runtime has no 2.0 profile; the 4.0 one serves the engine's assemblies.
    MonoDomain* domain = Mono().mono_jit_init_version("Orbel Root Domain", "v4.0.30319");
    if (!domain)
        return false;
    Mono().mono_thread_set_main(Mono().mono_thread_current());
    Mono().mono_orbel_set_embeddinghostname("Orbel");
    Mono().mono_runtime_unhandled_exception_policy_set(0);
    WatchMonoFinalizerThread();
    Mono().mono_orbel_set_unhandled_exception_handler(&HandleUnhandledException, nullptr);
    RegisterAllInternalCalls();
    g_RuntimeRunning = true;
    InstallMonoObjectScripting();
    InstallScriptingObjectServices();
    return true;
}

bool LoadMono(const EngineString* assemblyFolders, int folderCount, const EngineString& configFolder,
              const EngineString& libraryPath, const char*, bool)
{
    const EngineString chosen = ChooseMonoLibraryPath(libraryPath);
    // Kept mapped after release: the runtime leaves signal handlers and thread hooks that point into it. Global:
    // the runtime's native helper, loaded by the runtime later, links against the runtime's own functions.
    g_MonoLibrary = dlopen(chosen.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    if (!g_MonoLibrary) {
        const int errorCode = LibraryLoadErrorCode(chosen);
        const char* reason = dlerror();
        PrintToLog("%s\n", reason ? reason : "");
        AddErrorDetails("Unable to load mono library from \"%s\" (error = %d).", chosen.c_str(), errorCode);
        return false;
    }
    if (!ResolveMonoEntryPoints(g_MonoLibrary)) {
        ReleaseLibrary();
        return false;
    }

    const MonoPathList argumentCopies = ReadProcessArguments();
    std::vector<const char*> arguments;
    for (const EngineString& argument : argumentCopies)
        arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
    const EngineString configCopy = configFolder;
    if (!InitializeMonoRuntime(assemblyFolders, folderCount, configCopy, FindNativeHelper(libraryPath, chosen),
                               static_cast<int>(argumentCopies.size()), arguments.data())) {
        AddErrorDetails("mono: initialization failed");
        ReleaseLibrary();
        return false;
    }
    return true;
}

void CleanupMonoRuntime()
{
    if (!g_RuntimeRunning)
        return;
    g_RuntimeRunning = false;
    SetScriptingLogHandler(nullptr);
    RemoveScriptingObjectServices();
    RemoveMonoObjectScripting();
    Mono().mono_threads_set_shutting_down();
    Mono().mono_runtime_set_shutting_down();
    Mono().mono_thread_pool_cleanup();
    Mono().mono_thread_suspend_all_other_threads();
    if (g_FinalizerThreadEnded)
        PrintToLog("The runtime's finalizer thread has ended: its shutdown is skipped\n");
    else
        ShutDownRuntimeKeepingHostSignalActions(Mono().mono_get_root_domain());
    RemoveAbortHandler();
    FreePlatformAssemblyFolders();
}

bool HasMonoFinalizerThreadEnded()
{
    return g_FinalizerThreadEnded;
}

void UnloadMono()
{
    ClearMonoEntryPoints();
    ReleaseLibrary();
}
