#include "Runtime/Camera/Scripting/SystemInfoScriptBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Player/Settings/BuildSettings.h"

#include <cstdint>

namespace {
const GpuCaps& Caps()
{
    return GetGpuCaps();
}

MonoString* TextResult(const EngineString& text)
{
    return ScriptingStringFromUTF8WithLength(text.c_str(), text.size());
}

bool ShadowsSupported()
{
    const BuildSettings* build = GetBuildSettings();
    return Caps().hasRenderToTexture && (!build || build->hasShadows) && ShadowsSupportedByDevice();
}

// Truncated toward zero; a figure no int holds (or none at all) is kept inside the int's range.
int32_t SystemInfo_get_graphicsMemorySize()
{
    const float megabytes = Caps().videoMemoryMB;
    if (!(megabytes > 0.0f))
        return 0;
    return megabytes < 2147483520.0f ? static_cast<int32_t>(megabytes) : INT32_MAX;
}
MonoString* SystemInfo_get_graphicsDeviceName()
{
    return TextResult(Caps().rendererString);
}
MonoString* SystemInfo_get_graphicsDeviceVendor()
{
    return TextResult(Caps().vendorString);
}
int32_t SystemInfo_get_graphicsDeviceID()
{
    return Caps().rendererID;
}
int32_t SystemInfo_get_graphicsDeviceVendorID()
{
    return Caps().vendorID;
}
// Before a device exists (or after it is gone) the kind of the null device.
int32_t SystemInfo_get_graphicsDeviceType()
{
    GfxDevice* device = GetGfxDevice();
    return device ? device->GetRenderer() : kGfxRendererNull;
}
MonoString* SystemInfo_get_graphicsDeviceVersion()
{
    return TextResult(Caps().fixedVersionString);
}
int32_t SystemInfo_get_graphicsShaderLevel()
{
    return Caps().shaderCaps;
}
int32_t SystemInfo_get_supportsShadows()
{
    return ScriptingBool(ShadowsSupported());
}
int32_t SystemInfo_get_supportsRawShadowDepthSampling()
{
    return ScriptingBool(Caps().hasRawShadowDepthSampling && ShadowsSupported());
}
int32_t SystemInfo_get_supportsRenderTextures()
{
    return ScriptingBool(Caps().hasRenderToTexture);
}
int32_t SystemInfo_get_supportsRenderToCubemap()
{
    return ScriptingBool(Caps().hasRenderToTexture && Caps().hasRenderToCubemap);
}
int32_t SystemInfo_get_supportsImageEffects()
{
    return ScriptingBool(Caps().hasRenderToTexture && Caps().npotRT >= 1);
}
int32_t SystemInfo_get_supports3DTextures()
{
    return ScriptingBool(Caps().has3DTexture);
}
int32_t SystemInfo_get_supportsComputeShaders()
{
    return ScriptingBool(Caps().hasComputeShader);
}
int32_t SystemInfo_get_supportsInstancing()
{
    return ScriptingBool(Caps().hasInstancing);
}
int32_t SystemInfo_get_supportsSparseTextures()
{
    return ScriptingBool(Caps().hasSparseTextures != 0);
}
int32_t SystemInfo_get_supportedRenderTargetCount()
{
    return Caps().hasRenderToTexture ? Caps().maxMRTs : 0;
}
int32_t SystemInfo_get_supportsStencil()
{
    return Caps().hasStencil ? 1 : 0;
}
// Codes index the caps' tables: anything outside them is refused before it is read.
int32_t SystemInfo_SupportsRenderTextureFormat(int32_t format)
{
    if (static_cast<uint32_t>(format) >= static_cast<uint32_t>(kRenderTextureFormatCount))
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return ScriptingBool(Caps().SupportsRenderTextureFormat(format));
}
int32_t SystemInfo_SupportsTextureFormat(int32_t format)
{
    if (format < 1 || format >= kTextureFormatCount)
        RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    return ScriptingBool(Caps().SupportsTextureFormat(format));
}
int32_t SystemInfo_get_npotSupport()
{
    return Caps().npot;
}
int32_t SystemInfo_get_maxTextureSize()
{
    return Caps().maxTextureSize;
}

const char* const kSystemInfoGraphicsNames[] = {
    "OrbelEngine.SystemInfo::get_graphicsMemorySize",     "OrbelEngine.SystemInfo::get_graphicsDeviceName",
    "OrbelEngine.SystemInfo::get_graphicsDeviceVendor",   "OrbelEngine.SystemInfo::get_graphicsDeviceID",
    "OrbelEngine.SystemInfo::get_graphicsDeviceVendorID", "OrbelEngine.SystemInfo::get_graphicsDeviceType",
    "OrbelEngine.SystemInfo::get_graphicsDeviceVersion",  "OrbelEngine.SystemInfo::get_graphicsShaderLevel",
    "OrbelEngine.SystemInfo::get_supportsShadows",        "OrbelEngine.SystemInfo::get_supportsRawShadowDepthSampling",
    "OrbelEngine.SystemInfo::get_supportsRenderTextures", "OrbelEngine.SystemInfo::get_supportsRenderToCubemap",
    "OrbelEngine.SystemInfo::get_supportsImageEffects",   "OrbelEngine.SystemInfo::get_supports3DTextures",
    "OrbelEngine.SystemInfo::get_supportsComputeShaders", "OrbelEngine.SystemInfo::get_supportsInstancing",
    "OrbelEngine.SystemInfo::get_supportsSparseTextures", "OrbelEngine.SystemInfo::get_supportedRenderTargetCount",
    "OrbelEngine.SystemInfo::get_supportsStencil",        "OrbelEngine.SystemInfo::SupportsRenderTextureFormat",
    "OrbelEngine.SystemInfo::SupportsTextureFormat",      "OrbelEngine.SystemInfo::get_npotSupport",
    "OrbelEngine.SystemInfo::get_maxTextureSize",         nullptr,
};
const void* const kSystemInfoGraphicsFunctions[] = {
    InternalCallEntry(&SystemInfo_get_graphicsMemorySize),
    InternalCallEntry(&SystemInfo_get_graphicsDeviceName),
    InternalCallEntry(&SystemInfo_get_graphicsDeviceVendor),
    InternalCallEntry(&SystemInfo_get_graphicsDeviceID),
    InternalCallEntry(&SystemInfo_get_graphicsDeviceVendorID),
    InternalCallEntry(&SystemInfo_get_graphicsDeviceType),
    InternalCallEntry(&SystemInfo_get_graphicsDeviceVersion),
    InternalCallEntry(&SystemInfo_get_graphicsShaderLevel),
    InternalCallEntry(&SystemInfo_get_supportsShadows),
    InternalCallEntry(&SystemInfo_get_supportsRawShadowDepthSampling),
    InternalCallEntry(&SystemInfo_get_supportsRenderTextures),
    InternalCallEntry(&SystemInfo_get_supportsRenderToCubemap),
    InternalCallEntry(&SystemInfo_get_supportsImageEffects),
    InternalCallEntry(&SystemInfo_get_supports3DTextures),
    InternalCallEntry(&SystemInfo_get_supportsComputeShaders),
    InternalCallEntry(&SystemInfo_get_supportsInstancing),
    InternalCallEntry(&SystemInfo_get_supportsSparseTextures),
    InternalCallEntry(&SystemInfo_get_supportedRenderTargetCount),
    InternalCallEntry(&SystemInfo_get_supportsStencil),
    InternalCallEntry(&SystemInfo_SupportsRenderTextureFormat),
    InternalCallEntry(&SystemInfo_SupportsTextureFormat),
    InternalCallEntry(&SystemInfo_get_npotSupport),
    InternalCallEntry(&SystemInfo_get_maxTextureSize),
};
static_assert(sizeof(kSystemInfoGraphicsNames) / sizeof(kSystemInfoGraphicsNames[0]) ==
                  sizeof(kSystemInfoGraphicsFunctions) / sizeof(kSystemInfoGraphicsFunctions[0]) + 1,
              "one function per name");
} // namespace

bool ShadowsSupportedByDevice()
{
    const GpuCaps& caps = Caps();
    return caps.hasRenderToTexture && caps.hasNativeDepthTexture && caps.hasRenderToCubemap && caps.npotRT != 0;
}

void RegisterSystemInfoGraphicsBindings()
{
    RegisterInternalCallFamily(kSystemInfoGraphicsNames, kSystemInfoGraphicsFunctions);
}
