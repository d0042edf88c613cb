#pragma once

// The script calls of the lightmap settings (lightmaps, lightmaps mode), of the renderers' lightmap indices and
// of the light probes' blend at a point.
void RegisterLightmapScriptBindings();
