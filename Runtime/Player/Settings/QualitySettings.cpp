#include "Runtime/Player/Settings/QualitySettings.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"

#include <algorithm>

namespace {
struct StandardLevel
{
    const char* name;
    int32_t pixelLightCount, shadows, shadowResolution, shadowCascades;
    float shadowDistance;
    int32_t blendWeights, textureQuality, anisotropicTextures, antiAliasing, vSyncCount;
    bool softParticles, softVegetation, realtimeReflectionProbes, billboardsFaceCameraPosition;
    float lodBias;
    int32_t particleRaycastBudget;
};

const StandardLevel kStandardLevels[] = {
    {"Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
    {"Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
    {"Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 0, false, false, false, false, 0.7f, 64},
    {"Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
    {"Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
    {"Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
};
constexpr int kGoodLevel = 3;
constexpr int kFantasticLevel = 5;

// Cascade and blend-weight counts of 3 are not supported: 2 is the nearest one below.
int32_t ClampPowerOfTwoCount(int32_t value, int32_t largest)
{
    const int32_t clamped = std::clamp(value, 1, largest);
    return clamped == 3 ? 2 : clamped;
}

int32_t ClampAntiAliasing(int32_t samples)
{
    if (samples < 2)
        return 0;
    if (samples < 4)
        return 2;
    return samples < 8 ? 4 : 8;
}

// Negative (or not a number) becomes 0.
float AtLeastZero(float value)
{
    return value >= 0.0f ? value : 0.0f;
}

void ClampLevel(QualitySetting& level)
{
    level.pixelLightCount = std::max(level.pixelLightCount, 0);
    level.shadows = std::clamp(level.shadows, 0, 2);
    level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
    level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
    level.shadowCascades = ClampPowerOfTwoCount(level.shadowCascades, 4);
    level.antiAliasing = ClampAntiAliasing(level.antiAliasing);
    level.shadowDistance = AtLeastZero(level.shadowDistance);
    level.shadowNearPlaneOffset = AtLeastZero(level.shadowNearPlaneOffset);
    level.blendWeights = ClampPowerOfTwoCount(level.blendWeights, 4);
    level.textureQuality = std::clamp(level.textureQuality, 0, 10);
    level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 2);
    // The frame-rate limiter waits vSyncCount refresh intervals per frame.
    level.vSyncCount = std::clamp(level.vSyncCount, 0, 2);
    if (!(level.lodBias > 0.0f))
        level.lodBias = 0.0f;
    level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
}
} // namespace

QualitySettingArray MakeStandardQualityLevels()
{
    QualitySettingArray levels;
    for (const StandardLevel& row : kStandardLevels) {
        QualitySetting& level = levels.emplace_back();
        level.name = row.name;
        level.pixelLightCount = row.pixelLightCount;
        level.shadows = row.shadows;
        level.shadowResolution = row.shadowResolution;
        level.shadowCascades = row.shadowCascades;
        level.shadowDistance = row.shadowDistance;
        level.blendWeights = row.blendWeights;
        level.textureQuality = row.textureQuality;
        level.anisotropicTextures = row.anisotropicTextures;
        level.antiAliasing = row.antiAliasing;
        level.vSyncCount = row.vSyncCount;
        level.softParticles = row.softParticles;
        level.softVegetation = row.softVegetation;
        level.realtimeReflectionProbes = row.realtimeReflectionProbes;
        level.billboardsFaceCameraPosition = row.billboardsFaceCameraPosition;
        level.lodBias = row.lodBias;
        level.particleRaycastBudget = row.particleRaycastBudget;
    }
    return levels;
}

QualitySettings::QualitySettings(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    Reset();
}

void QualitySettings::Reset()
{
    m_QualitySettings = MakeStandardQualityLevels();
    m_CurrentQuality = kFantasticLevel;
    m_StrippedMaximumLODLevel = 0;
}

void QualitySettings::CheckConsistency()
{
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeStandardQualityLevels()[kGoodLevel]);
    for (QualitySetting& level : m_QualitySettings)
        ClampLevel(level);
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1);
}

void QualitySettings::RegisterClass()
{
    RegisterDerivedClass<QualitySettings, GlobalGameManager>("QualitySettings", false);
}

QualitySettings* GetQualitySettings()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kQualitySettings);
    return manager && IsDerivedFrom(*manager, QualitySettings::kClassID) ? static_cast<QualitySettings*>(manager)
                                                                         : nullptr;
}

const QualitySetting* GetCurrentQualityLevel()
{
    const QualitySettings* quality = GetQualitySettings();
    if (!quality)
        return nullptr;
    const int index = quality->GetCurrentIndex();
    const QualitySettingArray& levels = quality->GetLevels();
    return index >= 0 && index < static_cast<int>(levels.size()) ? &levels[static_cast<size_t>(index)] : nullptr;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(QualitySettings)
