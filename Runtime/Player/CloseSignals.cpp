#include "Runtime/Player/CloseSignals.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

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

// The last signal received, for the line that ends its hold.
std::atomic<int> g_LastSignal{0};

// Main thread only: when the first cancelled quit of a signal was refused, and whether its limit has closed the
// window again.
using Clock = std::chrono::steady_clock;
std::chrono::milliseconds g_HoldLimit = kSignalQuitHoldLimit;
bool g_Holding = false;
Clock::time_point g_HeldSince;
bool g_Forced = false;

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
    g_LastSignal = signal;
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
    g_Holding = false;
    g_Forced = false;
    g_HoldLimit = kSignalQuitHoldLimit;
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
    if (g_State.compare_exchange_strong(expected, kCloseSignalTaken)) {
        PostMessageW(g_Window, WM_CLOSE, 0, 0);
        return;
    }
    if (!g_Holding || g_Forced || Clock::now() - g_HeldSince < g_HoldLimit)
        return;
    // Taken again, so that a further signal while this quit runs ends the process as a second one does.
    expected = kNoCloseSignal;
    if (!g_State.compare_exchange_strong(expected, kCloseSignalTaken))
        return;
    g_Forced = true;
    PrintToLog("The quit %s asked for was cancelled by scripts for %lld seconds: quitting now.\n",
               g_LastSignal.load() == SIGINT ? "SIGINT" : "SIGTERM",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(g_HoldLimit).count()));
    PostMessageW(g_Window, WM_CLOSE, 0, 0);
}

void OnCloseRefused()
{
    int expected = kCloseSignalTaken;
    if (!g_State.compare_exchange_strong(expected, kNoCloseSignal) || g_Holding)
        return;
    g_Holding = true;
    g_HeldSince = Clock::now();
}

bool IsCloseSignalQuitForced()
{
    return g_Forced;
}

void SetSignalQuitHoldLimit(std::chrono::milliseconds limit)
{
    g_HoldLimit = limit;
}
