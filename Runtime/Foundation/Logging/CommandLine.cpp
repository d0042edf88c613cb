#include "Runtime/Foundation/Logging/CommandLine.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>

namespace {
// Written once by the main thread before any other engine thread starts.
int g_ArgumentCount = 0;
const char* const* g_Arguments = nullptr;
bool g_BatchMode = false;
bool g_Automated = false;
bool g_RunningNativeTests = false;

bool IsOption(const char* argument, const char* name)
{
    return argument && argument[0] == '-' && CompareIgnoreCase(argument + 1, name) == 0;
}

int FindOption(const char* name)
{
    for (int index = 0; index < g_ArgumentCount; ++index) {
        if (IsOption(g_Arguments[index], name))
            return index;
    }
    return -1;
}

void ApplyStackTraceLogTypeOption()
{
    if (!HasCommandLineArgument("stackTraceLogType"))
        return;
    EngineString value = GetCommandLineArgumentValue("stackTraceLogType");
    if (value == "None")
        SetStackTraceLogType(kStackTraceLogNone);
    else if (value == "ScriptOnly")
        SetStackTraceLogType(kStackTraceLogScriptOnly);
    else if (value == "Full")
        SetStackTraceLogType(kStackTraceLogFull);
}
} // namespace

void SetupCommandLine(int argumentCount, const char* const* arguments)
{
    g_ArgumentCount = arguments && argumentCount > 0 ? argumentCount : 0;
    g_Arguments = arguments;
    g_BatchMode = HasCommandLineArgument("batchmode");
    g_Automated = HasCommandLineArgument("automated");
    g_RunningNativeTests = HasCommandLineArgument("runNativeTests");
    ApplyStackTraceLogTypeOption();
}

bool HasCommandLineArgument(const char* name)
{
    return name && FindOption(name) >= 0;
}

CommandLineValues GetCommandLineArgumentValues(const char* name)
{
    CommandLineValues values;
    int option = name ? FindOption(name) : -1;
    if (option < 0)
        return values;
    for (int index = option + 1; index < g_ArgumentCount; ++index) {
        const char* argument = g_Arguments[index];
        if (!argument || argument[0] == '-')
            break;
        values.emplace_back(argument);
    }
    return values;
}

EngineString GetCommandLineArgumentValue(const char* name)
{
    CommandLineValues values = GetCommandLineArgumentValues(name);
    return values.empty() ? EngineString() : values.front();
}

bool IsBatchMode()
{
    return g_BatchMode;
}

bool IsRunningNativeTests()
{
    return g_RunningNativeTests;
}

bool IsInteractiveSession()
{
    return !g_BatchMode && !g_Automated;
}
