#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <vector>

// The program's arguments, kept in one place so that every subsystem can ask for an option by name. An option
// is an argument equal to "-" + name, ignoring ASCII case; its values are the arguments that follow it up to
// the next one that begins with '-'.

using CommandLineValues = std::vector<EngineString>;

// Stores the arguments (not copied: they must live as long as the process), sets the batch-mode, automated and
// native-test flags and applies "stackTraceLogType" ("None", "ScriptOnly" or "Full", case-sensitive).
void SetupCommandLine(int argumentCount, const char* const* arguments);

bool HasCommandLineArgument(const char* name);
// Values of the first occurrence of the option; empty when it is absent or has none.
CommandLineValues GetCommandLineArgumentValues(const char* name);
// The first value, or empty.
EngineString GetCommandLineArgumentValue(const char* name);

bool IsBatchMode();
bool IsRunningNativeTests();
// Neither "batchmode" nor "automated" given.
bool IsInteractiveSession();
