#pragma once

// The splash logo's soft shadows: its triangles gathered into plane groups in key order, each level's four groups
// drawn into the colour channels of a map from a slowly turning light, the maps blurred into the receiver's
// shadow textures, and for every triangle the groups nearer the light than it, whose shadow it takes.
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Player/SplashLogo.h"

class GfxDevice;
class Material;
class RenderTexture;
struct ShaderChannelMap;

constexpr int kSplashShadowLevels = 3;
constexpr int kSplashShadowTextures = 9;
constexpr int kSplashShadowFlags = 4 * kSplashShadowLevels;

// The logo at one animation time: its blended vertices and the triangles largest key first.
struct SplashPose
{
    float vertices[kSplashKeyframeFloats] = {};
    int order[kSplashTriangleCount] = {};
    float keys[kSplashTriangleCount] = {};
    Vector3f corners[kSplashTriangleCount][3];
};
SplashPose PoseSplashLogo(const SplashLogo& logo, float t);
// The material's first pass of its active sub-shader on the device; its channels, null when it cannot be set.
const ShaderChannelMap* SetSplashMaterialPass(Material& material);

struct SplashShadowMaps
{
    RenderTexture* textures[kSplashShadowTextures] = {};
    int textureCount = 0;
    // Logo space to the light's clip space.
    Matrix4x4f light;
    // Per triangle, one flag per level and channel: 1 where that group's shadow falls on it.
    float falls[kSplashTriangleCount][kSplashShadowFlags] = {};
};

// Draws the maps (levels 3, or 1 in simple mode, of a/2 x a/2 work target and blur targets a/2, a/4 and a/8, or
// a/2 and a/4); false with nothing held when a target cannot be had. The active target is left unset.
bool RenderSplashShadows(GfxDevice& device, Material& caster, Material& blur, const SplashPose& pose, int logoSize,
                         bool simple, float t, SplashShadowMaps& maps);
void ReleaseSplashShadows(SplashShadowMaps& maps);
