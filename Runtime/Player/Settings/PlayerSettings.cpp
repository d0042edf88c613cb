#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/SettingsColorSpace.h"

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
DefaultCursorHooks g_CursorHooks;

PlayerLogSetting QueryPlayerLogSetting()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (!settings)
        return kPlayerSettingsAbsent;
    return settings->usePlayerLog ? kPlayerLogToFile : kPlayerLogToStandardOutput;
}

bool HasGfxDevice()
{
    return g_CursorHooks.hasGfxDevice && g_CursorHooks.hasGfxDevice();
}

// The named ratios in the order the filter tries them.
struct NamedAspectRatio
{
    float ratio;
    bool AspectRatios::*enabled;
};
const NamedAspectRatio kNamedAspectRatios[] = {
    {4.0f / 3.0f, &AspectRatios::ratio4x3},
    {5.0f / 4.0f, &AspectRatios::ratio5x4},
    {16.0f / 10.0f, &AspectRatios::ratio16x10},
    {16.0f / 9.0f, &AspectRatios::ratio16x9},
};
} // namespace

PlayerSettings::PlayerSettings(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

void PlayerSettings::Reset()
{
    // Names, identifiers, the PS3 splash, the aspect ratios and the preloaded assets keep their values.
    PlayerSettingsFields defaults;
    defaults.companyName = std::move(companyName);
    defaults.productName = std::move(productName);
    defaults.cloudProjectId = std::move(cloudProjectId);
    defaults.projectName = std::move(projectName);
    defaults.organizationId = std::move(organizationId);
    defaults.ps3SplashScreen = ps3SplashScreen;
    defaults.m_SupportedAspectRatios = m_SupportedAspectRatios;
    defaults.preloadedAssets = std::move(preloadedAssets);
    static_cast<PlayerSettingsFields&>(*this) = std::move(defaults);
}

void PlayerSettings::CheckConsistency()
{
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 3);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

void PlayerSettings::AwakeAfterLoad(int mode)
{
    if ((mode == 1 || mode == 2) && HasGfxDevice())
        ApplyDefaultCursor();
}

void PlayerSettings::ApplyDefaultCursor()
{
    if (!g_CursorHooks.setDefaultCursor)
        return;
    // An unresolvable texture leaves the system arrow.
    Object* texture = PPtr<Object>::ResolveNullable(defaultCursor.instanceID);
    g_CursorHooks.setDefaultCursor(texture ? defaultCursor.instanceID : 0, cursorHotspot.x, cursorHotspot.y);
}

bool PlayerSettings::IsAspectRatioSupported(int width, int height) const
{
    bool matchedNamedRatio = false;
    if (width != 0 && height != 0) {
        const float ratio = static_cast<float>(width) / static_cast<float>(height);
        for (const NamedAspectRatio& named : kNamedAspectRatios) {
            if (std::fabs(ratio - named.ratio) >= 0.05f)
                continue;
            if (m_SupportedAspectRatios.*named.enabled)
                return true;
            matchedNamedRatio = true;
        }
    }
    return matchedNamedRatio ? false : m_SupportedAspectRatios.others;
}

void PlayerSettings::RegisterClass()
{
    RegisterDerivedClass<PlayerSettings, GlobalGameManager>("PlayerSettings", false);
}

void PlayerSettings::InitializeClass()
{
    RegisterRenamedField("PlayerSettings", "defaultScreenWidthWeb", "defaultWebScreenWidth");
    RegisterRenamedField("PlayerSettings", "defaultScreenHeightWeb", "defaultWebScreenHeight");
    RegisterRenamedField("PlayerSettings", "bundleIdentifier", "iPhoneBundleIdentifier");
    RegisterRenamedField("PlayerSettings", "bundleVersion", "iPhoneBundleVersion");
    RegisterRenamedField("PlayerSettings", "submitAnalytics", "enableHWStatistics");
    SetPlayerLogSettingQuery(&QueryPlayerLogSetting);
}

void PlayerSettings::PostInitializeClass()
{
    if (PlayerSettings* settings = GetPlayerSettings())
        settings->ApplyDefaultCursor();
}

void PlayerSettings::CleanupClass()
{
    SetPlayerLogSettingQuery(nullptr);
}

PlayerSettings* GetPlayerSettings()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kPlayerSettings);
    return manager && IsDerivedFrom(*manager, PlayerSettings::kClassID) ? static_cast<PlayerSettings*>(manager)
                                                                        : nullptr;
}

int GetSettingsColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings ? settings->m_ActiveColorSpace : -1;
}

void SetDefaultCursorHooks(const DefaultCursorHooks& hooks)
{
    g_CursorHooks = hooks;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(PlayerSettings)
