#include "Runtime/Mono/CoreScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace {
// Every script log line may ignore the line number.
constexpr unsigned int kMayIgnoreLineNumber = 16384;
constexpr const char* kDebugBindingsFile = "artifacts/generated/common/runtime/OrbelEngineDebugBindings.gen";
constexpr int kDebugBindingsLine = 37;

unsigned int LogTypeToReportMode(int logType)
{
    switch (logType) {
    case 0:
        return 256;
    case 2:
        return 512;
    case 3:
        return 1024;
    case 4:
        return 131072;
    default:
        return 2097152;
    }
}

// A null text logs an empty line.
void DebugLogHandler_Internal_Log(int level, MonoString* message, MonoObject* context)
{
    const EngineString text = message ? ScriptingStringToStdString(message) : EngineString();
    ReportMessage(text.c_str(), 0, kDebugBindingsFile, kDebugBindingsLine,
                  LogTypeToReportMode(level) | kMayIgnoreLineNumber, ScriptingObjectGetInstanceID(context));
}

// The message, stack trace, file and line come from the exception.
void DebugLogHandler_Internal_LogException(MonoObject* exception, MonoObject* context)
{
    LogScriptingException(exception, ScriptingObjectGetInstanceID(context), "");
}

int QualitySettings_get_activeColorSpace()
{
    return GetActiveColorSpace();
}

} // namespace

void RegisterDebugLogHandlerBindings()
{
    AddInternalCall("OrbelEngine.DebugLogHandler::Internal_Log",
                    reinterpret_cast<const void*>(&DebugLogHandler_Internal_Log));
    AddInternalCall("OrbelEngine.DebugLogHandler::Internal_LogException",
                    reinterpret_cast<const void*>(&DebugLogHandler_Internal_LogException));
}

void RegisterQualitySettingsColorSpaceBindings()
{
    AddInternalCall("OrbelEngine.QualitySettings::get_activeColorSpace",
                    reinterpret_cast<const void*>(&QualitySettings_get_activeColorSpace));
}
