#pragma once

// Internal calls of OrbelEngine.Light: the light's values through its copy-on-write state, the command buffers at
// its events, the enabled lights of a type and layer, and the current quality level's pixel light count.
void RegisterLightScriptBindings();
