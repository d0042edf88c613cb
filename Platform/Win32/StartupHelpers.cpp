#include "Platform/Win32/StartupHelpers.h"

#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Utilities/DebuggerAttached.h"

#include <SDL.h>
#include <csignal>

void EnableDPIAwareness()
{
}

void BreakIntoDebuggerIfRequested()
{
    if (HasCommandLineArgument("dbgbreak") && IsDebuggerAttached())
        std::raise(SIGTRAP);
}

bool AreModifierKeysHeld()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_PumpEvents();
    return (SDL_GetModState() & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) != 0;
}
