#include "Runtime/Foundation/Utilities/StackTraceWalker.h"

#include "Platform/DbgHelp/DbgHelp.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <semaphore.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {
constexpr size_t kOutputLineLength = 2048;
constexpr size_t kSearchPathLength = 4096;
constexpr const char* kMissingStackTrace = "<Missing stacktrace information>\n";

std::atomic<ManagedFrameResolver> g_ManagedFrameResolver{nullptr};

const char* SymbolTypeText(int type)
{
    static const char* const kTexts[] = {"-nosymbols-", "COFF", "CV",  "PDB",    "-exported-",
                                         "-deferred-",  "SYM",  "DIA", "Virtual"};
    return type >= 0 && type < static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0])) ? kTexts[type] : "-unknown-";
}

// Copies as much of the text as fits, always terminated.
void CopyText(char* out, size_t size, const char* text)
{
    const size_t length = text ? strnlen(text, size - 1) : 0;
    std::memcpy(out, text ? text : "", length);
    out[length] = '\0';
}

void AppendToPath(char* path, const char* text)
{
    const size_t length = std::strlen(path);
    if (!text || !*text || length >= kSearchPathLength - 1)
        return;
    CopyText(path + length, kSearchPathLength - length, text);
    const size_t end = std::strlen(path);
    if (end < kSearchPathLength - 1) {
        path[end] = ';';
        path[end + 1] = '\0';
    }
}

void AppendEnvironmentToPath(char* path, const char* name)
{
    if (const char* value = std::getenv(name))
        AppendToPath(path, value);
}

// Another thread's frames: it answers a real-time signal by capturing its own stack into this slot while the
// asking thread waits a bounded time. The open request's number is taken by the one answer; a late answer to an
// abandoned request finds none and writes nothing.
struct RemoteCapture
{
    std::atomic<uint64_t> openRequest{0};
    uint64_t lastRequest = 0;
    void* frames[StackTraceWalker::kMaximumFrames];
    int count = 0;
    sem_t done;
    bool ready = false;
};
RemoteCapture g_RemoteCapture;
pthread_mutex_t g_RemoteCaptureMutex = PTHREAD_MUTEX_INITIALIZER;

int RemoteCaptureSignal()
{
    return SIGRTMIN + 4;
}

void AnswerRemoteCapture(int, siginfo_t*, void*)
{
    if (g_RemoteCapture.openRequest.exchange(0, std::memory_order_acq_rel) == 0)
        return;
    const int saved = errno;
    // Without this handler's frame and the signal trampoline: the thread's own frames follow.
    g_RemoteCapture.count = CaptureStackBackTrace(2, StackTraceWalker::kMaximumFrames, g_RemoteCapture.frames);
    sem_post(&g_RemoteCapture.done);
    errno = saved;
}

// Returns the frame count, or -1 when the thread did not answer within a second.
int CaptureOtherThread(pthread_t thread, void** frames, int maximumFrames)
{
    pthread_mutex_lock(&g_RemoteCaptureMutex);
    if (!g_RemoteCapture.ready) {
        sem_init(&g_RemoteCapture.done, 0, 0);
        struct sigaction action = {};
        action.sa_sigaction = &AnswerRemoteCapture;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(RemoteCaptureSignal(), &action, nullptr);
        // The unwinder loads on its first use; the answering thread must not be the one to load it.
        void* warm[1];
        CaptureStackBackTrace(0, 1, warm);
        g_RemoteCapture.ready = true;
    }
    while (sem_trywait(&g_RemoteCapture.done) == 0) {
    }
    g_RemoteCapture.openRequest.store(++g_RemoteCapture.lastRequest, std::memory_order_release);
    int count = -1;
    if (pthread_kill(thread, RemoteCaptureSignal()) == 0) {
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 1;
        int waited;
        while ((waited = sem_timedwait(&g_RemoteCapture.done, &deadline)) != 0 && errno == EINTR) {
        }
        if (waited == 0) {
            count = g_RemoteCapture.count < maximumFrames ? g_RemoteCapture.count : maximumFrames;
            std::memcpy(frames, g_RemoteCapture.frames, sizeof(void*) * static_cast<size_t>(count));
        }
    }
    g_RemoteCapture.openRequest.store(0, std::memory_order_release);
    pthread_mutex_unlock(&g_RemoteCaptureMutex);
    return count;
}

// Only the texts' first characters: clearing the whole entry costs more than describing the frame.
void ClearStackEntry(StackEntry& entry, uint64_t address)
{
    entry.address = address;
    entry.name[0] = entry.undecoratedName[0] = entry.undecoratedFullName[0] = '\0';
    entry.lineFileName[0] = entry.moduleName[0] = entry.loadedImageName[0] = '\0';
    entry.symbolDisplacement = entry.baseOfImage = 0;
    entry.lineDisplacement = entry.lineNumber = 0;
    entry.symbolType = 0;
    entry.symbolTypeText = "";
}

int FindFrame(void* const* frames, int count, const void* address)
{
    for (int index = 0; index < count; ++index) {
        if (frames[index] == address)
            return index;
    }
    return -1;
}
} // namespace

void SetManagedFrameResolver(ManagedFrameResolver resolver)
{
    g_ManagedFrameResolver.store(resolver, std::memory_order_release);
}

const char* StackEntryFunctionName(const StackEntry& entry)
{
    if (entry.undecoratedFullName[0])
        return entry.undecoratedFullName;
    if (entry.undecoratedName[0])
        return entry.undecoratedName;
    return "(function-name not available)";
}

StackTraceWalker::StackTraceWalker(int options, const char* searchPath, int processID)
    : m_ProcessID(processID), m_Options(options)
{
    if (searchPath) {
        m_SearchPath = strdup(searchPath);
        m_Options |= kSymbolBuildPath;
    }
}

StackTraceWalker::~StackTraceWalker()
{
    if (m_SymbolsInitialized)
        SymCleanup();
    std::free(m_SearchPath);
}

bool StackTraceWalker::InitializeSymbols()
{
    char path[kSearchPathLength] = {};
    if (m_Options & kSymbolBuildPath) {
        AppendToPath(path, m_SearchPath);
        AppendToPath(path, ".");
        char folder[kSearchPathLength];
        if (getcwd(folder, sizeof(folder)))
            AppendToPath(path, folder);
        const ssize_t length = readlink("/proc/self/exe", folder, sizeof(folder) - 1);
        if (length > 0) {
            folder[length] = '\0';
            if (char* slash = std::strrchr(folder, '/'))
                *slash = '\0';
            AppendToPath(path, folder);
        }
        AppendEnvironmentToPath(path, "_NT_SYMBOL_PATH");
        AppendEnvironmentToPath(path, "_NT_ALTERNATE_SYMBOL_PATH");
    }
    if (!SymInitialize(path[0] ? path : nullptr)) {
        OnError("Error while initializing dbghelp.dll", SymGetLastError(), 0);
        SymSetLastError(kDbgErrorDllInitFailed);
        return false;
    }
    m_SymbolsInitialized = true;
    const uint32_t options = SymSetOptions(SymGetOptions() | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS);
    char searchPath[kDbgNameLength] = {};
    if (!SymGetSearchPath(searchPath, sizeof(searchPath)))
        OnError("SymGetSearchPath", SymGetLastError(), 0);
    char userName[1024] = {};
    passwd record;
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &record, buffer, sizeof(buffer), &found) == 0 && found)
        CopyText(userName, sizeof(userName), found->pw_name);
    OnSymbolsInitialized(searchPath, options, userName);
    return true;
}

bool StackTraceWalker::IsModuleKnown(uint64_t base) const
{
    for (int index = 0; index < m_KnownModuleCount; ++index) {
        if (m_KnownModules[index] == base)
            return true;
    }
    return false;
}

void StackTraceWalker::LoadModuleList()
{
    m_ModuleListGeneration = GetModuleListGeneration();
    ModuleSnapshot* snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, m_ProcessID);
    if (!snapshot)
        return;
    MODULEENTRY32 module;
    IMAGEHLP_MODULE64 info;
    for (bool more = Module32First(snapshot, &module); more; more = Module32Next(snapshot, &module)) {
        // Only modules with a file: the kernel's shared page has a name and nothing to read symbols from.
        if (module.szExePath[0] != '/' || IsModuleKnown(module.modBaseAddr))
            continue;
        if (m_KnownModuleCount < kMaximumModules)
            m_KnownModules[m_KnownModuleCount++] = module.modBaseAddr;
        const uint32_t result =
            SymLoadModule64(module.szExePath, module.szModule, module.modBaseAddr, module.modBaseSize) != 0
                ? 0
                : SymGetLastError();
        m_ModulesLoaded = true;
        const bool described = result == 0 && SymGetModuleInfo64(module.modBaseAddr, &info);
        OnModuleLoaded(module.szExePath, module.szModule, module.modBaseAddr, module.modBaseSize, result,
                       described ? SymbolTypeText(info.SymType) : "-unknown-", described ? info.LoadedPdbName : "", 0);
    }
    CloseToolhelp32Snapshot(snapshot);
}

bool StackTraceWalker::LoadModules()
{
    if (m_ModulesLoaded)
        return true;
    if (!m_SymbolsInitialized && !InitializeSymbols())
        return false;
    LoadModuleList();
    if (!m_ModulesLoaded)
        SymSetLastError(kDbgErrorDllInitFailed);
    return m_ModulesLoaded;
}

void StackTraceWalker::LoadNewModules()
{
    if (!m_ModulesLoaded)
        LoadModules();
    else if (GetModuleListGeneration() != m_ModuleListGeneration)
        LoadModuleList();
}

__attribute__((noinline)) bool StackTraceWalker::ShowCallstack(pthread_t thread, const ucontext_t* context,
                                                               int maximumFrames)
{
    if (!pthread_equal(thread, pthread_self())) {
        void* frames[kMaximumFrames];
        const int count = CaptureOtherThread(thread, frames, kMaximumFrames);
        return ShowFrames(frames, count, nullptr, false, maximumFrames);
    }
    if (context)
        return ShowCallstackFrom(reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]), true,
                                 maximumFrames);
    return ShowCallstackFrom(__builtin_return_address(0), false, maximumFrames);
}

__attribute__((noinline)) bool StackTraceWalker::ShowCallstackFrom(const void* start, bool exact, int maximumFrames)
{
    // Room for every frame on the stack: this also runs in a signal handler, where no allocator may be used.
    void* frames[kMaximumFrames];
    const int count = CaptureStackBackTrace(0, kMaximumFrames, frames);
    return ShowFrames(frames, count, start, exact, maximumFrames);
}

bool StackTraceWalker::ShowCapturedCallstack(void** frames, int count, const ucontext_t* context, int maximumFrames)
{
    const void* start = context ? reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]) : nullptr;
    return ShowFrames(frames, count, start, context != nullptr, maximumFrames);
}

bool StackTraceWalker::ShowFrames(void** frames, int count, const void* start, bool exact, int maximumFrames)
{
    if (maximumFrames > kMaximumFrames)
        maximumFrames = kMaximumFrames;
    int first = start ? FindFrame(frames, count, start) : 0;
    if (first < 0 && exact) {
        // A faulting instruction the unwinder did not report (a call through a null pointer) still heads the stack.
        frames[0] = const_cast<void*>(start);
        count = 1;
        first = 0;
    } else if (first < 0) {
        first = 0;
    }
    const int available = count - first;
    if (available <= 0 || maximumFrames <= 0) {
        OnOutput(kMissingStackTrace);
        return false;
    }
    return DescribeFrames(frames + first, available < maximumFrames ? available : maximumFrames, exact);
}

void StackTraceWalker::DescribeFrame(uint64_t address, bool exact, StackEntry& entry)
{
    ClearStackEntry(entry, address);
    if (ResolveManagedFrame(address, entry))
        return;
    // A return address points after its call: the call's own line is one byte back.
    const uint64_t lookup = exact ? address : address - 1;
    IMAGEHLP_SYMBOL64 symbol;
    if (SymGetSymFromAddr64(lookup, &entry.symbolDisplacement, &symbol)) {
        CopyText(entry.name, sizeof(entry.name), symbol.Name);
        // Demangled once: the name-only form is cut from the complete one.
        UnDecorateSymbolName(symbol.Name, entry.undecoratedFullName, sizeof(entry.undecoratedFullName),
                             UNDNAME_COMPLETE);
        UnDecorateSymbolName(entry.undecoratedFullName, entry.undecoratedName, sizeof(entry.undecoratedName),
                             UNDNAME_NAME_ONLY);
    } else {
        OnError("SymGetSymFromAddr64", SymGetLastError(), address);
    }
    IMAGEHLP_LINE64 line;
    if (SymGetLineFromAddr64(lookup, &entry.lineDisplacement, &line)) {
        entry.lineNumber = line.LineNumber;
        CopyText(entry.lineFileName, sizeof(entry.lineFileName), line.FileName);
    }
    IMAGEHLP_MODULE64 module;
    if (SymGetModuleInfo64(lookup, &module)) {
        entry.symbolType = module.SymType;
        entry.symbolTypeText = SymbolTypeText(module.SymType);
        CopyText(entry.moduleName, sizeof(entry.moduleName), module.ModuleName);
        entry.baseOfImage = module.BaseOfImage;
        CopyText(entry.loadedImageName, sizeof(entry.loadedImageName), module.LoadedImageName);
    } else {
        OnError("SymGetModuleInfo64", SymGetLastError(), address);
    }
}

bool StackTraceWalker::DescribeFrames(void* const* addresses, int count, bool firstIsExact)
{
    if (!m_ModulesLoaded && !LoadModules() && !m_SymbolsInitialized) {
        SymSetLastError(kDbgErrorDllInitFailed);
        return false;
    }
    // One entry serves every frame: its texts are large for a signal handler's stack.
    StackEntry entry;
    int described = 0;
    for (int index = 0; index < count && addresses[index]; ++index) {
        DescribeFrame(reinterpret_cast<uint64_t>(addresses[index]), firstIsExact && index == 0, entry);
        OnStackEntry(index == 0 ? kFirstStackEntry : kNextStackEntry, entry);
        ++described;
    }
    if (described > 0) {
        ClearStackEntry(entry, 0);
        OnStackEntry(kLastStackEntry, entry);
    }
    return true;
}

void StackTraceWalker::Output(const char* format, ...)
{
    char line[kOutputLineLength];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    OnOutput(line);
}

void StackTraceWalker::OnSymbolsInitialized(const char* searchPath, uint32_t symbolOptions, const char* userName)
{
    Output("SymInit: Symbol-SearchPath: '%s', symOptions: %u, UserName: '%s'\n", searchPath, symbolOptions, userName);
    utsname system;
    if (uname(&system) != 0)
        return;
    int major = 0;
    int minor = 0;
    int build = 0;
    std::sscanf(system.release, "%d.%d.%d", &major, &minor, &build);
    // No service packs or suites here; product type 1 is a workstation.
    Output("OS-Version: %d.%d.%d (%s) 0x%x-0x%x\n", major, minor, build, system.version, 0, 1);
}

void StackTraceWalker::OnModuleLoaded(const char* imagePath, const char* moduleName, uint64_t base, uint64_t size,
                                      uint32_t result, const char* symbolTypeText, const char* debugFileName,
                                      uint64_t fileVersion)
{
    if (fileVersion == 0) {
        Output("%s:%s (0x%016" PRIx64 "), size: %" PRIu64 " (result: %u), SymType: '%s', PDB: '%s'\n", imagePath,
               moduleName, base, size, result, symbolTypeText, debugFileName);
        return;
    }
    Output("%s:%s (0x%016" PRIx64 "), size: %" PRIu64
           " (result: %u), SymType: '%s', PDB: '%s', fileVersion: %d.%d.%d.%d\n",
           imagePath, moduleName, base, size, result, symbolTypeText, debugFileName,
           static_cast<int>((fileVersion >> 48) & 0xFFFF), static_cast<int>((fileVersion >> 32) & 0xFFFF),
           static_cast<int>((fileVersion >> 16) & 0xFFFF), static_cast<int>(fileVersion & 0xFFFF));
}

void StackTraceWalker::OnStackEntry(StackEntryKind kind, const StackEntry& entry)
{
    if (kind == kLastStackEntry || entry.address == 0)
        return;
    const char* module = entry.moduleName[0] ? entry.moduleName : "(<unknown>)";
    if (entry.lineFileName[0])
        Output("0x%016" PRIx64 " (%s) [%s:%u] %s \n", entry.address, module, entry.lineFileName, entry.lineNumber,
               StackEntryFunctionName(entry));
    else
        Output("0x%016" PRIx64 " (%s) %s\n", entry.address, module, StackEntryFunctionName(entry));
}

void StackTraceWalker::OnError(const char* operation, uint32_t errorCode, uint64_t address)
{
    Output("ERROR: %s, GetLastError: %u (Address: 0x%016" PRIx64 ")\n", operation, errorCode, address);
}

// There is no debugger output channel here: a walker that shows nothing is the default.
void StackTraceWalker::OnOutput(const char*)
{
}

bool StackTraceWalker::ResolveManagedFrame(uint64_t address, StackEntry& entry)
{
    const ManagedFrameResolver resolver = g_ManagedFrameResolver.load(std::memory_order_acquire);
    if (!resolver || !resolver(address, entry))
        return false;
    CopyText(entry.moduleName, sizeof(entry.moduleName), "Mono JIT Code");
    return true;
}
