#include "Runtime/Navigation/NavigationModule.h"

#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshScriptBindings.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace {
void RegisterNavigationModuleCallbacks()
{
    AddInternalCallRegistration(&RegisterNavMeshScriptBindings);
}

ModuleCallbackRegistrar g_NavigationModule(&RegisterNavigationModuleCallbacks);
} // namespace

void RegisterNavigationClassCallbacks()
{
    RegisterClassCallbacks(NavMeshAreas::kClassID, &NavMeshAreas::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(NavMeshData::kClassID, &NavMeshData::RegisterClass, nullptr, nullptr, nullptr);
    // The agent (195) comes before the settings, the off-mesh link (191) and the obstacle (208) after them.
    RegisterClassCallbacks(NavMeshSettings::kClassID, &NavMeshSettings::RegisterClass,
                           &NavMeshSettings::InitializeClass, nullptr, &NavMeshSettings::CleanupClass);
}
