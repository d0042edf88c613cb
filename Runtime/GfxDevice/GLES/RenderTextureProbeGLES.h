#pragma once

class GLApi;
struct GpuCaps;

// Fills the render-texture-format table of caps once the capabilities are detected and the wrapper's tables are
// built: a few codes follow the capabilities, the others are tried on the current context where the capabilities
// allow them at all. Leaves no GL object behind and the draw framebuffer and the active unit's 2D texture unbound.
void ProbeRenderTextureFormatsGLES(GLApi& api, GpuCaps& caps);

// Whether a 16 x 16 texture of the render-texture format (its linear row) makes a complete framebuffer on the
// current context; false for a code without a row.
bool IsRenderTextureFormatRenderableGLES(GLApi& api, int renderTextureFormat);
