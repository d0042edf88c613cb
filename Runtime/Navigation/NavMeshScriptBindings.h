#pragma once

// The NavMesh and NavMeshPath calls, then the agent's (NavMeshAgentScriptBindings.cpp).
void RegisterNavMeshScriptBindings();
void RegisterNavMeshAgentScriptBindings();
