#pragma once

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

// The process's unhandled-exception filter: a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) becomes an
// exception record with the Windows code it stands for and reaches the filter on the faulting thread, on that
// thread's alternate signal stack. When the filter returns, the signal ends the process with its default action
// (the exit status names the signal); an alarm ends a filter still running after 5 seconds. Not installed in the
// sanitizer flavours, whose own handlers report faults.

constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr uint32_t EXCEPTION_BREAKPOINT = 0x80000003;
constexpr uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
// No Windows code: the exception description says "an Unknown exception type".
constexpr uint32_t kUnknownExceptionCode = 0;

struct EXCEPTION_RECORD
{
    uint32_t ExceptionCode;
    void* ExceptionAddress;
    // For an access violation: 1 for a write, else 0; then the address accessed.
    uint32_t NumberParameters;
    uint64_t ExceptionInformation[2];
    int signal;
};

struct EXCEPTION_POINTERS
{
    EXCEPTION_RECORD* ExceptionRecord;
    // The signal's context: registers of the faulting instruction.
    ucontext_t* ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;
using LPTOP_LEVEL_EXCEPTION_FILTER = long (*)(EXCEPTION_POINTERS* pointers);

// The exception code a signal with its si_code stands for.
uint32_t ExceptionCodeForSignal(int signal, int code);
// Sets the filter and returns the previous one. The first filter set installs the signal handlers (and the
// calling thread's alternate stack); a null filter leaves the signals to their default action.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// Whether this build hands fatal signals to the filter (false in the sanitizer flavours).
bool AreCrashSignalsHandled();

namespace winutils {
// Writes "Crash!!!" and the faulting thread's stack to the log and, with the flag, hands the crash to the
// installed crash handler. Entered a second time (a crash while processing one) it writes one line and answers
// 0; later entries answer 0 at once. Writes with write(2) only: no engine allocator or log lock.
long ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo, bool passToCrashReporter);
} // namespace winutils

long TopLevelExceptionFilter(PEXCEPTION_POINTERS pointers);
// Sets TopLevelExceptionFilter (installing the signal handlers and the calling thread's alternate stack); returns
// the previous filter. Reads no module, symbol or debug information: the crash's stack walk reads what is loaded
// then, once.
LPTOP_LEVEL_EXCEPTION_FILTER InstallUnhandledExceptionFilter();

// Writes the text to the log with write(2) (standard output, which is the log file when there is one).
void WriteCrashLogText(const char* text);
