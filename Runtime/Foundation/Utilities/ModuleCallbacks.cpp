#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"

#include <atomic>

namespace {
constinit ModuleCallbacks g_ModuleCallbacks;
std::atomic<bool> g_Initialized{false};
} // namespace

ModuleCallbacks& ModuleCallbacks::Get()
{
    return g_ModuleCallbacks;
}

void ModuleCallbacks::RunInitialize()
{
    if (g_Initialized.exchange(true))
        return;
    g_ModuleCallbacks.registrations.Invoke();
    g_ModuleCallbacks.initializeOnce.Invoke();
}
