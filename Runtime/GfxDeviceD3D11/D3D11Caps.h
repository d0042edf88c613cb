#pragma once

#include "Platform/D3D11/D3D11Types.h"

struct GpuCaps;

// Feature-level class of the capabilities: 0 for 9.1, 1 for 9.2, 2 for 9.3, 3 for 10.0, 4 for 10.1, 5 for 11.0;
// any other level gives 0.
int GetFeatureLevelClass(D3D_FEATURE_LEVEL level);
// Fills the capabilities from the created device and prints the "Direct3D:" lines.
void FillD3D11Caps(GpuCaps& caps);
// The typed (or sRGB) format of a render-texture format code; UNKNOWN for codes without one.
DXGI_FORMAT GetRenderTextureDXGIFormat(int renderTextureFormat, bool sRGB);
// The typeless resource format of a render-texture format code.
DXGI_FORMAT GetRenderTextureResourceFormat(int renderTextureFormat);
// Depth kind 0 none, 1 16-bit, 2 24-bit with stencil; typeless when depth can be sampled.
DXGI_FORMAT GetBackBufferDepthFormat(int depthKind);
