#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstdint>

class BuiltinShaderParamValues;
class Cubemap;
class KeywordMask;
class Light;
class Material;
class Texture;

// Fog modes; the settings' mode counts only while fog is on.
enum FogMode
{
    kFogModeOff = 0,
    kFogModeLinear = 1,
    kFogModeExponential = 2,
    kFogModeExponentialSquared = 3,
};

// The ambient probe in its stored form: 27 floats named "sh[ 0]" to "sh[26]".
struct StoredAmbientProbe
{
    SphericalHarmonicsL2 probe;

    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// What the default reflection would be told, until reflection probes exist to hear it: the texture (0 for none)
// and the intensity. The program leaves it empty; tests listen through it.
using DefaultReflectionSink = void (*)(int textureInstanceID, float intensity);
void SetDefaultReflectionSink(DefaultReflectionSink sink);

// The scene's lighting environment (class ID 104, one per scene in the level-manager slot kRenderSettings): fog,
// ambient light, halo and flare strengths, the sun and the reflection defaults. Fog and ambient become built-in
// shader values and global keywords whenever they change and when the active scene's settings apply themselves.
class RenderSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 104;
    static constexpr int kLayoutVersion = 1;

    RenderSettings(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;

    static void RegisterClass();
    // The class keeps the light registry: made at start-up, freed at clean-up.
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The active scene's settings, or null.
    static RenderSettings* Instance();

    // Fog, ambient and the default reflection all at once (the active scene changed, or the settings loaded).
    void ApplySettings();
    // Fog values and keywords on the current device and the global pass context.
    void ApplyFog() const;
    void ApplyFog(BuiltinShaderParamValues& values, KeywordMask& keywords) const;
    void ApplyAmbient() const;
    void ApplyAmbient(BuiltinShaderParamValues& values) const;

    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog);
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode);
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color);
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density);
    float GetLinearFogStart() const { return m_LinearFogStart; }
    void SetLinearFogStart(float start);
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogEnd(float end);

    int GetAmbientMode() const { return m_AmbientMode; }
    void SetAmbientMode(int mode);
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    void SetAmbientSkyColor(const ColorRGBAf& color);
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    void SetAmbientEquatorColor(const ColorRGBAf& color);
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    void SetAmbientGroundColor(const ColorRGBAf& color);
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    void SetAmbientIntensity(float intensity);
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe.probe; }
    // Replaces the probe only when some coefficient moved by more than 1e-5.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    // Recomputes the ambient built-ins after an ambient input changed.
    void UpdateAmbient();
    // Sky colour times intensity, all four channels, in gamma space.
    ColorRGBAf GetAmbientTimesIntensity() const;
    // Half of that, red, green and blue in the active colour space.
    ColorRGBAf GetVertexLitAmbient() const;
    // 0 while fog is off, else 1 - exp(-(density d)^2) whatever the mode.
    float CalculateExp2FogFactor(float distance) const;

    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength);
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength);
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetFlareFadeSpeed(float speed);
    Texture* GetSpotCookie() const;
    PPtr<Texture> GetSpotCookieReference() const { return m_SpotCookie; }
    void SetSpotCookie(Texture* cookie);
    // The stored sun, or the brightest directional light while it does not resolve.
    Light* GetSun() const;
    void SetSun(Light* sun);

    Material* GetSkybox() const;
    void SetSkybox(Material* material);
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    void SetReflectionIntensity(float intensity);
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    void SetReflectionBounces(int bounces);
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    void SetDefaultReflectionMode(int mode);
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    void SetDefaultReflectionResolution(int resolution);
    Cubemap* GetCustomReflection() const;
    void SetCustomReflection(Cubemap* cubemap);
    // The custom cubemap in mode 1, else the generated one.
    int GetDefaultReflectionTextureID() const;

private:
    void WriteFogValues(BuiltinShaderParamValues& values) const;
    void WriteFogKeywords(KeywordMask& keywords) const;
    void UpdateDefaultReflection() const;
    void RefreshLightHalos() const;
    void RefreshLightFlares() const;

    bool m_Fog = false;
    int32_t m_FogMode = kFogModeExponentialSquared;
    ColorRGBAf m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    float m_FogDensity = 0.01f;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    ColorRGBAf m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    ColorRGBAf m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    ColorRGBAf m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = 0;
    StoredAmbientProbe m_AmbientProbe;
    PPtr<Material> m_SkyboxMaterial;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    PPtr<Texture> m_SpotCookie;
    PPtr<Light> m_Sun;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    float m_ReflectionIntensity = 1.0f;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
};

// The fog mode in effect after the last ApplyFog (0 while fog is off).
int GetGlobalFogMode();

void RegisterRenderSettingsClassCallbacks();

template <typename TransferFunction> void StoredAmbientProbe::Transfer(TransferFunction& transfer)
{
    SerializeTraits<SphericalHarmonicsL2>::Transfer(probe, transfer);
}
