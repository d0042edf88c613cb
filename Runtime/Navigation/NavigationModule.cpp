#include "Runtime/Navigation/NavigationModule.h"

#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshScriptBindings.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace {
void RegisterNavigationModuleCallbacks()
{
    AppendModuleCallbacks(
        {nullptr, [](void*) { RegisterNavigationClassCallbacks(); }, &RegisterNavMeshScriptBindings, nullptr});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_NavigationModule;
ModuleCallbackRegistrar g_NavigationModule(kModuleNavigation, &RegisterNavigationModuleCallbacks);

void RegisterNavigationClassCallbacks()
{
    RegisterClassCallbacks(NavMeshAreas::kClassID, &NavMeshAreas::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(NavMeshData::kClassID, &NavMeshData::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(NavMeshAgent::kClassID, &NavMeshAgent::RegisterClass, &NavMeshAgent::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(NavMeshSettings::kClassID, &NavMeshSettings::RegisterClass,
                           &NavMeshSettings::InitializeClass, nullptr, &NavMeshSettings::CleanupClass);
    RegisterClassCallbacks(OffMeshLink::kClassID, &OffMeshLink::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(NavMeshObstacle::kClassID, &NavMeshObstacle::RegisterClass,
                           &NavMeshObstacle::InitializeClass, nullptr, nullptr);
}
