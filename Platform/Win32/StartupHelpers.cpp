#include "Platform/Win32/StartupHelpers.h"

#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Utilities/DebuggerAttached.h"

#include <csignal>

void EnableDPIAwareness()
{
}

void BreakIntoDebuggerIfRequested()
{
    if (HasCommandLineArgument("dbgbreak") && IsDebuggerAttached())
        std::raise(SIGTRAP);
}
