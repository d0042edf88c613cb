#pragma once

#include "Runtime/Foundation/Logging/LogTypes.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdarg>

// The one entry point through which every error, warning, assertion, log line and script exception of the
// engine is reported: it derives the log type from the mode, hands the message to the log-message callbacks
// and the log output callbacks, and prints it in a fixed layout to the log output.

// Mode bits that callers pass to ReportMessage.
enum ReportMode : unsigned int
{
    kReportError = 1,
    kReportAssert = 2,
    kReportLog = 4,
    kReportErrorOnce = 256,
    kReportWarning = 512,
    kReportInternalError = 17,
    kReportFatalError = 0x8011,
    kReportScriptException = 131332,
};

// Either bit asks for the file-and-line layout whatever the stack-trace setting.
constexpr unsigned int kReportFileAndLineMask = 768;

LogType LogTypeFromMode(unsigned int mode);

// message, error number (0 for none), source file ("" at nearly every call), source line, mode bits,
// object instance ID (0 for none), identifier and a reserved integer (carried for callers only).
void ReportMessage(const char* message, int errorNumber, const char* file, int line, unsigned int mode,
                   int objectInstanceID = 0, int identifier = 0, int reserved = 0);

// The core of ReportMessage with the stack traces chosen by the caller (the scripting layer passes its own).
// A null stack trace for printing prints the message without the line break that a given one adds.
void ReportMessageWithStackTrace(const char* message, const char* stackTraceForCallbacks,
                                 const char* stackTraceForPrinting, int errorNumber, const char* file, int line,
                                 unsigned int mode, int objectInstanceID = 0, int identifier = 0, int reserved = 0);

// Sees every report before the log does, with what the log leaves out (the mode and the object's instance ID);
// null for none. Runs inside the report: what the hook reports itself is ignored.
using PreLogHook = void (*)(const char* message, int errorNumber, const char* file, int line, unsigned int mode,
                            int objectInstanceID);
void SetPreLogHook(PreLogHook hook);

// Reports (message, mode, instance ID) once until ClearReportedMessagesOnce; every time while the set of
// reported messages does not exist (before the start-up create run, after the destroy run).
void ReportMessageOnce(const EngineString& message, unsigned int mode, int objectInstanceID = 0);
void ClearReportedMessagesOnce();

void SetStackTraceLogType(StackTraceLogType type);
StackTraceLogType GetStackTraceLogType();

// Plain printf-style output to the log; callers add their own line break.
void PrintToLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintToLogV(const char* format, va_list args);

// Prints a long text line by line, cutting lines longer than the maximum (-1 for 1023 characters).
void PrintLongText(const char* text, int maximumLineLength = -1);

#define ORBEL_ERROR(message) ReportMessage((message), 0, "", __LINE__, kReportError)
#define ORBEL_WARNING(message) ReportMessage((message), 0, "", __LINE__, kReportWarning)
#define ORBEL_LOG(message) ReportMessage((message), 0, "", __LINE__, kReportLog)
