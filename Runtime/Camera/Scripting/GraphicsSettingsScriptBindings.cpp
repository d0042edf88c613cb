#include "Runtime/Camera/Scripting/GraphicsSettingsScriptBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Shader.h"

#include <cstdint>

namespace {
// Without loaded settings the getters answer 0 and null and the setters do nothing.
BuiltinShaderSettings* Setting(int32_t type)
{
    GraphicsSettings* settings = GetGraphicsSettings();
    return settings ? &settings->GetBuiltinShaderSetting(type) : nullptr;
}

void GraphicsSettings_SetShaderMode(int32_t type, int32_t mode)
{
    if (BuiltinShaderSettings* setting = Setting(type))
        setting->m_Mode = mode;
}

int32_t GraphicsSettings_GetShaderMode(int32_t type)
{
    const BuiltinShaderSettings* setting = Setting(type);
    return setting ? setting->m_Mode : 0;
}

void GraphicsSettings_SetCustomShader(int32_t type, MonoObject* shader)
{
    BuiltinShaderSettings* setting = Setting(type);
    if (!setting)
        return;
    const int id = shader ? ScriptingObjectGetInstanceID(shader) : 0;
    // A destroyed shader's wrapper still carries its number; the record keeps none.
    setting->m_Shader.instanceID = PPtr<Shader>(id).Resolve() ? id : 0;
}

MonoObject* GraphicsSettings_GetCustomShader(int32_t type)
{
    const BuiltinShaderSettings* setting = Setting(type);
    return setting ? ScriptingWrapperFor(PPtr<Shader>(setting->m_Shader.instanceID).Resolve()) : nullptr;
}

const char* const kGraphicsSettingsNames[] = {
    "OrbelEngine.Rendering.GraphicsSettings::SetShaderMode",
    "OrbelEngine.Rendering.GraphicsSettings::GetShaderMode",
    "OrbelEngine.Rendering.GraphicsSettings::SetCustomShader",
    "OrbelEngine.Rendering.GraphicsSettings::GetCustomShader",
    nullptr,
};

const void* const kGraphicsSettingsFunctions[] = {
    InternalCallEntry(&GraphicsSettings_SetShaderMode),
    InternalCallEntry(&GraphicsSettings_GetShaderMode),
    InternalCallEntry(&GraphicsSettings_SetCustomShader),
    InternalCallEntry(&GraphicsSettings_GetCustomShader),
};
static_assert(sizeof(kGraphicsSettingsNames) / sizeof(kGraphicsSettingsNames[0]) ==
                  sizeof(kGraphicsSettingsFunctions) / sizeof(kGraphicsSettingsFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterGraphicsSettingsBindings()
{
    RegisterInternalCallFamily(kGraphicsSettingsNames, kGraphicsSettingsFunctions);
}
