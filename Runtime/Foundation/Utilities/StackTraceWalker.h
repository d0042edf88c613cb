#pragma once

#include <cstdint>
#include <pthread.h>
#include <ucontext.h>

// Turns the call stack of a thread into text lines: return addresses described by module, function, source file
// and line (Platform/DbgHelp), code the managed runtime compiled by the resolver the scripting runtime installs.
// All output leaves through the virtual operations.

constexpr int kStackEntryTextLength = 2048;

struct StackEntry
{
    uint64_t address;
    char name[kStackEntryTextLength];
    char undecoratedName[kStackEntryTextLength];
    char undecoratedFullName[kStackEntryTextLength];
    uint64_t symbolDisplacement;
    uint32_t lineDisplacement;
    uint32_t lineNumber;
    char lineFileName[kStackEntryTextLength];
    int32_t symbolType;
    const char* symbolTypeText;
    char moduleName[kStackEntryTextLength];
    uint64_t baseOfImage;
    char loadedImageName[kStackEntryTextLength];
};

enum StackEntryKind
{
    kFirstStackEntry = 0,
    kNextStackEntry = 1,
    kLastStackEntry = 2
};

// Describes an address inside code the managed runtime compiled: the method's name into name, its full name into
// undecoratedFullName, and the source file and line when known. False for any other address.
using ManagedFrameResolver = bool (*)(uint64_t address, StackEntry& entry);
void SetManagedFrameResolver(ManagedFrameResolver resolver);

// "(function-name not available)", or the undecorated name, or better the full undecorated name.
const char* StackEntryFunctionName(const StackEntry& entry);

class StackTraceWalker
{
public:
    enum Options
    {
        kRetrieveFileVersion = 8,
        kSymbolBuildPath = 16,
        // Would add a symbol server to the path; there is none here, so it changes nothing.
        kSymbolUseSymSrv = 32,
        kOptionsAll = 63
    };
    static constexpr int kMaximumFrames = 1024;

    StackTraceWalker(int options, const char* searchPath, int processID);
    virtual ~StackTraceWalker();
    StackTraceWalker(const StackTraceWalker&) = delete;
    StackTraceWalker& operator=(const StackTraceWalker&) = delete;

    // Starts the symbol handler and makes every module loaded so far known; at most once.
    bool LoadModules();
    // Makes the modules loaded since the last call known (a plug-in, the managed runtime).
    void LoadNewModules();
    // Describes the stack of the thread: the current thread's from the caller of this function, or from the
    // faulting instruction of a signal's context; another thread's is captured through a signal it answers within
    // a second. At most maximumFrames frames (up to kMaximumFrames). False, after "<Missing stacktrace
    // information>\n" to OnOutput, when nothing could be captured.
    bool ShowCallstack(pthread_t thread, const ucontext_t* context, int maximumFrames);

    // Describes frames captured before (a signal handler captures them where the fault happened and walks them on
    // a stack of its own), from the context's faulting instruction on.
    bool ShowCapturedCallstack(void** frames, int count, const ucontext_t* context, int maximumFrames);

protected:
    virtual void OnSymbolsInitialized(const char* searchPath, uint32_t symbolOptions, const char* userName);
    virtual void OnModuleLoaded(const char* imagePath, const char* moduleName, uint64_t base, uint64_t size,
                                uint32_t result, const char* symbolTypeText, const char* debugFileName,
                                uint64_t fileVersion);
    virtual void OnStackEntry(StackEntryKind kind, const StackEntry& entry);
    virtual void OnError(const char* operation, uint32_t errorCode, uint64_t address);
    virtual void OnOutput(const char* text);
    virtual bool ResolveManagedFrame(uint64_t address, StackEntry& entry);

    // The current thread's stack from the frame of the return address (or, exact, the instruction address) on;
    // every frame when the address is not among them.
    bool ShowCallstackFrom(const void* start, bool exact, int maximumFrames);
    // Formats one line (at most 2047 characters) and hands it to OnOutput.
    void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    bool InitializeSymbols();
    void LoadModuleList();
    bool ShowFrames(void** frames, int count, const void* start, bool exact, int maximumFrames);
    bool DescribeFrames(void* const* addresses, int count, bool firstIsExact);
    void DescribeFrame(uint64_t address, bool exact, StackEntry& entry);

    bool IsModuleKnown(uint64_t base) const;

    // The modules this walker reported, by base: a later load reports only new ones.
    static constexpr int kMaximumModules = 1024;
    uint64_t m_KnownModules[kMaximumModules];
    int m_KnownModuleCount = 0;
    uint64_t m_ModuleListGeneration = 0;
    bool m_SymbolsInitialized = false;
    int m_ProcessID;
    bool m_ModulesLoaded = false;
    int m_Options;
    char* m_SearchPath = nullptr;
};
