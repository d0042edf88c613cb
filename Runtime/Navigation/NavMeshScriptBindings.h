#pragma once

// The NavMesh and NavMeshPath calls, then the agent's and the obstacle's (NavMeshAgentScriptBindings.cpp).
void RegisterNavMeshScriptBindings();
void RegisterNavMeshAgentScriptBindings();
