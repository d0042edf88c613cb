#include "Runtime/Player/PlayerSetup.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <atomic>

namespace {
std::atomic<bool> g_FirstSetupRan{false};
} // namespace

void PlayerFirstSetup()
{
    if (g_FirstSetupRan.exchange(true, std::memory_order_acq_rel))
        return;
    RecordMainThread();
    RunStartupCreateCallbacks();
}

bool HasPlayerFirstSetupRun()
{
    return g_FirstSetupRan.load(std::memory_order_acquire);
}
