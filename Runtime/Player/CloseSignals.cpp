#include "Runtime/Player/CloseSignals.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {
// What happened to the last close signal: none, received (the loop has not seen it) or taken (its quit runs).
enum CloseSignalState : int
{
    kNoCloseSignal,
    kCloseSignalReceived,
    kCloseSignalTaken,
};
// Read and changed from the handler, which may run on any thread.
std::atomic<int> g_State{kNoCloseSignal};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free state");

WindowHandle g_Window = nullptr;
struct sigaction g_PreviousInterrupt;
struct sigaction g_PreviousTerminate;
bool g_Installed = false;

constexpr char kSecondInterrupt[] = "Second SIGINT while the quit is still pending: exiting at once.\n";
constexpr char kSecondTerminate[] = "Second SIGTERM while the quit is still pending: exiting at once.\n";

template <size_t Size> void WriteLine(const char (&text)[Size])
{
    // Nothing more can be done about a log that does not take the line.
    if (write(STDOUT_FILENO, text, Size - 1) < 0)
        return;
}

// Only async-signal-safe calls here.
void OnCloseSignal(int signal)
{
    int expected = kNoCloseSignal;
    if (g_State.compare_exchange_strong(expected, kCloseSignalReceived))
        return;
    if (signal == SIGINT)
        WriteLine(kSecondInterrupt);
    else
        WriteLine(kSecondTerminate);
    _exit(128 + signal);
}
} // namespace

void InstallCloseSignalHandlers()
{
    if (g_Installed)
        return;
    struct sigaction action = {};
    action.sa_handler = &OnCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Start-up reads files: a signal must not make those calls fail.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_PreviousInterrupt);
    sigaction(SIGTERM, &action, &g_PreviousTerminate);
    SetMessageIdleHook(&PostPendingCloseRequest);
    g_Installed = true;
}

void RemoveCloseSignalHandlers()
{
    if (!g_Installed)
        return;
    sigaction(SIGINT, &g_PreviousInterrupt, nullptr);
    sigaction(SIGTERM, &g_PreviousTerminate, nullptr);
    SetMessageIdleHook(nullptr);
    g_Installed = false;
    g_Window = nullptr;
    g_State = kNoCloseSignal;
}

void SetCloseSignalWindow(WindowHandle window)
{
    g_Window = window;
}

bool IsCloseSignalPending()
{
    return g_State.load() != kNoCloseSignal;
}

void PostPendingCloseRequest()
{
    if (!IsWindow(g_Window))
        return;
    int expected = kCloseSignalReceived;
    if (g_State.compare_exchange_strong(expected, kCloseSignalTaken))
        PostMessageW(g_Window, WM_CLOSE, 0, 0);
}

void OnCloseRefused()
{
    int expected = kCloseSignalTaken;
    g_State.compare_exchange_strong(expected, kNoCloseSignal);
}
