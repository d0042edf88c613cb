#pragma once

#include "Runtime/Shaders/ShaderPropertySheet.h"

class Texture;

// What a property sheet keeps of a texture: its device texture ID (the identifier draws bind), dimension, sizes,
// texel size, usage and colour space.
ShaderTextureInfo GetShaderTextureInfo(const Texture& texture);
// The same for the texture a saved reference names (loaded on demand); false when it names none.
bool GetShaderTextureInfo(int textureInstanceID, ShaderTextureInfo& info);
