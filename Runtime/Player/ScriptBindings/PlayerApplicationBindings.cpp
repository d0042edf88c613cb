// Internal calls of OrbelEngine.Application that read the player's settings, the build and the frame pacing.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

namespace {
// A text of the player settings; empty before they exist.
MonoString* Application_SettingText(EngineString PlayerSettingsFields::*field)
{
    const PlayerSettings* settings = GetPlayerSettings();
    const EngineString& text = settings ? settings->*field : EngineString();
    return ScriptingStringFromUTF8WithLength(text.c_str(), text.size());
}

int32_t Application_get_runInBackground()
{
    return GetPlayerSettings() && GetRunInBackgroundSetting();
}

void Application_set_runInBackground(int32_t value)
{
    SetRunInBackground(ScriptingBoolArg(value));
}

int32_t Application_get_targetFrameRate()
{
    return GetTargetFrameRate();
}

void Application_set_targetFrameRate(int32_t frameRate)
{
    SetTargetFrameRate(frameRate);
}

int32_t Application_GetBuildOrbelVersion()
{
    const BuildSettings* build = GetBuildSettings();
    return build ? static_cast<int32_t>(build->GetVersionNumber()) : 0;
}

int32_t Application_get_submitAnalytics()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings && settings->GetSubmitAnalytics();
}

// This player shows no splash screen.
int32_t Application_get_isShowingSplashScreen()
{
    return false;
}

MonoString* Application_get_srcValue()
{
    return Application_SettingText(&PlayerSettingsFields::srcValue);
}

MonoString* Application_get_absoluteURL()
{
    return Application_SettingText(&PlayerSettingsFields::absoluteURL);
}

MonoString* Application_get_version()
{
    return Application_SettingText(&PlayerSettingsFields::bundleVersion);
}

MonoString* Application_get_bundleIdentifier()
{
    return Application_SettingText(&PlayerSettingsFields::bundleIdentifier);
}

MonoString* Application_get_productName()
{
    return Application_SettingText(&PlayerSettingsFields::productName);
}

MonoString* Application_get_companyName()
{
    return Application_SettingText(&PlayerSettingsFields::companyName);
}

MonoString* Application_get_cloudProjectId()
{
    return Application_SettingText(&PlayerSettingsFields::cloudProjectId);
}

const char* const kPlayerApplicationNames[] = {
    "OrbelEngine.Application::get_runInBackground",
    "OrbelEngine.Application::set_runInBackground",
    "OrbelEngine.Application::get_targetFrameRate",
    "OrbelEngine.Application::set_targetFrameRate",
    "OrbelEngine.Application::GetBuildOrbelVersion",
    "OrbelEngine.Application::get_submitAnalytics",
    "OrbelEngine.Application::get_isShowingSplashScreen",
    "OrbelEngine.Application::get_srcValue",
    "OrbelEngine.Application::get_absoluteURL",
    "OrbelEngine.Application::get_version",
    "OrbelEngine.Application::get_bundleIdentifier",
    "OrbelEngine.Application::get_productName",
    "OrbelEngine.Application::get_companyName",
    "OrbelEngine.Application::get_cloudProjectId",
    nullptr,
};

const void* const kPlayerApplicationFunctions[] = {
    reinterpret_cast<const void*>(&Application_get_runInBackground),
    reinterpret_cast<const void*>(&Application_set_runInBackground),
    reinterpret_cast<const void*>(&Application_get_targetFrameRate),
    reinterpret_cast<const void*>(&Application_set_targetFrameRate),
    reinterpret_cast<const void*>(&Application_GetBuildOrbelVersion),
    reinterpret_cast<const void*>(&Application_get_submitAnalytics),
    reinterpret_cast<const void*>(&Application_get_isShowingSplashScreen),
    reinterpret_cast<const void*>(&Application_get_srcValue),
    reinterpret_cast<const void*>(&Application_get_absoluteURL),
    reinterpret_cast<const void*>(&Application_get_version),
    reinterpret_cast<const void*>(&Application_get_bundleIdentifier),
    reinterpret_cast<const void*>(&Application_get_productName),
    reinterpret_cast<const void*>(&Application_get_companyName),
    reinterpret_cast<const void*>(&Application_get_cloudProjectId),
};
static_assert(sizeof(kPlayerApplicationNames) / sizeof(kPlayerApplicationNames[0]) ==
                  sizeof(kPlayerApplicationFunctions) / sizeof(kPlayerApplicationFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterPlayerApplicationBindings()
{
    RegisterInternalCallFamily(kPlayerApplicationNames, kPlayerApplicationFunctions);
}
