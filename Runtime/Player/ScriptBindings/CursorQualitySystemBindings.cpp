// Internal calls of OrbelEngine.Cursor's texture cursor, OrbelEngine.QualitySettings' level switch and
// OrbelEngine.SystemInfo's machine facts.
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Cursors.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/SettingsColorSpace.h"
#include "Runtime/SystemInfo/SystemInformation.h"

namespace {
MonoString* TextResult(const EngineString& text)
{
    return ScriptingStringFromUTF8WithLength(text.c_str(), text.size());
}

// A null or destroyed texture has no instance ID that resolves: the default cursor comes back.
void Cursor_INTERNAL_CALL_SetCursor(MonoObject* texture, const Vector2f* hotSpot, int32_t mode)
{
    const Vector2f spot = hotSpot ? *hotSpot : Vector2f();
    SetCursor(texture ? ScriptingObjectGetInstanceID(texture) : 0, spot.x, spot.y, mode);
}

MonoArray* QualitySettings_get_names()
{
    const QualitySettings* quality = GetQualitySettings();
    const std::vector<EngineString> names = quality ? quality->GetNames() : std::vector<EngineString>();
    MonoEntryPoints& mono = Mono();
    MonoArray* array = mono.mono_array_new(mono.mono_domain_get(), mono.mono_get_string_class(), names.size());
    if (!array)
        return nullptr;
    for (size_t index = 0; index < names.size(); ++index)
        mono.mono_gc_wbarrier_generic_store(mono.mono_array_addr_with_size(array, sizeof(MonoObject*), index),
                                            reinterpret_cast<MonoObject*>(TextResult(names[index])));
    return array;
}

int32_t QualitySettings_GetQualityLevel()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality ? quality->GetCurrentIndex() : 0;
}

void SwitchQualityLevel(int index, bool applyExpensiveChanges)
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->SetCurrentIndex(index, applyExpensiveChanges);
}

void QualitySettings_SetQualityLevel(int32_t index, int32_t applyExpensiveChanges)
{
    SwitchQualityLevel(index, ScriptingBoolArg(applyExpensiveChanges));
}

void QualitySettings_set_currentLevel(int32_t index)
{
    SwitchQualityLevel(index, true);
}

void QualitySettings_IncreaseLevel(int32_t applyExpensiveChanges)
{
    SwitchQualityLevel(QualitySettings_GetQualityLevel() + 1, ScriptingBoolArg(applyExpensiveChanges));
}

void QualitySettings_DecreaseLevel(int32_t applyExpensiveChanges)
{
    SwitchQualityLevel(QualitySettings_GetQualityLevel() - 1, ScriptingBoolArg(applyExpensiveChanges));
}

MonoString* SystemInfo_get_operatingSystem()
{
    return TextResult(GetOperatingSystemName());
}

MonoString* SystemInfo_get_processorType()
{
    return TextResult(GetProcessorName());
}

int32_t SystemInfo_get_processorFrequency()
{
    return GetProcessorFrequencyMHz();
}

int32_t SystemInfo_get_processorCount()
{
    return GetProcessorCount();
}

int32_t SystemInfo_get_systemMemorySize()
{
    return GetPhysicalMemoryMB();
}

MonoString* SystemInfo_get_deviceName()
{
    return TextResult(GetComputerName());
}

MonoString* SystemInfo_get_deviceModel()
{
    return TextResult(GetDeviceModel());
}

// The colour space the player settings ask for, whatever the device supports.
int32_t QualitySettings_get_desiredColorSpace()
{
    return GetSettingsColorSpace();
}

const char* const kCursorQualitySystemNames[] = {
    "OrbelEngine.Cursor::INTERNAL_CALL_SetCursor",    "OrbelEngine.QualitySettings::get_names",
    "OrbelEngine.QualitySettings::GetQualityLevel",   "OrbelEngine.QualitySettings::get_currentLevel",
    "OrbelEngine.QualitySettings::SetQualityLevel",   "OrbelEngine.QualitySettings::set_currentLevel",
    "OrbelEngine.QualitySettings::IncreaseLevel",     "OrbelEngine.QualitySettings::DecreaseLevel",
    "OrbelEngine.SystemInfo::get_operatingSystem",    "OrbelEngine.SystemInfo::get_processorType",
    "OrbelEngine.SystemInfo::get_processorFrequency", "OrbelEngine.SystemInfo::get_processorCount",
    "OrbelEngine.SystemInfo::get_systemMemorySize",   "OrbelEngine.SystemInfo::get_deviceName",
    "OrbelEngine.SystemInfo::get_deviceModel",        "OrbelEngine.QualitySettings::get_desiredColorSpace",
    nullptr,
};

const void* const kCursorQualitySystemFunctions[] = {
    reinterpret_cast<const void*>(&Cursor_INTERNAL_CALL_SetCursor),
    reinterpret_cast<const void*>(&QualitySettings_get_names),
    reinterpret_cast<const void*>(&QualitySettings_GetQualityLevel),
    reinterpret_cast<const void*>(&QualitySettings_GetQualityLevel),
    reinterpret_cast<const void*>(&QualitySettings_SetQualityLevel),
    reinterpret_cast<const void*>(&QualitySettings_set_currentLevel),
    reinterpret_cast<const void*>(&QualitySettings_IncreaseLevel),
    reinterpret_cast<const void*>(&QualitySettings_DecreaseLevel),
    reinterpret_cast<const void*>(&SystemInfo_get_operatingSystem),
    reinterpret_cast<const void*>(&SystemInfo_get_processorType),
    reinterpret_cast<const void*>(&SystemInfo_get_processorFrequency),
    reinterpret_cast<const void*>(&SystemInfo_get_processorCount),
    reinterpret_cast<const void*>(&SystemInfo_get_systemMemorySize),
    reinterpret_cast<const void*>(&SystemInfo_get_deviceName),
    reinterpret_cast<const void*>(&SystemInfo_get_deviceModel),
    reinterpret_cast<const void*>(&QualitySettings_get_desiredColorSpace),
};
static_assert(sizeof(kCursorQualitySystemNames) / sizeof(kCursorQualitySystemNames[0]) ==
                  sizeof(kCursorQualitySystemFunctions) / sizeof(kCursorQualitySystemFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCursorQualitySystemBindings()
{
    RegisterInternalCallFamily(kCursorQualitySystemNames, kCursorQualitySystemFunctions);
}
