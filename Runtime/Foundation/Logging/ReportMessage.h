#pragma once

#include <cstdarg>

// The one entry point through which every error, warning and log line of the engine is reported.

// Mode bits that callers pass to ReportMessage.
enum ReportMode : unsigned int
{
    kReportError = 1,
    kReportLog = 4,
    kReportErrorOnce = 256,
    kReportWarning = 512,
    kReportInternalError = 17,
    kReportFatalError = 0x8011,
};

// message, error number (0 for none), source file ("" at nearly every call), source line, mode bits,
// object instance ID (0 for none), identifier and a reserved integer (carried for callers only).
void ReportMessage(const char* message, int errorNumber, const char* file, int line, unsigned int mode,
                   int objectInstanceID = 0, int identifier = 0, int reserved = 0);

// Plain printf-style output to the log; callers add their own line break.
void PrintToLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintToLogV(const char* format, va_list args);

#define ORBEL_ERROR(message) ReportMessage((message), 0, "", __LINE__, kReportError)
#define ORBEL_WARNING(message) ReportMessage((message), 0, "", __LINE__, kReportWarning)
#define ORBEL_LOG(message) ReportMessage((message), 0, "", __LINE__, kReportLog)
