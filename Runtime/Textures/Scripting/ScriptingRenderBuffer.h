#pragma once

#include <cstdint>

struct RenderSurface;

// A managed RenderBuffer as the runtime lays it out: the render texture's instance ID (0 for the back buffer),
// then its surface, the pointer widened to its full size.
struct ScriptingRenderBuffer
{
    int32_t renderTextureInstanceID;
    RenderSurface* surface;
};
