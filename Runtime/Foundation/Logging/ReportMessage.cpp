#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cstdio>

// Smallest sink until the log output exists: every report and log line goes to standard error.

void ReportMessage(const char* message, int, const char*, int, unsigned int, int, int, int)
{
    std::fprintf(stderr, "%s\n", message ? message : "");
    std::fflush(stderr);
}

void PrintToLogV(const char* format, va_list args)
{
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
}

void PrintToLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintToLogV(format, args);
    va_end(args);
}
