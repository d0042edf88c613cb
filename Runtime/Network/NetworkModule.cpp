#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Network/Scripting/MasterServerScriptBindings.h"
#include "Runtime/Network/Scripting/NetworkScriptBindings.h"
#include "Runtime/Network/Scripting/NetworkViewScriptBindings.h"
#include "Runtime/Network/Scripting/RPCScriptBindings.h"
#include "Runtime/Network/Scripting/TransportScriptBindings.h"
#include "Runtime/Network/Scripting/WWWScriptBindings.h"
#include "Runtime/Network/Scripting/WebRequestScriptBindings.h"
#include "Runtime/Network/Transport/TransportLibrary.h"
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
    // A script that never shut the transport down leaves no network thread behind.
    onet::ShutdownTransport();
    SetYieldedDownloadWait(nullptr);
    GetPlayerLoopCallbacks().WebRequestEarlyUpdate = nullptr;
    CleanupWebRequestSystem();
}

// The legacy networking and the downloads share the web requests' slot: one library holds them.
void RegisterNetworkInternalCalls()
{
    RegisterNetworkScriptBindings();
    RegisterMasterServerScriptBindings();
    RegisterNetworkViewScriptBindings();
    RegisterRPCScriptBindings();
    RegisterTransportScriptBindings();
    RegisterWWWScriptBindings();
    RegisterWebRequestScriptBindings();
}

void RegisterNetworkModuleCallbacks()
{
    AppendModuleCallbacks({&InitializeWebModule, nullptr, &RegisterNetworkInternalCalls, &CleanupWebModule});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_NetworkModule;
ModuleCallbackRegistrar g_NetworkModule(kModuleWebRequest, &RegisterNetworkModuleCallbacks);
