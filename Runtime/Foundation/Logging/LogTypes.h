#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

// Kind of a reported message, derived from the caller's mode bits and handed to log callbacks and scripts.
enum LogType : int
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// Which stack trace a report carries (one process-wide setting).
enum StackTraceLogType : int
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

// Called once per report, on the reporting thread, with texts that are valid only during the call.
using LogMessageCallback = void (*)(const EngineString& message, const EngineString& stackTrace, LogType type,
                                    bool isMainThread);
