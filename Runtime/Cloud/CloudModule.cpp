#include "Runtime/Cloud/CloudWebServicesManager.h"
#include "Runtime/Cloud/Scripting/CloudServiceScriptBindings.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace {
void CleanupCloudModule()
{
    GetPlayerLoopCallbacks().CloudServicesEarlyUpdate = nullptr;
}

void RegisterCloudModuleCallbacks()
{
    AppendModuleCallbacks({nullptr, [](void*) { RegisterCloudClassCallbacks(); }, &RegisterCloudServiceScriptBindings,
                           &CleanupCloudModule});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_CloudWebServicesModule;
ModuleCallbackRegistrar g_CloudWebServicesModule(kModuleCloudWebServices, &RegisterCloudModuleCallbacks);
