#pragma once

#include <cstdint>

// Summaries of the current device's capabilities (GetGpuCaps) as bit masks, for the hardware statistics
// report. Bit value 1 is always set, so a mask of 0 never reads as "reported".

// 2 DXT5, 4 PVRTC RGBA4, 8 ETC RGB4, 16 ATC RGBA8, 32 ETC2 RGBA8, 64 ASTC RGBA 8x8, 128 RGBA float, 256 RGBA
// half, 512 R float: texture format supported.
uint32_t GetGraphicsTextureFormatMask();
// 2, 4, 8, 16, 32, 64, 128: render-texture format 1 (depth), 3 (shadow map), 2 (ARGB half), 11, 8 (ARGB
// 2-10-10-10), 14, 13 supported.
uint32_t GetGraphicsRenderTextureFormatMask();

// The feature mask's bits.
enum GraphicsFeatureFlag : uint32_t
{
    kGraphicsFeatureAlways = 1,
    kGraphicsFeatureFullNPOT = 2,
    kGraphicsFeatureComputeShaders = 4,
    kGraphicsFeatureInstancing = 8,
    kGraphicsFeatureRenderToCubemap = 16,
    kGraphicsFeatureRenderToTexture = 32,
    kGraphicsFeatureSparseTextures = 64,
    kGraphicsFeatureNativeShadowMap = 128,
    kGraphicsFeatureNativeDepthTexture = 256,
    kGraphicsFeatureStencil = 512,
    kGraphicsFeatureSRGBReadWrite = 1024,
    kGraphicsFeatureRenderTo3D = 2048,
    kGraphicsFeatureMultiSampledRenderTextures = 4096,
    kGraphicsFeature3DTextures = 8192,
};
uint32_t GetGraphicsFeatureMask();
