#include "Runtime/Culling/OcclusionBridge.h"
#include "Runtime/Culling/OcclusionComponents.h"
#include "Runtime/Culling/SceneSettings.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace {
void InitializeOcclusionModule()
{
    if (GetOcclusionModuleInterface())
        return;
    PublishModuleInterface<OcclusionBridge, OcclusionModuleInterface>(&SetOcclusionModuleInterface, kMemCulling);
    InstallSceneOcclusionBinding(true);
}

void CleanupOcclusionModule()
{
    InstallSceneOcclusionBinding(false);
    WithdrawModuleInterface<OcclusionModuleInterface>(&GetOcclusionModuleInterface, &SetOcclusionModuleInterface,
                                                      kMemCulling);
}

void RegisterOcclusionClasses()
{
    RegisterClassCallbacks(SceneSettings::kClassID, &SceneSettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(OcclusionArea::kClassID, &OcclusionArea::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(OcclusionPortal::kClassID, &OcclusionPortal::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterOcclusionModuleCallbacks()
{
    AppendModuleCallbacks({&InitializeOcclusionModule, [](void*) { RegisterOcclusionClasses(); },
                           &RegisterOcclusionScriptBindings, &CleanupOcclusionModule});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_OcclusionModule;
ModuleCallbackRegistrar g_OcclusionModule(kModuleOcclusion, &RegisterOcclusionModuleCallbacks);
