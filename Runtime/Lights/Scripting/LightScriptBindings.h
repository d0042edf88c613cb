#pragma once

// Internal calls of OrbelEngine.Light: the light's values through its copy-on-write state, the command buffers at
// its events, the enabled lights of a type and layer, and the current quality level's pixel light count.
void RegisterLightScriptBindings();

// Internal calls of OrbelEngine.LightProbes that copy the probes' positions and baked coefficients out and in (its
// counts and the interpolation live with the lightmap settings' calls).
void RegisterLightProbeScriptBindings();
