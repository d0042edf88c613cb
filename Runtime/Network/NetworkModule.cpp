#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Network/Scripting/NetworkScriptBindings.h"

namespace {
void RegisterNetworkModuleCallbacks()
{
    AddInternalCallRegistration(&RegisterNetworkScriptBindings);
}

ModuleCallbackRegistrar g_NetworkModule(&RegisterNetworkModuleCallbacks);
} // namespace
