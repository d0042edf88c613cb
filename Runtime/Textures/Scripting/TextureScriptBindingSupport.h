#pragma once

// The render-texture half of the texture family; RegisterTextureBindings registers both halves.
void RegisterRenderTextureBindings();

// Depth bits as render textures store them: none, 16-bit, or 24-bit with stencil.
int DepthFormatFromBits(int bits);
int DepthBitsFromFormat(int format);
