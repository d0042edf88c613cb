#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Network/Scripting/NetworkScriptBindings.h"
#include "Runtime/Network/Scripting/WWWScriptBindings.h"
#include "Runtime/Network/Scripting/WebRequestScriptBindings.h"
#include "Runtime/Network/WWW.h"
#include "Runtime/Network/Web/WebRequestSystem.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace {
void InitializeWebModule()
{
    InitializeWebRequestSystem();
    GetPlayerLoopCallbacks().WebRequestEarlyUpdate = &WebRequestEarlyUpdate;
    SetYieldedDownloadWait(&WWW::WaitForYielded);
}

void CleanupWebModule()
{
    SetYieldedDownloadWait(nullptr);
    GetPlayerLoopCallbacks().WebRequestEarlyUpdate = nullptr;
    CleanupWebRequestSystem();
}

void RegisterNetworkModuleCallbacks()
{
    AddInternalCallRegistration(&RegisterNetworkScriptBindings);
    AddInternalCallRegistration(&RegisterWWWScriptBindings);
    AddInternalCallRegistration(&RegisterWebRequestScriptBindings);
    ModuleCallbacks::Get().initialize.Register(&InitializeWebModule);
    ModuleCallbacks::Get().cleanup.Register(&CleanupWebModule);
}

ModuleCallbackRegistrar g_NetworkModule(&RegisterNetworkModuleCallbacks);
} // namespace
