#pragma once

#include "Runtime/Foundation/Logging/LogTypes.h"

#include <cstdarg>
#include <cstdio>

class Mutex;

// Where printed reports go: standard output, or the log file once OpenLogFile redirected standard output into
// it. The stream is chosen at the first print; one lock keeps concurrent prints whole.

// Receives every report as a format and its arguments (the cleaned log writer is one). The result is ignored.
using LogOutputCallback = bool (*)(LogType type, const char* format, va_list args);

void RegisterLogOutputCallback(LogOutputCallback callback);

// Remembers the cleaned log (opened and closed by the shell) and registers the writer that copies every report
// into it.
void SetCleanedLogFile(FILE* file);

// Shutdown: frees the log output callbacks and forgets the log file path.
void CleanupLogOutput();

// What the player settings say about the log destination. Until the settings exist (before the global
// managers are loaded) every print goes to standard output without choosing a stream.
enum PlayerLogSetting
{
    kPlayerSettingsAbsent,
    kPlayerLogToStandardOutput,
    kPlayerLogToFile,
};
using PlayerLogSettingQuery = PlayerLogSetting (*)();

// The player shell installs the query once its settings exist; null means no settings.
void SetPlayerLogSettingQuery(PlayerLogSettingQuery query);

// Calls every log output callback with the format and the arguments.
void CallLogOutputCallbacks(LogType type, const char* format, ...);

// Used by the log file: the lock that guards the stream choice, and the choice itself (null: choose at the
// next print).
Mutex& GetLogOutputMutex();
void ChooseLogOutput(FILE* stream);
FILE* GetChosenLogOutput();
