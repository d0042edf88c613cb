#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

// The error dialog of the player's start-up. Failures collect their explanations as details; a fatal error then
// shows the message with the details and ends the process with exit code 1. The message and the details are
// also printed to standard error and logged, which is all that happens with dialogs off.

// Formats one entry (at most 2047 characters), prints it to the log and appends it to the details, entries
// separated by CR LF. Never fails.
void AddErrorDetails(const char* format, ...) __attribute__((format(printf, 1, 2)));
EngineString GetErrorDetails();
void ClearErrorDetails();

// "silent-crashes" and "no-dialogs" switch error and crash dialogs off; the exit stays.
void SetDialogsOff(bool off);
bool AreDialogsOff();

// Shows the message: in the error-details dialog when details were collected, else in a message box captioned
// "Fatal error"; nothing is shown with dialogs off.
void ShowFatalErrorDialog(const char* message);
// ShowFatalErrorDialog, then exit(1): exit handlers run, nothing else is cleaned up.
[[noreturn]] void ExitWithFatalError(const char* message);
