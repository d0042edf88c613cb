#include "Runtime/GfxDevice/GpuCaps.h"

#include "Runtime/Foundation/Utilities/PhysicalMemory.h"

#include <cstdio>
#include <initializer_list>

namespace {

// Texture formats 0 to 21 and render-texture formats 7 and 9 are taken as supported before any back-end runs.
constexpr int kDefaultTextureFormatCount = 22;
constexpr int kDefaultRenderTextureFormats[] = {7, 9};
constexpr int kDeferredMinimumMemoryMB = 450;
constexpr int kDeferredShadingMinimumMRTs = 4;

EngineString FormatText(const char* format, const char* renderer, int major, int minor)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), format, renderer, major, minor);
    return EngineString(buffer);
}

// Fails when the version (major x 10 + minor) is below the required one.
EngineString RequireVersion(int required, int major, int minor, const char* format, const char* renderer)
{
    if (major * 10 + minor >= required)
        return EngineString();
    return FormatText(format, renderer, major, minor);
}

EngineString CheckGLESMinimum(const GpuCaps& caps)
{
    const char* renderer = caps.rendererString.c_str();
    int major = caps.glMajorVersion;
    int minor = caps.glMinorVersion;
    switch (caps.glesLevel) {
    case 1:
        return RequireVersion(
            20, major, minor,
            "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer);
    case 2:
        if (major == 0 && minor == 0)
            return FormatText("Your GPU (%s) or driver doesn't support OpenGL ES 3", renderer, 0, 0);
        return RequireVersion(
            30, major, minor,
            "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer);
    case 3:
    case 4:
        return RequireVersion(
            31, major, minor,
            "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer);
    default:
        return EngineString();
    }
}
} // namespace

GpuCaps& GetGpuCaps()
{
    // Made on first use, so that the defaults hold from the first reader on, also during static start-up.
    static GpuCaps s_Caps = [] {
        GpuCaps caps;
        caps.Initialize();
        return caps;
    }();
    return s_Caps;
}

void GpuCaps::Initialize()
{
    *this = GpuCaps();
    for (int format = 0; format < kDefaultTextureFormatCount; ++format)
        supportsTextureFormat[format] = 1;
    for (int format : kDefaultRenderTextureFormats)
        supportsRenderTextureFormat[format] = 1;
    for (int format = 0; format < kRenderTextureFormatCount; ++format) {
        supportedMSAASamples[format] = 0xFFFFFFFFu;
        supportedMSAASamplesSRGB[format] = 0xFFFFFFFFu;
    }
    supportedMSAASamplesGeneral = 0xFFFFFFFFu;
    supportedMSAASamplesDepth16 = 0xFFFFFFFFu;
    supportedMSAASamplesDepth24 = 0xFFFFFFFFu;
    hasMultiSampledRenderTextures = true;
}

void GpuCaps::DeriveValues()
{
    DeriveValues(GetPhysicalMemoryMB());
}

void GpuCaps::DeriveValues(int physicalMemoryMB)
{
    bool enoughMemory = physicalMemoryMB == 0 || physicalMemoryMB >= kDeferredMinimumMemoryMB;
    hasPrePassRenderLoop = shaderCaps >= 30 && hasRenderToTexture && supportsRenderTextureFormat[kRTFormatDepth] &&
                           hasRenderTargetStencil && hasTwoSidedStencil && enoughMemory;
    hasDeferredRenderLoop = hasPrePassRenderLoop && maxMRTs >= kDeferredShadingMinimumMRTs;
}

EngineString GpuCaps::CheckMinimumSpec(int rendererKind) const
{
    const char* renderer = rendererString.c_str();
    switch (rendererKind) {
    case kGfxRendererOpenGL:
        return RequireVersion(20, glVersion / 10, glVersion % 10,
                              "OpenGL 2.0 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
                              renderer);
    case kGfxRendererD3D9: {
        bool vertexTooOld = d3d9VertexShaderVersion != 0 && d3d9VertexShaderVersion < 0x0200;
        if (!vertexTooOld && d3d9PixelShaderVersion >= 0x0200)
            return EngineString();
        return FormatText("DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (%s)\r\nonly supports Shader "
                          "Model %i.%i",
                          renderer, static_cast<int>((d3d9PixelShaderVersion >> 8) & 0xFF),
                          static_cast<int>(d3d9PixelShaderVersion & 0xFF));
    }
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
        return CheckGLESMinimum(*this);
    case kGfxRendererOpenGLCore:
        return RequireVersion(32, glMajorVersion, glMinorVersion,
                              "OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
                              renderer);
    default:
        return EngineString();
    }
}

bool GpuCaps::SupportsTextureFormat(int format) const
{
    return format >= 0 && format < kTextureFormatCount && supportsTextureFormat[format] != 0;
}

bool GpuCaps::SupportsRenderTextureFormat(int format) const
{
    return hasRenderToTexture && format >= 0 && format < kRenderTextureFormatCount &&
           supportsRenderTextureFormat[format] != 0;
}

void ClearGpuCapsStrings()
{
    GpuCaps& caps = GetGpuCaps();
    for (EngineString* text : {&caps.rendererString, &caps.vendorString, &caps.driverVersionString,
                               &caps.fixedVersionString, &caps.driverLibraryString}) {
        text->clear();
        text->shrink_to_fit();
    }
}

bool GpuCapsSupportLinearColorSpace()
{
    return GetGpuCaps().hasSRGBReadWrite;
}
