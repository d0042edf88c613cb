// Debug's developer-console switches (the immediate-mode GUI module's console), the build's debug flag and the
// opening of the log file.
#include "Runtime/Foundation/Logging/LogFile.h"
#include "Runtime/Foundation/Utilities/IMGUIModuleInterface.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Player/Settings/BuildSettings.h"

#include <cstdint>

namespace {
void Debug_ClearDeveloperConsole()
{
    if (IMGUIModuleInterface* module = GetIMGUIModuleInterface())
        module->ClearDeveloperConsole();
}

int32_t Debug_get_developerConsoleVisible()
{
    IMGUIModuleInterface* module = GetIMGUIModuleInterface();
    return ScriptingBool(module && module->GetDeveloperConsoleVisible());
}

void Debug_set_developerConsoleVisible(int32_t visible)
{
    if (IMGUIModuleInterface* module = GetIMGUIModuleInterface())
        module->SetDeveloperConsoleVisible(ScriptingBoolArg(visible));
}

int32_t Debug_get_isDebugBuild()
{
    const BuildSettings* settings = GetBuildSettings();
    return ScriptingBool(settings && settings->isDebugBuild);
}

// The desktop's opener once: Linux has no separate "edit" action to fall back to.
void Debug_OpenConsoleFile()
{
    OpenConsoleFile();
}

void Debug_DoNothing()
{
}

const char* const kDebugNames[] = {
    "OrbelEngine.Debug::ClearDeveloperConsole",
    "OrbelEngine.Debug::get_developerConsoleVisible",
    "OrbelEngine.Debug::set_developerConsoleVisible",
    "OrbelEngine.Debug::get_isDebugBuild",
    "OrbelEngine.Debug::OpenConsoleFile",
    "OrbelEngine.Debug::INTERNAL_CALL_DrawLine",
    "OrbelEngine.Debug::Break",
    "OrbelEngine.Debug::DebugBreak",
    nullptr,
};

const void* const kDebugFunctions[] = {
    InternalCallEntry(&Debug_ClearDeveloperConsole),
    InternalCallEntry(&Debug_get_developerConsoleVisible),
    InternalCallEntry(&Debug_set_developerConsoleVisible),
    InternalCallEntry(&Debug_get_isDebugBuild),
    InternalCallEntry(&Debug_OpenConsoleFile),
    InternalCallEntry(&Debug_DoNothing),
    InternalCallEntry(&Debug_DoNothing),
    InternalCallEntry(&Debug_DoNothing),
};
static_assert(sizeof(kDebugNames) / sizeof(kDebugNames[0]) == sizeof(kDebugFunctions) / sizeof(kDebugFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterDebugBindings()
{
    RegisterInternalCallFamily(kDebugNames, kDebugFunctions);
}
