#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <cstdint>

constexpr int kTextureFormatCount = 62;
constexpr int kRenderTextureFormatCount = 22;

// What the current graphics device can do: one record for the whole process. The back-end that is created
// fills it, the device layer derives two values, everything else only reads it.
struct GpuCaps
{
    EngineString rendererString;
    EngineString vendorString;
    EngineString driverVersionString;
    EngineString fixedVersionString;
    EngineString driverLibraryString;
    int vendorID = 0;
    int rendererID = 0;

    int shaderCaps = 20; // shader model x 10
    // Lightmaps are RGBM-encoded (the lightmapped vertex-lit passes then take their RGBM variant).
    bool hasRGBMLightmaps = false;
    // Bit c set when mesh channel c comes from a default vertex stream whenever a program reads it and the
    // mesh lacks it.
    uint32_t defaultStreamChannelMask = 4;
    float videoMemoryMB = 16.0f;
    bool usesOpenGLTextureCoords = false; // clip-space depth -w..w: projections stay as they are
    bool needsToSwizzleVertexColors = false;
    bool usesHalfTexelOffset = false;
    int maxVSyncInterval = 0;
    int maxAnisoLevel = 1;
    int maxTexUnits = 8;
    int maxTexCoords = 1;
    int maxTexImageUnits = 1;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderTextureSize = 128;
    int maxMRTs = 1;
    bool hasIndependentMRTBitDepths = false;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasStereo = false;
    bool hasMultiSampleMemoryBudget = false;
    bool hasBlendSrcDstColor = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSub = false;
    bool hasBlendMinMax = false;
    bool hasBlendLogicOps = false;
    bool hasBlendAdvanced = false; // blend operations 21..35
    bool hasS3TCCompression = false;
    bool hasVertexTextures = true;
    bool hasTimerQuery = false;
    bool hasAutoMipMapGeneration = false;
    uint8_t supportsTextureFormat[kTextureFormatCount] = {};
    uint8_t supportsRenderTextureFormat[kRenderTextureFormatCount] = {};
    uint32_t supportedMSAASamples[kRenderTextureFormatCount] = {};
    uint32_t supportedMSAASamplesSRGB[kRenderTextureFormatCount] = {};
    uint32_t supportedMSAASamplesGeneral = 0;
    uint32_t supportedMSAASamplesDepth16 = 0;
    uint32_t supportedMSAASamplesDepth24 = 0;
    // Render-texture limits: without multisampling every sample count drops to 1; some devices cannot make mips
    // for cube or volume targets; some keep render textures upright, so their texel height never turns negative.
    bool hasMultiSampledRenderTextures = false;
    bool noMipsForCubeRenderTextures = false;
    bool noMipsForVolumeRenderTextures = false;
    bool renderTexturesNeedNoFlip = false;
    // OpenGL family only: linear filtering of half-float, float and depth textures.
    bool hasHalfFloatLinearFilter = false;
    bool hasFloatLinearFilter = false;
    bool hasDepthTextureLinearFilter = false;
    bool hasNativeQuad = false;
    bool has3DTexture = false;
    int npot = 0;   // 0 none, 1 restricted, 2 full
    int npotRT = 0; // same codes
    bool hasSRGBReadWrite = false;
    bool hasComputeShader = false;
    bool hasInstancing = false;
    bool hasClearLimitedToViewport = true;
    bool hasMultipleDisplays = false;
    // Present copies the engine's targets into the windows with the screen's blit material.
    bool presentsThroughScreenBlit = false;
    bool hasRenderToTexture = false;
    bool hasRenderToCubemap = false;
    bool hasRenderTo3D = false;
    bool hasStencil = false;
    bool hasD16DepthTexture = true;
    bool hasRawShadowDepthSampling = true;
    bool hasRenderTargetStencil = false;
    bool hasNativeDepthTexture = false;
    bool hasStencilInDepthTexture = false; // depth textures of the INTZ kind
    bool hasNativeShadowMap = false;
    bool hasTwoSidedStencil = false;
    bool hasGPUSkinning = false;
    bool has16BitFloatVertex = false;
    bool hasVertexFormat3 = false;
    bool needsBGRAVertexColors = false;
    bool useDynamicGeometryForImmediateMode = true;
    bool hasNumberedVertexInputs = false;
    bool hasPrePassRenderLoop = false;  // deferred lighting (derived)
    // Legacy OpenGL: the light pre-pass draws a separate base-pass depth texture.
    bool needsBasePassDepthTexture = false;
    bool hasDeferredRenderLoop = false; // deferred shading (derived)
    int hasSparseTextures = 0;
    bool hasLowFeatureLevelWorkaroundA = false;
    bool hasLowFeatureLevelWorkaroundB = false;
    bool alwaysClearWithQuad = false;
    // 0: no image effects; 1 and above: effects that render into textures work (with hasRenderToTexture).
    int imageEffectLevel = 0;

    // Back-end areas read by the minimum check.
    int glVersion = 0;                    // legacy OpenGL, major x 10 + minor
    uint32_t d3d9VertexShaderVersion = 0; // major in the high byte: 0x0200 is 2.0
    uint32_t d3d9PixelShaderVersion = 0;
    int glesLevel = 0;      // 1 to 4
    int glMajorVersion = 0; // OpenGL core or ES
    int glMinorVersion = 0;
    // Program-type checks: the Direct3D 11 feature-level class (0 9.1, 1 9.2, 2 9.3, 3 10.0, 4 10.1, 5 11.0),
    // the OpenGL core/ES device's GfxDeviceLevelGL and the ES program kinds a desktop context also accepts.
    int d3d11FeatureLevelClass = 0;
    int glLevel = 0;
    bool hasES2Compatibility = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    // OpenGL core/ES device: what its texture format rows depend on.
    bool hasSRGBTextures = false;
    bool hasSRGBS3TCFormats = false;
    bool hasSRGBPVRTCFormats = false;
    bool hasPackedDepthStencil = false;
    bool has24BitDepth = false;
    bool hasNonLinearDepthNV = false;
    // 0 neither, 1 BGRA upload formats only, 2 texture swizzling.
    int glTextureSwizzleMode = 0;

    // Direct3D 11 area: flags only its back-end reads (the feature-level class is above).
    bool d3d11StripPartialPrecision = false;
    bool d3d11NoDepthBias = false;
    bool d3d11ReadableDepthBelow10 = false;

    // Sets every field to its default.
    void Initialize();
    // Deferred lighting and shading from the other fields and the physical memory (0 when not reported).
    void DeriveValues();
    void DeriveValues(int physicalMemoryMB);
    // Empty when the device of that renderer kind is good enough, else the text that says why not.
    EngineString CheckMinimumSpec(int rendererKind) const;

    bool SupportsTextureFormat(int format) const;
    bool SupportsRenderTextureFormat(int format) const;
};

GpuCaps& GetGpuCaps();
// Frees and empties the five texts.
void ClearGpuCapsStrings();

// Source of the active colour space's support test: answers whether the capabilities report linear colour.
bool GpuCapsSupportLinearColorSpace();
