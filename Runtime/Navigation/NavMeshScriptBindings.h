#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

// The NavMesh and NavMeshPath calls, then the agent's and the obstacle's (NavMeshAgentScriptBindings.cpp).
void RegisterNavMeshScriptBindings();
void RegisterNavMeshAgentScriptBindings();

// The navigation module's managed classes, looked up once per script domain (ModuleScriptingCache).
struct NavigationScriptingClasses
{
    // Optional: without it the triangulation call answers null.
    MonoClass* navMeshTriangulation = nullptr;
    static void FillEntries(NavigationScriptingClasses& classes);
};
const NavigationScriptingClasses& GetNavigationScriptingClasses();
void ClearNavigationScriptingClasses();
