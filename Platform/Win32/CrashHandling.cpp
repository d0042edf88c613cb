#include "Platform/Win32/CrashHandling.h"

#include "Platform/DbgHelp/DbgHelp.h"
#include "Platform/Win32/CrashHandler.h"
#include "Runtime/Foundation/Threads/ThreadSignalStack.h"
#include "Runtime/Foundation/Utilities/DebuggerAttached.h"
#include "Runtime/Foundation/Utilities/StackTraceWalker.h"

#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr unsigned kCrashAlarmSeconds = 5;
constexpr int kCrashStackFrames = 1024;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_Filter{nullptr};
std::atomic<bool> g_SignalsInstalled{false};
// Entries into crash processing: 1 the first, 2 a crash inside it; never lowered.
std::atomic<uint8_t> g_CrashEntryCount{0};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHandleCrashSignals = false;
#else
constexpr bool kHandleCrashSignals = true;
#endif

// Windows' texts of the few error codes the symbol services report, cut before their final period as the log
// line wants them.
const char* SymbolErrorText(uint32_t code)
{
    switch (code) {
    case 8:
        return "Not enough memory resources are available to process this command";
    case 126:
        return "The specified module could not be found";
    case 487:
        return "Attempt to access invalid address";
    case 1114:
        return "A dynamic link library (DLL) initialization routine failed";
    default:
        return "Unknown error";
    }
}

// The walker of the crash path: every line goes straight into the log.
class CrashStackTraceWalker : public StackTraceWalker
{
public:
    CrashStackTraceWalker() : StackTraceWalker(kOptionsAll, nullptr, getpid()) {}

protected:
    void OnOutput(const char* text) override { WriteCrashLogText(text); }
    void OnError(const char* operation, uint32_t errorCode, uint64_t address) override
    {
        Output("  ERROR: %s, GetLastError: '%s' (Address: 0x%016" PRIx64 ")\n", operation, SymbolErrorText(errorCode),
               address);
    }
};

alignas(CrashStackTraceWalker) unsigned char g_WalkerStorage[sizeof(CrashStackTraceWalker)];
std::atomic<CrashStackTraceWalker*> g_Walker{nullptr};

CrashStackTraceWalker& PrepareCrashWalker()
{
    CrashStackTraceWalker* walker = g_Walker.load(std::memory_order_acquire);
    if (!walker) {
        // Kept for the process's life: the crash may come at any time until the end.
        walker = new (g_WalkerStorage) CrashStackTraceWalker();
        g_Walker.store(walker, std::memory_order_release);
    }
    return *walker;
}

void FillExceptionRecord(int signal, const siginfo_t* info, const ucontext_t* context, EXCEPTION_RECORD& record)
{
    std::memset(&record, 0, sizeof(record));
    record.signal = signal;
    record.ExceptionCode = ExceptionCodeForSignal(signal, info ? info->si_code : 0);
    record.ExceptionAddress = context ? reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]) : nullptr;
    // Only a fault the kernel reports has an address; a sent signal's fields hold the sender.
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && info && info->si_code > 0) {
        record.NumberParameters = 2;
        // The page fault's error code has bit 1 set for a write.
        const uint64_t faultCode = context ? static_cast<uint64_t>(context->uc_mcontext.gregs[REG_ERR]) : 0;
        record.ExceptionInformation[0] = (faultCode & 2) ? 1 : 0;
        record.ExceptionInformation[1] = reinterpret_cast<uint64_t>(info->si_addr);
    }
}

// The filter runs on a stack of its own: the signal may arrive on a small alternate stack (the managed runtime
// chains faults from its own), and the stack walk needs room.
constexpr size_t kCrashStackSize = 1024 * 1024;
alignas(16) unsigned char g_CrashStack[kCrashStackSize];
ucontext_t g_HandlerContext;
ucontext_t g_FilterContext;
std::atomic<EXCEPTION_POINTERS*> g_FilterPointers{nullptr};
// The faulting thread's frames, captured on its own stack before the filter moves to the crash stack.
void* g_CrashFrames[StackTraceWalker::kMaximumFrames];
int g_CrashFrameCount = 0;
std::atomic<const EXCEPTION_POINTERS*> g_CrashFramesOf{nullptr};

void RunFilterOnCrashStack()
{
    if (LPTOP_LEVEL_EXCEPTION_FILTER filter = g_Filter.load(std::memory_order_acquire))
        filter(g_FilterPointers.load(std::memory_order_acquire));
}

bool IsOnCrashStack()
{
    const unsigned char* here = static_cast<const unsigned char*>(__builtin_frame_address(0));
    return here >= g_CrashStack && here < g_CrashStack + kCrashStackSize;
}

void RunFilter(EXCEPTION_POINTERS* pointers)
{
    g_FilterPointers.store(pointers, std::memory_order_release);
    if (!IsOnCrashStack()) {
        g_CrashFrameCount = CaptureStackBackTrace(0, StackTraceWalker::kMaximumFrames, g_CrashFrames);
        g_CrashFramesOf.store(pointers, std::memory_order_release);
    }
    // A crash inside the filter is handled where it happens: the crash stack is in use.
    if (IsOnCrashStack() || getcontext(&g_FilterContext) != 0) {
        RunFilterOnCrashStack();
        return;
    }
    g_FilterContext.uc_stack.ss_sp = g_CrashStack;
    g_FilterContext.uc_stack.ss_size = kCrashStackSize;
    g_FilterContext.uc_link = &g_HandlerContext;
    makecontext(&g_FilterContext, &RunFilterOnCrashStack, 0);
    swapcontext(&g_HandlerContext, &g_FilterContext);
}

void HandleCrashSignal(int signal, siginfo_t* info, void* context)
{
    alarm(kCrashAlarmSeconds);
    EXCEPTION_RECORD record;
    ucontext_t* registers = static_cast<ucontext_t*>(context);
    FillExceptionRecord(signal, info, registers, record);
    EXCEPTION_POINTERS pointers = {&record, registers};
    // A debugger (any tracer) sees the fault itself: the filter runs only without one, as on Windows.
    if (g_Filter.load(std::memory_order_acquire) && !IsDebuggerAttached())
        RunFilter(&pointers);
    // Then the default action: a fault comes again when the instruction is retried, a sent signal is sent again
    // and arrives once this handler returns.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (!info || info->si_code <= 0 || signal == SIGABRT)
        raise(signal);
}

void InstallCrashSignals()
{
    if (!kHandleCrashSignals || g_SignalsInstalled.exchange(true))
        return;
    SetupThreadSignalStack();
    struct sigaction action = {};
    action.sa_sigaction = &HandleCrashSignal;
    // A crash inside crash processing enters again (and is reported once).
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals)
        sigaction(signal, &action, nullptr);
}
} // namespace

uint32_t ExceptionCodeForSignal(int signal, int code)
{
    switch (signal) {
    case SIGSEGV:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_ACCESS_VIOLATION;
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        return code == FPE_INTDIV ? EXCEPTION_INT_DIVIDE_BY_ZERO : kUnknownExceptionCode;
    default:
        return kUnknownExceptionCode;
    }
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    if (filter)
        InstallCrashSignals();
    return g_Filter.exchange(filter, std::memory_order_acq_rel);
}

bool AreCrashSignalsHandled()
{
    return kHandleCrashSignals;
}

void WriteCrashLogText(const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

long winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo, bool passToCrashReporter)
{
    uint8_t expected = 0;
    if (!g_CrashEntryCount.compare_exchange_strong(expected, 1)) {
        if (expected == 1 && g_CrashEntryCount.compare_exchange_strong(expected, 2))
            WriteCrashLogText("Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)\n");
        return 0;
    }
    WriteCrashLogText("Crash!!!\n");
    // The modules and their symbols are read now, the first time a stack is described: a start that read them
    // would decompress every separate debug file on the machine for a crash that seldom comes.
    CrashStackTraceWalker& walker = PrepareCrashWalker();
    walker.LoadModules();
    WriteCrashLogText("\n========== OUTPUTING STACK TRACE ==================\n\n");
    if (pExInfo && g_CrashFramesOf.load(std::memory_order_acquire) == pExInfo)
        walker.ShowCapturedCallstack(g_CrashFrames, g_CrashFrameCount, pExInfo->ContextRecord, kCrashStackFrames);
    else
        walker.ShowCallstack(pthread_self(), pExInfo ? pExInfo->ContextRecord : nullptr, kCrashStackFrames);
    WriteCrashLogText("\n========== END OF STACKTRACE ===========\n\n");
    CrashHandler* handler = GetInstalledCrashHandler();
    if (passToCrashReporter && handler)
        return handler->HandleCrash(pExInfo) ? 1 : 0;
    return 0;
}

long TopLevelExceptionFilter(PEXCEPTION_POINTERS pointers)
{
    return winutils::ProcessInternalCrash(pointers, true);
}

LPTOP_LEVEL_EXCEPTION_FILTER InstallUnhandledExceptionFilter()
{
    // Only the walker's storage: it reads nothing until a crash.
    PrepareCrashWalker();
    return SetUnhandledExceptionFilter(&TopLevelExceptionFilter);
}
