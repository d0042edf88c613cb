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

void DebugLogHandler_Internal_Log(int level, MonoString* message, MonoObject* context)
{
    // A null text writes nothing.
    if (!message)
        return;
    const EngineString text = ScriptingStringToStdString(message);
    ReportMessage(text.c_str(), 0, kDebugBindingsFile, kDebugBindingsLine,
                  LogTypeToReportMode(level) | kMayIgnoreLineNumber, ScriptingObjectGetInstanceID(context));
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
}

void RegisterQualitySettingsColorSpaceBindings()
{
    AddInternalCall("OrbelEngine.QualitySettings::get_activeColorSpace",
                    reinterpret_cast<const void*>(&QualitySettings_get_activeColorSpace));
}
