#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"

#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Lights/LightRenderSettingsSource.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace {
int g_GlobalFogMode = kFogModeOff;
DefaultReflectionSink g_DefaultReflectionSink = nullptr;

// Fixed keyword indices of the fog group.
constexpr int kKeywordFogLinear = 20;
constexpr int kKeywordFogExp = 21;
constexpr int kKeywordFogExp2 = 22;

// 1 / sqrt(ln 2) and 1 / ln 2: exp2 and exp fog through exp2() in shaders.
constexpr float kFogExp2Factor = 1.2011224031448364f;
constexpr float kFogExpFactor = 1.4426950216293335f;
constexpr float kAmbientProbeTolerance = 1e-5f;

enum RenderSettingsVector
{
    kVecFogStart,
    kVecFogEnd,
    kVecFogDensity,
    kVecFogColor,
    kVecFogParams,
    kVecAmbientSky,
    kVecAmbientEquator,
    kVecAmbientGround,
    kVecLightModelAmbient,
    kRenderSettingsVectorCount,
};

// Table indices of the built-ins written here, looked up once.
struct RenderSettingsVectorIndices
{
    int index[kRenderSettingsVectorCount];

    RenderSettingsVectorIndices()
    {
        static const char* const kNames[kRenderSettingsVectorCount] = {
            "orbel_FogStart",       "orbel_FogEnd",        "orbel_FogDensity",
            "orbel_FogColor",       "orbel_FogParams",     "orbel_AmbientSky",
            "orbel_AmbientEquator", "orbel_AmbientGround", "glstate_lightmodel_ambient"};
        for (int i = 0; i < kRenderSettingsVectorCount; ++i)
            if (!FindBuiltinVectorParam(kNames[i], index[i]))
                index[i] = -1;
    }
};

void SetSettingsVector(BuiltinShaderParamValues& values, RenderSettingsVector which, const Vector4f& value)
{
    static const RenderSettingsVectorIndices s_Indices;
    if (s_Indices.index[which] >= 0)
        values.SetVectorParam(s_Indices.index[which], value);
}

Vector4f ColorToVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

// A clamp in which a value that is not a number takes the lower bound.
float ClampFinite(float value, float low, float high)
{
    return value >= low ? std::min(value, high) : low;
}

// The linear-fog terms: z = -1/L, w = end/L with L = end - start; 0 for a span too small or not finite.
void CalculateLinearFogTerms(float start, float end, float& z, float& w)
{
    z = w = 0.0f;
    const float span = end - start;
    if (!std::isfinite(span) || !std::isfinite(end) || std::fabs(span) <= 0.0001f)
        return;
    z = -1.0f / span;
    w = end / span;
}

void ForwardDefaultReflection(int textureInstanceID, float intensity)
{
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->SetDefaultReflection(textureInstanceID, intensity);
}

void OnActiveSceneChangedForProbes(Scene* /*previous*/, Scene* /*next*/)
{
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->ReleaseTexturePool(true);
}

void OnActiveSceneChanged(Scene* /*previous*/, Scene* /*next*/)
{
    if (RenderSettings* settings = RenderSettings::Instance())
        settings->ApplySettings();
}

bool IsActiveInstance(const RenderSettings& settings)
{
    return RenderSettings::Instance() == &settings;
}

// What the light passes read of the active settings.
int32_t ActiveSpotCookie()
{
    const RenderSettings* settings = RenderSettings::Instance();
    return settings ? settings->GetSpotCookieReference().GetInstanceID() : 0;
}

bool ActiveAmbientSky(ColorRGBAf& skyColor, float& intensity)
{
    const RenderSettings* settings = RenderSettings::Instance();
    if (!settings)
        return false;
    skyColor = settings->GetAmbientSkyColor();
    intensity = settings->GetAmbientIntensity();
    return true;
}
} // namespace

void SetDefaultReflectionSink(DefaultReflectionSink sink)
{
    g_DefaultReflectionSink = sink;
}

int GetGlobalFogMode()
{
    return g_GlobalFogMode;
}

RenderSettings::RenderSettings(int label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
}

void RenderSettings::RegisterClass()
{
    RegisterDerivedClass<RenderSettings, LevelGameManager>("RenderSettings", false);
}

void RenderSettings::InitializeClass()
{
    CreateLightRegistry();
    CreateReflectionProbeRegistry();
    EngineEventCallbacks::Get().activeSceneChanged.Register(&OnActiveSceneChangedForProbes);
    SetDefaultReflectionSink(&ForwardDefaultReflection);
    EngineEventCallbacks::Get().activeSceneChanged.Register(&OnActiveSceneChanged);
    LightRenderSettingsSource source;
    source.getSpotCookie = &ActiveSpotCookie;
    source.getAmbientSky = &ActiveAmbientSky;
    SetLightRenderSettingsSource(source);
}

void RenderSettings::CleanupClass()
{
    SetLightRenderSettingsSource(LightRenderSettingsSource());
    EngineEventCallbacks::Get().activeSceneChanged.Unregister(&OnActiveSceneChanged);
    SetDefaultReflectionSink(nullptr);
    EngineEventCallbacks::Get().activeSceneChanged.Unregister(&OnActiveSceneChangedForProbes);
    DestroyReflectionProbeRegistry();
    DestroyLightRegistry();
}

RenderSettings* RenderSettings::Instance()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kRenderSettings);
    return manager && IsDerivedFrom(*manager, kClassID) ? static_cast<RenderSettings*>(manager) : nullptr;
}

void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_Fog = false;
    m_FogMode = kFogModeExponentialSquared;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = 0;
    m_AmbientProbe.probe.SetZero();
    m_SkyboxMaterial = PPtr<Material>();
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_SpotCookie = PPtr<Texture>();
    m_Sun = PPtr<Light>();
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = PPtr<Cubemap>();
    m_GeneratedSkyboxReflection = PPtr<Cubemap>();
}

void RenderSettings::CheckConsistency()
{
    m_FogDensity = ClampFinite(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = ClampFinite(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    if (m_LinearFogEnd < m_LinearFogStart)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::AwakeAfterLoad(int mode)
{
    LevelGameManager::AwakeAfterLoad(mode);
    if (IsActiveInstance(*this))
        ApplySettings();
}

void RenderSettings::ApplySettings()
{
    ApplyFog();
    ApplyAmbient();
    UpdateDefaultReflection();
}

void RenderSettings::ApplyFog() const
{
    g_GlobalFogMode = m_Fog ? m_FogMode : kFogModeOff;
    if (HasGfxDevice())
        WriteFogValues(GetGfxDevice()->GetBuiltinParamValues());
    if (ShaderPassContext* context = GetShaderPassContext())
        WriteFogKeywords(context->globalKeywords);
}

void RenderSettings::ApplyFog(BuiltinShaderParamValues& values, KeywordMask& keywords) const
{
    g_GlobalFogMode = m_Fog ? m_FogMode : kFogModeOff;
    WriteFogValues(values);
    WriteFogKeywords(keywords);
}

void RenderSettings::WriteFogValues(BuiltinShaderParamValues& values) const
{
    const int mode = m_Fog ? m_FogMode : kFogModeOff;
    const bool off = mode == kFogModeOff;
    const float start = off ? 10000.0f : m_LinearFogStart;
    const float end = off ? 20000.0f : m_LinearFogEnd;
    const float density = off ? 0.0f : m_FogDensity;
    SetSettingsVector(values, kVecFogStart, Vector4f(start, start, start, start));
    SetSettingsVector(values, kVecFogEnd, Vector4f(end, end, end, end));
    SetSettingsVector(values, kVecFogDensity, Vector4f(density, density, density, density));

    float z = 0.0f;
    float w = 0.0f;
    if (mode == kFogModeLinear)
        CalculateLinearFogTerms(start, end, z, w);
    SetSettingsVector(values, kVecFogParams,
                      off ? Vector4f(0.0f, 0.0f, 0.0f, 0.0f)
                          : Vector4f(density * kFogExp2Factor, density * kFogExpFactor, z, w));
    SetSettingsVector(values, kVecFogColor, GammaToActiveColorSpace(ColorToVector(m_FogColor)));
}

void RenderSettings::WriteFogKeywords(KeywordMask& keywords) const
{
    const int mode = m_Fog ? m_FogMode : kFogModeOff;
    keywords.reset(kKeywordFogLinear);
    keywords.reset(kKeywordFogExp);
    keywords.reset(kKeywordFogExp2);
    if (mode == kFogModeLinear)
        keywords.set(kKeywordFogLinear);
    else if (mode == kFogModeExponential)
        keywords.set(kKeywordFogExp);
    else if (mode == kFogModeExponentialSquared)
        keywords.set(kKeywordFogExp2);
}

void RenderSettings::ApplyAmbient() const
{
    if (HasGfxDevice())
        ApplyAmbient(GetGfxDevice()->GetBuiltinParamValues());
}

void RenderSettings::ApplyAmbient(BuiltinShaderParamValues& values) const
{
    const float s = m_AmbientIntensity;
    const Vector4f sky = GammaToActiveColorSpace(ColorToVector(m_AmbientSkyColor) * s);
    SetSettingsVector(values, kVecAmbientSky, sky);
    SetSettingsVector(values, kVecAmbientEquator, GammaToActiveColorSpace(ColorToVector(m_AmbientEquatorColor) * s));
    SetSettingsVector(values, kVecAmbientGround, GammaToActiveColorSpace(ColorToVector(m_AmbientGroundColor) * s));
    SetSettingsVector(values, kVecLightModelAmbient, sky * 0.5f);
}

ColorRGBAf RenderSettings::GetAmbientTimesIntensity() const
{
    return ColorRGBAf(ColorToVector(m_AmbientSkyColor) * m_AmbientIntensity);
}

ColorRGBAf RenderSettings::GetVertexLitAmbient() const
{
    return ColorRGBAf(GammaToActiveColorSpace(ColorToVector(m_AmbientSkyColor) * (0.5f * m_AmbientIntensity)));
}

float RenderSettings::CalculateExp2FogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-(x * x));
}

// --- Setters --------------------------------------------------------------------------------------------------

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

void RenderSettings::SetFogMode(int mode)
{
    m_FogMode = mode;
    ApplyFog();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    ApplyFog();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    ApplyFog();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    ApplyFog();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    ApplyFog();
}

void RenderSettings::SetAmbientMode(int mode)
{
    m_AmbientMode = mode;
    UpdateAmbient();
}

void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    UpdateAmbient();
}

void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& color)
{
    m_AmbientEquatorColor = color;
    UpdateAmbient();
}

void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& color)
{
    m_AmbientGroundColor = color;
    UpdateAmbient();
}

void RenderSettings::SetAmbientIntensity(float intensity)
{
    m_AmbientIntensity = intensity;
    UpdateAmbient();
}

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    bool changed = false;
    for (int index = 0; index < SphericalHarmonicsL2::kCoefficientCount && !changed; ++index)
        changed = std::fabs(probe.sh[index] - m_AmbientProbe.probe.sh[index]) > kAmbientProbeTolerance;
    if (!changed)
        return;
    m_AmbientProbe.probe = probe;
    UpdateAmbient();
}

void RenderSettings::UpdateAmbient()
{
    // No environment module yet: the ambient inputs are the colours, which only the built-ins carry.
    if (IsActiveInstance(*this))
        ApplyAmbient();
}

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    RefreshLightHalos();
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    RefreshLightFlares();
}

void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    RefreshLightFlares();
}

void RenderSettings::RefreshLightHalos() const
{
    if (LightRegistry* registry = GetLightRegistry())
        registry->ForEach([](Light& light) { light.UpdateHalo(); });
}

void RenderSettings::RefreshLightFlares() const
{
    if (LightRegistry* registry = GetLightRegistry())
        registry->ForEach([](Light& light) { light.UpdateFlare(); });
}

Texture* RenderSettings::GetSpotCookie() const
{
    return m_SpotCookie.Resolve();
}

Light* RenderSettings::GetSun() const
{
    if (Light* sun = m_Sun.Resolve())
        return sun;
    return FindBrightestDirectionalLight(false);
}

void RenderSettings::SetSpotCookie(Texture* cookie)
{
    m_SpotCookie = cookie;
}

void RenderSettings::SetSun(Light* sun)
{
    m_Sun = sun;
}

Material* RenderSettings::GetSkybox() const
{
    return m_SkyboxMaterial.Resolve();
}

void RenderSettings::SetSkybox(Material* material)
{
    m_SkyboxMaterial = material;
    if (m_SkyboxMaterial.Resolve())
        return;
    m_GeneratedSkyboxReflection = PPtr<Cubemap>();
    UpdateDefaultReflection();
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    UpdateDefaultReflection();
}

void RenderSettings::SetReflectionBounces(int bounces)
{
    m_ReflectionBounces = bounces;
    CheckConsistency();
}

void RenderSettings::SetDefaultReflectionMode(int mode)
{
    m_DefaultReflectionMode = mode;
    UpdateDefaultReflection();
}

void RenderSettings::SetDefaultReflectionResolution(int resolution)
{
    m_DefaultReflectionResolution = resolution;
    CheckConsistency();
}

Cubemap* RenderSettings::GetCustomReflection() const
{
    return m_CustomReflection.Resolve();
}

void RenderSettings::SetCustomReflection(Cubemap* cubemap)
{
    m_CustomReflection = cubemap;
    UpdateDefaultReflection();
}

int RenderSettings::GetDefaultReflectionTextureID() const
{
    const Cubemap* texture =
        m_DefaultReflectionMode != 0 ? m_CustomReflection.Resolve() : m_GeneratedSkyboxReflection.Resolve();
    return texture ? texture->GetInstanceID() : 0;
}

void RenderSettings::UpdateDefaultReflection() const
{
    if (g_DefaultReflectionSink && IsActiveInstance(*this))
        g_DefaultReflectionSink(GetDefaultReflectionTextureID(), m_ReflectionIntensity);
}

template <typename TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Fog, "m_Fog");
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_Sun, "m_Sun");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(RenderSettings)

void RegisterRenderSettingsClassCallbacks()
{
    RegisterClassCallbacks(RenderSettings::kClassID, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass,
                           nullptr, &RenderSettings::CleanupClass);
}
