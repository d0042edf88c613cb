#pragma once

class Texture2D;

// The render-texture half of the texture family, and the download calls that make textures; RegisterTextureBindings
// registers them all.
void RegisterRenderTextureBindings();
void RegisterDownloadTextureBindings();

// A new, reset Texture2D with its instance ID; raises "Failed to create texture because of invalid parameters."
// (owning nothing) when none can be made.
Texture2D& ProduceScriptTexture2D();
// The image compression a script's image load into a texture of the format asks for: DXT textures compress well.
int ScriptImageCompression(int format);

// Depth bits as render textures store them: none, 16-bit, or 24-bit with stencil.
int DepthFormatFromBits(int bits);
int DepthBitsFromFormat(int format);
