#include "Runtime/Player/Settings/QualitySettings.h"

#include "Platform/Registry/PlayerPrefs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Player/ScreenManager.h"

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

QualityTextureHooks g_QualityTextureHooks;
QualityLODSettingsHook g_QualityLODSettingsHook = nullptr;

// The back buffer takes a new sample count or presentation interval only when the mode is applied again.
void RequestResolutionForQuality()
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->RequestCurrentResolution();
}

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

// Not a number becomes 0, as a negative value does.
float ClampUnit(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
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

QualitySetting& QualitySettings::Current()
{
    if (m_CurrentQuality < 0 || m_CurrentQuality >= static_cast<int>(m_QualitySettings.size()))
        CheckConsistency();
    return m_QualitySettings[static_cast<size_t>(m_CurrentQuality)];
}

// Reads as the consistency check would leave the list: "Good" for an empty one, the index clamped into it.
const QualitySetting& QualitySettings::GetCurrent() const
{
    if (m_QualitySettings.empty()) {
        static const QualitySetting good = MakeStandardQualityLevels()[kGoodLevel];
        return good;
    }
    const int last = static_cast<int>(m_QualitySettings.size()) - 1;
    return m_QualitySettings[static_cast<size_t>(std::clamp(m_CurrentQuality, 0, last))];
}

void QualitySettings::AwakeAfterLoad(int /*mode*/)
{
    if (m_QualitySettings.empty())
        CheckConsistency();
    const int last = static_cast<int>(m_QualitySettings.size()) - 1;
    m_CurrentQuality = std::clamp(PlayerPrefs::GetInt(kGraphicsQualityPreference, m_CurrentQuality), 0, last);
    ApplyCheapSettings();
}

std::vector<EngineString> QualitySettings::GetNames() const
{
    std::vector<EngineString> names;
    names.reserve(m_QualitySettings.size());
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SetCurrentIndex(int index, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        CheckConsistency();
    const int previous = m_CurrentQuality;
    m_CurrentQuality = std::clamp(index, 0, static_cast<int>(m_QualitySettings.size()) - 1);
    PlayerPrefs::SetInt(kGraphicsQualityPreference, m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

// The VR module is not part of this player: its step has nothing to reach.
void QualitySettings::ApplyCheapSettings()
{
    const QualitySetting& level = Current();
    if (g_QualityTextureHooks.setAnisotropicFilteringMode)
        g_QualityTextureHooks.setAnisotropicFilteringMode(level.anisotropicTextures);
    if (g_QualityTextureHooks.setMasterTextureLimit)
        g_QualityTextureHooks.setMasterTextureLimit(level.textureQuality, true);
    // The player always plays: the stripped maximum is a floor.
    if (g_QualityLODSettingsHook)
        g_QualityLODSettingsHook(level.lodBias, std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));
}

void QualitySettings::ApplySettings(int previousIndex, bool applyExpensiveChanges)
{
    ApplyCheapSettings();
    if (!applyExpensiveChanges)
        return;
    const QualitySetting& current = Current();
    if (previousIndex >= 0 && previousIndex < static_cast<int>(m_QualitySettings.size())) {
        const QualitySetting& previous = m_QualitySettings[static_cast<size_t>(previousIndex)];
        if (previous.antiAliasing == current.antiAliasing && previous.vSyncCount == current.vSyncCount)
            return;
    }
    RequestResolutionForQuality();
}

template <typename T> void QualitySettings::SetAndApply(T QualitySetting::*field, T value)
{
    if (Current().*field == value)
        return;
    Current().*field = value;
    CheckConsistency();
    ApplyCheapSettings();
}

template <typename T> void QualitySettings::SetAndRequestResolution(T QualitySetting::*field, T value)
{
    if (Current().*field == value)
        return;
    Current().*field = value;
    CheckConsistency();
    RequestResolutionForQuality();
}

void QualitySettings::SetPixelLightCount(int count)
{
    Current().pixelLightCount = count;
}

void QualitySettings::SetShadowProjection(int projection)
{
    Current().shadowProjection = std::clamp(projection, 0, 1);
}

void QualitySettings::SetShadowCascades(int cascades)
{
    Current().shadowCascades = ClampPowerOfTwoCount(cascades, 4);
}

void QualitySettings::SetShadowDistance(float distance)
{
    Current().shadowDistance = AtLeastZero(distance);
}

void QualitySettings::SetShadowNearPlaneOffset(float offset)
{
    Current().shadowNearPlaneOffset = AtLeastZero(offset);
}

void QualitySettings::SetShadowCascade2Split(float split)
{
    Current().shadowCascade2Split = ClampUnit(split);
}

void QualitySettings::SetShadowCascade4Split(const Vector3f& splits)
{
    Current().shadowCascade4Split = Vector3f(ClampUnit(splits.x), ClampUnit(splits.y), ClampUnit(splits.z));
}

void QualitySettings::SetMasterTextureLimit(int limit)
{
    SetAndApply(&QualitySetting::textureQuality, limit);
}

void QualitySettings::SetAnisotropicFiltering(int mode)
{
    SetAndApply(&QualitySetting::anisotropicTextures, mode);
}

void QualitySettings::SetLODBias(float bias)
{
    SetAndApply(&QualitySetting::lodBias, bias);
}

void QualitySettings::SetMaximumLODLevel(int level)
{
    SetAndApply(&QualitySetting::maximumLODLevel, level);
}

void QualitySettings::SetParticleRaycastBudget(int budget)
{
    SetAndApply(&QualitySetting::particleRaycastBudget, budget);
}

void QualitySettings::SetBlendWeights(int weights)
{
    SetAndApply(&QualitySetting::blendWeights, weights);
}

void QualitySettings::SetSoftVegetation(bool enabled)
{
    Current().softVegetation = enabled;
}

void QualitySettings::SetRealtimeReflectionProbes(bool enabled)
{
    Current().realtimeReflectionProbes = enabled;
}

void QualitySettings::SetBillboardsFaceCameraPosition(bool enabled)
{
    Current().billboardsFaceCameraPosition = enabled;
}

void QualitySettings::SetVSyncCount(int count)
{
    SetAndRequestResolution(&QualitySetting::vSyncCount, count);
}

void QualitySettings::SetAntiAliasing(int samples)
{
    SetAndRequestResolution(&QualitySetting::antiAliasing, samples);
}

void QualitySettings::SetAsyncUploadTimeSlice(int milliseconds)
{
    Current().asyncUploadTimeSlice = std::clamp(milliseconds, 1, 33);
}

void QualitySettings::SetAsyncUploadBufferSize(int megabytes)
{
    Current().asyncUploadBufferSize = std::clamp(megabytes, 2, 512);
}

void SetQualityTextureHooks(const QualityTextureHooks& hooks)
{
    g_QualityTextureHooks = hooks;
}

void SetQualityLODSettingsHook(QualityLODSettingsHook hook)
{
    g_QualityLODSettingsHook = hook;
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
