// Reads render settings from arbitrary bytes in both byte orders, then writes what shaders read of them: the fog
// and ambient built-ins and keywords, and one object's lightmap bindings with indices from the input. After the
// consistency check no fog value may be other than finite where it comes out of a division, the clamped fields
// stay in their ranges, and references to missing or other objects read as none.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightmapBindings.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

#include <cmath>
#include <memory>

namespace {
uint16_t g_BakedIndex = 0;
uint16_t g_RealtimeIndex = 0;

void RegisterRenderSettingsClasses()
{
    RegisterLightClassCallbacks();
    RegisterRenderSettingsClassCallbacks();
}

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void ExerciseSettings(RenderSettings& settings)
{
    settings.CheckConsistency();
    Require(settings.GetFogDensity() >= 0.0f && settings.GetFogDensity() <= 1.0f);
    Require(settings.GetReflectionBounces() >= 1 && settings.GetReflectionBounces() <= 5);
    Require(settings.GetDefaultReflectionResolution() >= 2);

    static const auto values = std::make_unique<BuiltinShaderParamValues>();
    KeywordMask keywords;
    settings.ApplyFog(*values, keywords);
    int params = -1;
    FindBuiltinVectorParam("orbel_FogParams", params);
    const Vector4f fog = values->GetVectorParam(params);
    Require(std::isfinite(fog.x) && std::isfinite(fog.y) && std::isfinite(fog.z) && std::isfinite(fog.w));
    settings.ApplyAmbient(*values);
    settings.CalculateExp2FogFactor(10.0f);
    settings.GetSun();
    settings.GetSkybox();
    settings.GetSpotCookie();
    settings.GetDefaultReflectionTextureID();

    const LightmapTexturePair pairs[] = {{1, 2}};
    const RealtimeLightmapTextures realtime[] = {{3, 4, 5}};
    LightmapBindingSource source;
    source.lightmapsMode = settings.GetFogMode();
    source.directionalOverride = settings.GetAmbientMode();
    source.lightmaps = pairs;
    source.lightmapCount = 1;
    source.realtimeLightmaps = realtime;
    source.realtimeLightmapCount = 1;
    SetupObjectLightmaps(&source, g_BakedIndex, g_RealtimeIndex, keywords, *values);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted) {
        RunStartupCreateCallbacks();
        CreateLightRegistry();
    }
    StartObjectModelOnce(RegisterRenderSettingsClasses);
    FuzzInput input(data, size);
    g_BakedIndex = static_cast<uint16_t>(input.TakeSize(0xFFFF));
    g_RealtimeIndex = static_cast<uint16_t>(input.TakeSize(0xFFFF));
    ReadObjectInBothByteOrders<RenderSettings>(RenderSettings::kClassID, input.Rest(), input.RestSize(),
                                               ExerciseSettings);
    return 0;
}
