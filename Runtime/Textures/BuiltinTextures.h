#pragma once

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

class Cubemap;
class Texture2D;

// Light falloff for x = squared distance / squared range: 1 / (1 + 25 x), fading linearly to 0 between x = 0.64
// and 1 so that it reaches 0 at the range; 0 beyond.
float CalculateLightFalloff(float x);

// Width of the attenuation texture (one row).
constexpr int kAttenuationTextureWidth = 1024;

// Makes the built-in textures once the device exists ("OrbelWhite", "OrbelBlack", "OrbelBlackCube",
// "OrbelAttenuation"); a texture that cannot be made stays null. Destroy drops them again.
void CreateBuiltinTextures();
void DestroyBuiltinTextures();
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Cubemap* GetBlackCubeTexture();
Texture2D* GetAttenuationTexture();

// The texture a property without a value samples, by dimension: white for 2D, the black cube for cubes, none
// otherwise.
ShaderTextureValue GetBuiltinDefaultTexture(int dimension);
