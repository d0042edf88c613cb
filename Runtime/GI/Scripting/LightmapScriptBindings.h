#pragma once

// The script calls of the lightmap settings (lightmaps, lightmaps mode) and of the renderers' lightmap indices.
void RegisterLightmapScriptBindings();
