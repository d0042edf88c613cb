#include "Runtime/Navigation/NavigationModule.h"

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/ClassRegistry.h"

void RegisterNavigationClassCallbacks()
{
    RegisterClassCallbacks(NavMeshData::kClassID, &NavMeshData::RegisterClass, nullptr, nullptr, nullptr);
}
