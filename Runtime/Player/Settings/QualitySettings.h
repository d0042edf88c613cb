#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstdint>
#include <vector>

// One quality level: the rendering trade-offs of one step from fastest to most beautiful.
struct QualitySetting
{
    static constexpr int kStoredVersion = 2;

    EngineString name = "Fastest";
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 2.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f);
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    int32_t vSyncCount = 0;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

using QualitySettingArray = std::vector<QualitySetting, stl_allocator<QualitySetting, kMemBaseObject>>;

// The ladder of quality levels and the one in force (class ID 47, manager slot 11).
class QualitySettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 47;
    static constexpr int kStoredVersion = 5;

    QualitySettings(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    // The six standard levels, "Fantastic" in force.
    void Reset() override;
    // The index from the preference "OrbelGraphicsQuality" (clamped into the list), then the cheap settings.
    void AwakeAfterLoad(int mode) override;
    // Stored values into their ranges (vSyncCount 0..2 among them); an empty list gets the standard level
    // "Good"; the current index into the list.
    void CheckConsistency() override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    const QualitySettingArray& GetLevels() const { return m_QualitySettings; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // The level in force; a list emptied or an index moved since the last check reads as the check leaves them.
    const QualitySetting& GetCurrent() const;
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    std::vector<EngineString> GetNames() const;

    // Clamps the index into the list, writes it to the preference and applies the level.
    void SetCurrentIndex(int index, bool applyExpensiveChanges);
    // Pushes the current level's cheap settings; with the flag, a change of anti-aliasing or vertical sync from
    // the previous level (-1: none) re-applies the display mode.
    void ApplySettings(int previousIndex, bool applyExpensiveChanges);

    // Setters of the current level, as the script properties of the same names.
    void SetPixelLightCount(int count);
    void SetShadowProjection(int projection);
    void SetShadowCascades(int cascades);
    void SetShadowDistance(float distance);
    void SetShadowNearPlaneOffset(float offset);
    void SetShadowCascade2Split(float split);
    void SetShadowCascade4Split(const Vector3f& splits);
    void SetMasterTextureLimit(int limit);
    void SetAnisotropicFiltering(int mode);
    void SetLODBias(float bias);
    void SetMaximumLODLevel(int level);
    void SetParticleRaycastBudget(int budget);
    void SetBlendWeights(int weights);
    void SetSoftVegetation(bool enabled);
    void SetRealtimeReflectionProbes(bool enabled);
    void SetBillboardsFaceCameraPosition(bool enabled);
    void SetVSyncCount(int count);
    void SetAntiAliasing(int samples);
    void SetAsyncUploadTimeSlice(int milliseconds);
    void SetAsyncUploadBufferSize(int megabytes);

    static void RegisterClass();

    QualitySettingArray m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;

private:
    // The level in force; a list emptied or an index moved since the last check is checked first.
    QualitySetting& Current();
    template <typename T> void SetAndApply(T QualitySetting::*field, T value);
    template <typename T> void SetAndRequestResolution(T QualitySetting::*field, T value);
    void ApplyCheapSettings();
    template <typename TransferFunction> void TransferOlderLayouts(TransferFunction& transfer);
};

// What the quality level pushes into the texture classes, which sit above the settings; installed by the
// program. Without hooks nothing is pushed.
struct QualityTextureHooks
{
    void (*setAnisotropicFilteringMode)(int mode) = nullptr;
    void (*setMasterTextureLimit)(int limit, bool reload) = nullptr;
};
void SetQualityTextureHooks(const QualityTextureHooks& hooks);

// Where each applied level's LOD bias and maximum LOD level go: the LOD group registry, which sits above the
// settings; installed by the program. Without it nothing is written.
using QualityLODSettingsHook = void (*)(float lodBias, int maximumLODLevel);
void SetQualityLODSettingsHook(QualityLODSettingsHook hook);

// The six standard levels "Fastest" to "Fantastic".
QualitySettingArray MakeStandardQualityLevels();

QualitySettings* GetQualitySettings();
// The level in force; null without QualitySettings or with its index outside the list.
const QualitySetting* GetCurrentQualityLevel();

template <typename TransferFunction> void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(name, "name", 0x800);
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount", 0x800);
    transfer.Transfer(shadows, "shadows", 0x800);
    transfer.Transfer(shadowResolution, "shadowResolution", 0x800);
    transfer.Transfer(shadowProjection, "shadowProjection", 0x800);
    transfer.Transfer(shadowCascades, "shadowCascades", 0x800);
    transfer.Transfer(shadowDistance, "shadowDistance", 0x800);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", 0x800);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", 0x800);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", 0x800);
    transfer.Transfer(blendWeights, "blendWeights", 0x800);
    transfer.Transfer(textureQuality, "textureQuality", 0x800);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", 0x800);
    transfer.Transfer(antiAliasing, "antiAliasing", 0x800);
    transfer.Transfer(softParticles, "softParticles", 0x800);
    transfer.Transfer(softVegetation, "softVegetation", 0x801);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", 0x800);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", 0x800);
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", 0x800);
    // Level data of version 1 had a flag instead; without it the count keeps its value.
    if (transfer.IsStoredVersionAtMost(1)) {
        bool syncToVBL = vSyncCount != 0;
        transfer.Transfer(syncToVBL, "syncToVBL");
        vSyncCount = syncToVBL ? 1 : 0;
    }
    transfer.Transfer(lodBias, "lodBias", 0x800);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", 0x800);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", 0x800);
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice", 0x800);
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize", 0x800);
    transfer.Align();
}

template <typename TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", 0x800);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", 0x800);
    if (transfer.IsStoredVersionAtMost(4))
        TransferOlderLayouts(transfer);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

// Only the stored-layout reader meets these: per-platform defaults (version 4 and below) and the six levels as
// fields of their own (version 3 and below).
template <typename TransferFunction> void QualitySettings::TransferOlderLayouts(TransferFunction& transfer)
{
    static const char* const kLevelNames[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    int32_t standalone = 3, loomtrack = 3, mobile = 2;
    transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
    transfer.Transfer(loomtrack, "m_DefaultLoomtrackQuality");
    transfer.Transfer(mobile, "m_DefaultMobileQuality");
    transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
    m_CurrentQuality = standalone;
    if (m_QualitySettings.size() == 6)
        for (size_t index = 0; index < 6; ++index)
            m_QualitySettings[index].name = kLevelNames[index];
    if (!transfer.IsStoredVersionAtMost(3))
        return;
    const bool projectionUnknown = transfer.IsStoredVersionAtMost(2);
    QualitySettingArray levels = MakeStandardQualityLevels();
    for (size_t index = 0; index < 6; ++index) {
        transfer.Transfer(levels[index], kLevelNames[index]);
        // The stored level carries its own name only since the list form.
        levels[index].name = kLevelNames[index];
        if (projectionUnknown)
            levels[index].shadowProjection = 0;
    }
    m_QualitySettings = std::move(levels);
}
