#include "Runtime/Navigation/NavMeshScriptBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Navigation/NavMeshAreas.h"

#include <cstdint>

namespace {
// Without the areas manager, names find nothing and costs read 0.
int32_t NavMesh_GetAreaFromName(MonoString* name)
{
    const NavMeshAreas* areas = GetNavMeshAreas();
    return areas ? areas->GetAreaFromName(ScriptingStringArg(name).ToUTF8()) : -1;
}

float NavMesh_GetAreaCost(int32_t area)
{
    const NavMeshAreas* areas = GetNavMeshAreas();
    return areas ? areas->GetAreaCost(area) : 0.0f;
}

void NavMesh_SetAreaCost(int32_t area, float cost)
{
    if (NavMeshAreas* areas = GetNavMeshAreas())
        areas->SetAreaCost(area, cost);
}

// The old and the new name of each call share one function.
const char* const kNavMeshScriptNames[] = {
    "OrbelEngine.NavMesh::SetLayerCost",
    "OrbelEngine.NavMesh::SetAreaCost",
    "OrbelEngine.NavMesh::GetLayerCost",
    "OrbelEngine.NavMesh::GetAreaCost",
    "OrbelEngine.NavMesh::GetNavMeshLayerFromName",
    "OrbelEngine.NavMesh::GetAreaFromName",
    nullptr,
};

const void* const kNavMeshScriptFunctions[] = {
    InternalCallEntry(&NavMesh_SetAreaCost),     InternalCallEntry(&NavMesh_SetAreaCost),
    InternalCallEntry(&NavMesh_GetAreaCost),     InternalCallEntry(&NavMesh_GetAreaCost),
    InternalCallEntry(&NavMesh_GetAreaFromName), InternalCallEntry(&NavMesh_GetAreaFromName),
};
static_assert(sizeof(kNavMeshScriptNames) / sizeof(kNavMeshScriptNames[0]) ==
                  sizeof(kNavMeshScriptFunctions) / sizeof(kNavMeshScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterNavMeshScriptBindings()
{
    RegisterInternalCallFamily(kNavMeshScriptNames, kNavMeshScriptFunctions);
}
