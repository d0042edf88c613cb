#include "Runtime/Camera/Scripting/SettingsScriptBindings.h"

#include "Runtime/Camera/Skybox.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace {
// ---- RenderSettings: a singleton, so no call raises; without one the getters read zero and setters do nothing ----

// The active settings' value; zero without settings.
template <typename Value> std::decay_t<Value> Read(Value (RenderSettings::*get)() const)
{
    const RenderSettings* settings = RenderSettings::Instance();
    return settings ? (settings->*get)() : std::decay_t<Value>();
}

template <typename Value> void Change(void (RenderSettings::*set)(Value), Value value)
{
    if (RenderSettings* settings = RenderSettings::Instance())
        (settings->*set)(value);
}

int32_t RenderSettings_get_fog()
{
    return ScriptingBool(Read(&RenderSettings::GetUseFog));
}
void RenderSettings_set_fog(int32_t fog)
{
    Change(&RenderSettings::SetUseFog, ScriptingBoolArg(fog));
}
int32_t RenderSettings_get_fogMode()
{
    return Read(&RenderSettings::GetFogMode);
}
void RenderSettings_set_fogMode(int32_t mode)
{
    Change(&RenderSettings::SetFogMode, int(mode));
}
void RenderSettings_INTERNAL_get_fogColor(ColorRGBAf* color)
{
    *color = Read(&RenderSettings::GetFogColor);
}
void RenderSettings_INTERNAL_set_fogColor(const ColorRGBAf* color)
{
    Change<const ColorRGBAf&>(&RenderSettings::SetFogColor, *color);
}
float RenderSettings_get_fogDensity()
{
    return Read(&RenderSettings::GetFogDensity);
}
void RenderSettings_set_fogDensity(float density)
{
    Change(&RenderSettings::SetFogDensity, density);
}
float RenderSettings_get_fogStartDistance()
{
    return Read(&RenderSettings::GetLinearFogStart);
}
void RenderSettings_set_fogStartDistance(float start)
{
    Change(&RenderSettings::SetLinearFogStart, start);
}
float RenderSettings_get_fogEndDistance()
{
    return Read(&RenderSettings::GetLinearFogEnd);
}
void RenderSettings_set_fogEndDistance(float end)
{
    Change(&RenderSettings::SetLinearFogEnd, end);
}
int32_t RenderSettings_get_ambientMode()
{
    return Read(&RenderSettings::GetAmbientMode);
}
void RenderSettings_set_ambientMode(int32_t mode)
{
    Change(&RenderSettings::SetAmbientMode, int(mode));
}
void RenderSettings_INTERNAL_get_ambientSkyColor(ColorRGBAf* color)
{
    *color = Read(&RenderSettings::GetAmbientSkyColor);
}
void RenderSettings_INTERNAL_set_ambientSkyColor(const ColorRGBAf* color)
{
    Change<const ColorRGBAf&>(&RenderSettings::SetAmbientSkyColor, *color);
}
void RenderSettings_INTERNAL_get_ambientEquatorColor(ColorRGBAf* color)
{
    *color = Read(&RenderSettings::GetAmbientEquatorColor);
}
void RenderSettings_INTERNAL_set_ambientEquatorColor(const ColorRGBAf* color)
{
    Change<const ColorRGBAf&>(&RenderSettings::SetAmbientEquatorColor, *color);
}
void RenderSettings_INTERNAL_get_ambientGroundColor(ColorRGBAf* color)
{
    *color = Read(&RenderSettings::GetAmbientGroundColor);
}
void RenderSettings_INTERNAL_set_ambientGroundColor(const ColorRGBAf* color)
{
    Change<const ColorRGBAf&>(&RenderSettings::SetAmbientGroundColor, *color);
}
float RenderSettings_get_ambientIntensity()
{
    return Read(&RenderSettings::GetAmbientIntensity);
}
void RenderSettings_set_ambientIntensity(float intensity)
{
    Change(&RenderSettings::SetAmbientIntensity, intensity);
}
void RenderSettings_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* probe)
{
    *probe = Read(&RenderSettings::GetAmbientProbe);
}
void RenderSettings_INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* probe)
{
    Change<const SphericalHarmonicsL2&>(&RenderSettings::SetAmbientProbe, *probe);
}
float RenderSettings_get_reflectionIntensity()
{
    return Read(&RenderSettings::GetReflectionIntensity);
}
void RenderSettings_set_reflectionIntensity(float intensity)
{
    Change(&RenderSettings::SetReflectionIntensity, intensity);
}
int32_t RenderSettings_get_reflectionBounces()
{
    return Read(&RenderSettings::GetReflectionBounces);
}
void RenderSettings_set_reflectionBounces(int32_t bounces)
{
    Change(&RenderSettings::SetReflectionBounces, int(bounces));
}
float RenderSettings_get_haloStrength()
{
    return Read(&RenderSettings::GetHaloStrength);
}
void RenderSettings_set_haloStrength(float strength)
{
    Change(&RenderSettings::SetHaloStrength, strength);
}
float RenderSettings_get_flareStrength()
{
    return Read(&RenderSettings::GetFlareStrength);
}
void RenderSettings_set_flareStrength(float strength)
{
    Change(&RenderSettings::SetFlareStrength, strength);
}
float RenderSettings_get_flareFadeSpeed()
{
    return Read(&RenderSettings::GetFlareFadeSpeed);
}
void RenderSettings_set_flareFadeSpeed(float speed)
{
    Change(&RenderSettings::SetFlareFadeSpeed, speed);
}
int32_t RenderSettings_get_defaultReflectionMode()
{
    return Read(&RenderSettings::GetDefaultReflectionMode);
}
void RenderSettings_set_defaultReflectionMode(int32_t mode)
{
    Change(&RenderSettings::SetDefaultReflectionMode, int(mode));
}
int32_t RenderSettings_get_defaultReflectionResolution()
{
    return Read(&RenderSettings::GetDefaultReflectionResolution);
}
void RenderSettings_set_defaultReflectionResolution(int32_t resolution)
{
    Change(&RenderSettings::SetDefaultReflectionResolution, int(resolution));
}
MonoObject* RenderSettings_get_skybox()
{
    const RenderSettings* settings = RenderSettings::Instance();
    return settings ? ScriptingWrapperFor(settings->GetSkybox()) : nullptr;
}
void RenderSettings_set_skybox(MonoObject* material)
{
    Change(&RenderSettings::SetSkybox, dynamic_cast<Material*>(ScriptingObjectGetCachedPtr(material)));
}
MonoObject* RenderSettings_get_customReflection()
{
    const RenderSettings* settings = RenderSettings::Instance();
    return settings ? ScriptingWrapperFor(settings->GetCustomReflection()) : nullptr;
}
void RenderSettings_set_customReflection(MonoObject* cubemap)
{
    Change(&RenderSettings::SetCustomReflection, dynamic_cast<Cubemap*>(ScriptingObjectGetCachedPtr(cubemap)));
}
void RenderSettings_Reset()
{
    if (RenderSettings* settings = RenderSettings::Instance()) {
        settings->Reset();
        settings->AwakeAfterLoad(0);
    }
}
MonoObject* RenderSettings_GetRenderSettings()
{
    return ScriptingWrapperFor(RenderSettings::Instance());
}

// ---- QualitySettings: the current level's fields ----

const QualitySetting& CurrentLevel()
{
    static const QualitySetting defaults;
    const QualitySetting* level = GetCurrentQualityLevel();
    return level ? *level : defaults;
}

template <typename Value> void ChangeLevel(void (QualitySettings::*set)(Value), Value value)
{
    if (QualitySettings* settings = GetQualitySettings())
        (settings->*set)(value);
}

int32_t QualitySettings_get_shadowProjection()
{
    return CurrentLevel().shadowProjection;
}
void QualitySettings_set_shadowProjection(int32_t projection)
{
    ChangeLevel(&QualitySettings::SetShadowProjection, int(projection));
}
int32_t QualitySettings_get_shadowCascades()
{
    return CurrentLevel().shadowCascades;
}
void QualitySettings_set_shadowCascades(int32_t cascades)
{
    ChangeLevel(&QualitySettings::SetShadowCascades, int(cascades));
}
float QualitySettings_get_shadowDistance()
{
    return CurrentLevel().shadowDistance;
}
void QualitySettings_set_shadowDistance(float distance)
{
    ChangeLevel(&QualitySettings::SetShadowDistance, distance);
}
float QualitySettings_get_shadowNearPlaneOffset()
{
    return CurrentLevel().shadowNearPlaneOffset;
}
void QualitySettings_set_shadowNearPlaneOffset(float offset)
{
    ChangeLevel(&QualitySettings::SetShadowNearPlaneOffset, offset);
}
float QualitySettings_get_shadowCascade2Split()
{
    return CurrentLevel().shadowCascade2Split;
}
void QualitySettings_set_shadowCascade2Split(float split)
{
    ChangeLevel(&QualitySettings::SetShadowCascade2Split, split);
}
void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* splits)
{
    *splits = CurrentLevel().shadowCascade4Split;
}
void QualitySettings_INTERNAL_set_shadowCascade4Split(const Vector3f* splits)
{
    ChangeLevel<const Vector3f&>(&QualitySettings::SetShadowCascade4Split, *splits);
}
int32_t QualitySettings_get_masterTextureLimit()
{
    return CurrentLevel().textureQuality;
}
void QualitySettings_set_masterTextureLimit(int32_t limit)
{
    ChangeLevel(&QualitySettings::SetMasterTextureLimit, int(limit));
}
int32_t QualitySettings_get_anisotropicFiltering()
{
    return CurrentLevel().anisotropicTextures;
}
void QualitySettings_set_anisotropicFiltering(int32_t mode)
{
    ChangeLevel(&QualitySettings::SetAnisotropicFiltering, int(mode));
}
float QualitySettings_get_lodBias()
{
    return CurrentLevel().lodBias;
}
void QualitySettings_set_lodBias(float bias)
{
    ChangeLevel(&QualitySettings::SetLODBias, bias);
}
int32_t QualitySettings_get_maximumLODLevel()
{
    return CurrentLevel().maximumLODLevel;
}
void QualitySettings_set_maximumLODLevel(int32_t level)
{
    ChangeLevel(&QualitySettings::SetMaximumLODLevel, int(level));
}
int32_t QualitySettings_get_particleRaycastBudget()
{
    return CurrentLevel().particleRaycastBudget;
}
void QualitySettings_set_particleRaycastBudget(int32_t budget)
{
    ChangeLevel(&QualitySettings::SetParticleRaycastBudget, int(budget));
}
int32_t QualitySettings_get_softVegetation()
{
    return ScriptingBool(CurrentLevel().softVegetation);
}
void QualitySettings_set_softVegetation(int32_t enabled)
{
    ChangeLevel(&QualitySettings::SetSoftVegetation, ScriptingBoolArg(enabled));
}
int32_t QualitySettings_get_realtimeReflectionProbes()
{
    return ScriptingBool(CurrentLevel().realtimeReflectionProbes);
}
void QualitySettings_set_realtimeReflectionProbes(int32_t enabled)
{
    ChangeLevel(&QualitySettings::SetRealtimeReflectionProbes, ScriptingBoolArg(enabled));
}
int32_t QualitySettings_get_billboardsFaceCameraPosition()
{
    return ScriptingBool(CurrentLevel().billboardsFaceCameraPosition);
}
void QualitySettings_set_billboardsFaceCameraPosition(int32_t enabled)
{
    ChangeLevel(&QualitySettings::SetBillboardsFaceCameraPosition, ScriptingBoolArg(enabled));
}
int32_t QualitySettings_get_vSyncCount()
{
    return CurrentLevel().vSyncCount;
}
void QualitySettings_set_vSyncCount(int32_t count)
{
    ChangeLevel(&QualitySettings::SetVSyncCount, int(count));
}
int32_t QualitySettings_get_antiAliasing()
{
    return CurrentLevel().antiAliasing;
}
void QualitySettings_set_antiAliasing(int32_t samples)
{
    ChangeLevel(&QualitySettings::SetAntiAliasing, int(samples));
}
int32_t QualitySettings_get_blendWeights()
{
    return CurrentLevel().blendWeights;
}
void QualitySettings_set_blendWeights(int32_t weights)
{
    ChangeLevel(&QualitySettings::SetBlendWeights, int(weights));
}
int32_t QualitySettings_get_asyncUploadTimeSlice()
{
    return CurrentLevel().asyncUploadTimeSlice;
}
void QualitySettings_set_asyncUploadTimeSlice(int32_t milliseconds)
{
    ChangeLevel(&QualitySettings::SetAsyncUploadTimeSlice, int(milliseconds));
}
int32_t QualitySettings_get_asyncUploadBufferSize()
{
    return CurrentLevel().asyncUploadBufferSize;
}
void QualitySettings_set_asyncUploadBufferSize(int32_t megabytes)
{
    ChangeLevel(&QualitySettings::SetAsyncUploadBufferSize, int(megabytes));
}
int32_t QualitySettings_get_maxQueuedFrames()
{
    const GfxDevice* device = GetGfxDevice();
    return device ? device->GetMaxBufferedFrames() : -1;
}
void QualitySettings_set_maxQueuedFrames(int32_t frames)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetMaxBufferedFrames(std::clamp<int32_t>(frames, -1, 10));
}

// ---- Skybox ----

MonoObject* Skybox_get_material(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Skybox>(self).GetMaterial());
}
void Skybox_set_material(MonoObject* self, MonoObject* material)
{
    ScriptingThis<Skybox>(self).SetMaterial(dynamic_cast<Material*>(ScriptingObjectGetCachedPtr(material)));
}

struct SettingsCall
{
    const char* name;
    const void* function;
};

#define ORBEL_SETTINGS_CALL(Class, member) {"OrbelEngine." #Class "::" #member, InternalCallEntry(&Class##_##member)}
// The sky colour and the ambient light are one value under two names.
const SettingsCall kSettingsCalls[] = {
    ORBEL_SETTINGS_CALL(RenderSettings, get_fog),
    ORBEL_SETTINGS_CALL(RenderSettings, set_fog),
    ORBEL_SETTINGS_CALL(RenderSettings, get_fogMode),
    ORBEL_SETTINGS_CALL(RenderSettings, set_fogMode),
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_get_fogColor),
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_set_fogColor),
    ORBEL_SETTINGS_CALL(RenderSettings, get_fogDensity),
    ORBEL_SETTINGS_CALL(RenderSettings, set_fogDensity),
    ORBEL_SETTINGS_CALL(RenderSettings, get_fogStartDistance),
    ORBEL_SETTINGS_CALL(RenderSettings, set_fogStartDistance),
    ORBEL_SETTINGS_CALL(RenderSettings, get_fogEndDistance),
    ORBEL_SETTINGS_CALL(RenderSettings, set_fogEndDistance),
    ORBEL_SETTINGS_CALL(RenderSettings, get_ambientMode),
    ORBEL_SETTINGS_CALL(RenderSettings, set_ambientMode),
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_get_ambientSkyColor),
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_set_ambientSkyColor),
    {"OrbelEngine.RenderSettings::INTERNAL_get_ambientLight", InternalCallEntry(&RenderSettings_INTERNAL_get_ambientSkyColor)},
    {"OrbelEngine.RenderSettings::INTERNAL_set_ambientLight", InternalCallEntry(&RenderSettings_INTERNAL_set_ambientSkyColor)},
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_get_ambientEquatorColor),
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_set_ambientEquatorColor),
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_get_ambientGroundColor),
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_set_ambientGroundColor),
    ORBEL_SETTINGS_CALL(RenderSettings, get_ambientIntensity),
    ORBEL_SETTINGS_CALL(RenderSettings, set_ambientIntensity),
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_get_ambientProbe),
    ORBEL_SETTINGS_CALL(RenderSettings, INTERNAL_set_ambientProbe),
    ORBEL_SETTINGS_CALL(RenderSettings, get_reflectionIntensity),
    ORBEL_SETTINGS_CALL(RenderSettings, set_reflectionIntensity),
    ORBEL_SETTINGS_CALL(RenderSettings, get_reflectionBounces),
    ORBEL_SETTINGS_CALL(RenderSettings, set_reflectionBounces),
    ORBEL_SETTINGS_CALL(RenderSettings, get_haloStrength),
    ORBEL_SETTINGS_CALL(RenderSettings, set_haloStrength),
    ORBEL_SETTINGS_CALL(RenderSettings, get_flareStrength),
    ORBEL_SETTINGS_CALL(RenderSettings, set_flareStrength),
    ORBEL_SETTINGS_CALL(RenderSettings, get_flareFadeSpeed),
    ORBEL_SETTINGS_CALL(RenderSettings, set_flareFadeSpeed),
    ORBEL_SETTINGS_CALL(RenderSettings, get_defaultReflectionMode),
    ORBEL_SETTINGS_CALL(RenderSettings, set_defaultReflectionMode),
    ORBEL_SETTINGS_CALL(RenderSettings, get_defaultReflectionResolution),
    ORBEL_SETTINGS_CALL(RenderSettings, set_defaultReflectionResolution),
    ORBEL_SETTINGS_CALL(RenderSettings, get_skybox),
    ORBEL_SETTINGS_CALL(RenderSettings, set_skybox),
    ORBEL_SETTINGS_CALL(RenderSettings, get_customReflection),
    ORBEL_SETTINGS_CALL(RenderSettings, set_customReflection),
    ORBEL_SETTINGS_CALL(RenderSettings, Reset),
    ORBEL_SETTINGS_CALL(RenderSettings, GetRenderSettings),
    ORBEL_SETTINGS_CALL(QualitySettings, get_shadowProjection),
    ORBEL_SETTINGS_CALL(QualitySettings, set_shadowProjection),
    ORBEL_SETTINGS_CALL(QualitySettings, get_shadowCascades),
    ORBEL_SETTINGS_CALL(QualitySettings, set_shadowCascades),
    ORBEL_SETTINGS_CALL(QualitySettings, get_shadowDistance),
    ORBEL_SETTINGS_CALL(QualitySettings, set_shadowDistance),
    ORBEL_SETTINGS_CALL(QualitySettings, get_shadowNearPlaneOffset),
    ORBEL_SETTINGS_CALL(QualitySettings, set_shadowNearPlaneOffset),
    ORBEL_SETTINGS_CALL(QualitySettings, get_shadowCascade2Split),
    ORBEL_SETTINGS_CALL(QualitySettings, set_shadowCascade2Split),
    ORBEL_SETTINGS_CALL(QualitySettings, INTERNAL_get_shadowCascade4Split),
    ORBEL_SETTINGS_CALL(QualitySettings, INTERNAL_set_shadowCascade4Split),
    ORBEL_SETTINGS_CALL(QualitySettings, get_masterTextureLimit),
    ORBEL_SETTINGS_CALL(QualitySettings, set_masterTextureLimit),
    ORBEL_SETTINGS_CALL(QualitySettings, get_anisotropicFiltering),
    ORBEL_SETTINGS_CALL(QualitySettings, set_anisotropicFiltering),
    ORBEL_SETTINGS_CALL(QualitySettings, get_lodBias),
    ORBEL_SETTINGS_CALL(QualitySettings, set_lodBias),
    ORBEL_SETTINGS_CALL(QualitySettings, get_maximumLODLevel),
    ORBEL_SETTINGS_CALL(QualitySettings, set_maximumLODLevel),
    ORBEL_SETTINGS_CALL(QualitySettings, get_particleRaycastBudget),
    ORBEL_SETTINGS_CALL(QualitySettings, set_particleRaycastBudget),
    ORBEL_SETTINGS_CALL(QualitySettings, get_softVegetation),
    ORBEL_SETTINGS_CALL(QualitySettings, set_softVegetation),
    ORBEL_SETTINGS_CALL(QualitySettings, get_realtimeReflectionProbes),
    ORBEL_SETTINGS_CALL(QualitySettings, set_realtimeReflectionProbes),
    ORBEL_SETTINGS_CALL(QualitySettings, get_billboardsFaceCameraPosition),
    ORBEL_SETTINGS_CALL(QualitySettings, set_billboardsFaceCameraPosition),
    ORBEL_SETTINGS_CALL(QualitySettings, get_vSyncCount),
    ORBEL_SETTINGS_CALL(QualitySettings, set_vSyncCount),
    ORBEL_SETTINGS_CALL(QualitySettings, get_antiAliasing),
    ORBEL_SETTINGS_CALL(QualitySettings, set_antiAliasing),
    ORBEL_SETTINGS_CALL(QualitySettings, get_blendWeights),
    ORBEL_SETTINGS_CALL(QualitySettings, set_blendWeights),
    ORBEL_SETTINGS_CALL(QualitySettings, get_asyncUploadTimeSlice),
    ORBEL_SETTINGS_CALL(QualitySettings, set_asyncUploadTimeSlice),
    ORBEL_SETTINGS_CALL(QualitySettings, get_asyncUploadBufferSize),
    ORBEL_SETTINGS_CALL(QualitySettings, set_asyncUploadBufferSize),
    ORBEL_SETTINGS_CALL(QualitySettings, get_maxQueuedFrames),
    ORBEL_SETTINGS_CALL(QualitySettings, set_maxQueuedFrames),
    ORBEL_SETTINGS_CALL(Skybox, get_material),
    ORBEL_SETTINGS_CALL(Skybox, set_material),
};
#undef ORBEL_SETTINGS_CALL
} // namespace

void RegisterSettingsScriptBindings()
{
    for (const SettingsCall& call : kSettingsCalls)
        AddInternalCall(call.name, call.function);
}
