#pragma once

// The LODGroup members of the scripting API ("OrbelEngine.LODGroup::"): a group's fields, levels, forcing and
// bounds, and the registry's cross-fade animation duration.
void RegisterLODGroupBindings();
