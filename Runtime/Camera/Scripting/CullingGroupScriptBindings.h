#pragma once

// The CullingGroup members of the scripting API ("OrbelEngine.CullingGroup::"), a handle class whose first field holds
// the native group: its spheres, distances, reference point, target camera and queries.
void RegisterCullingGroupBindings();
