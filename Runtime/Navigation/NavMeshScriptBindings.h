#pragma once

// The NavMesh calls scripts reach so far: areas by name and their costs.
void RegisterNavMeshScriptBindings();
