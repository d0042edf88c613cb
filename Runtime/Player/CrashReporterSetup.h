#pragma once

// The player's crash reporter: created before the managed runtime loads, so that the runtime chains native faults
// to it, and removed at the end of the run.

// Creates and installs the crash handler (application "Orbel Player", the engine version, the executable's
// folder; silent when dialogs are off), attaches the log file when there is one and puts the platform's
// unhandled-exception filter over it.
void SetupCrashReporter(const char* logPath);
// Puts the previous filter back and deletes the handler.
void RemoveCrashReporter();
// The crash callback: logs "**** Crash! ****" and copies the log in use into the crash folder.
void OnPlayerCrash(const char* folderPath);
