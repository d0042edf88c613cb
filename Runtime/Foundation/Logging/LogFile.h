#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

// The log file: its path (with the "ORBEL_LOG_FILE" override), the redirection of the process's standard output
// and standard error into it, and its closing at shutdown.

// Stores the path; a non-empty path is replaced by a non-empty "ORBEL_LOG_FILE". Returns the path in effect.
EngineString SetLogFilePath(const char* path);
EngineString GetLogFilePath();

// Start-up decision: nothing with "nolog", else the value of "logfile", else the data folder's
// "output_log.txt"; the path in effect goes through SetLogFilePath and an old regular file at it is deleted
// (anything else there is reported and left alone). Returns the path in effect.
EngineString SetupLogFilePath(const char* dataFolder);

// Sends standard output and standard error into the log file (append mode, unbuffered) and makes standard
// output the log output. Only a new or regular file is opened, never through a link and without waiting on a
// pipe. Without a path, or when the file cannot be opened, the streams stay as they were and the log goes to
// standard output; returns whether the file receives the log.
bool OpenLogFile();

// Undoes the redirection, forgets the path and the output choice (the next print chooses again).
void CloseLogFile();

// Writes the text to the standard error the process started with: the terminal's, even while the log file
// receives standard error. Never fails.
void WriteToStartingStandardError(const char* text);

// Asks the desktop to open the log file in the user's viewer; false when there is no log file or the viewer
// could not be started. Nothing is reported.
bool OpenConsoleFile();
// Starts the desktop's opener ("xdg-open", found through PATH) with the one argument, never through a shell, and
// reaps it in the background. 0 when it started, else the errno of the failed start.
int SpawnDesktopOpener(const char* argument);
