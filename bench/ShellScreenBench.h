#pragma once
// What the benchmarks of the shell's screen share: the OpenGL core device made directly on this thread (SDL's
// offscreen driver unless SDL_VIDEODRIVER says otherwise) on a window over one scripted monitor, and its end.
#include "Platform/Registry/Registry.h"
#include "Platform/Win32/Display.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/Program/EngineGlue.h"
#include "Runtime/Player/ScreenManager.h"

#include <cstdio>
#include <cstdlib>

// The program's command line: the core device, made directly, so that the yardsticks reach its context here.
inline void SetUpShellScreenProgram(const char* name)
{
    RecordMainThread();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static const char* options[] = {nullptr, "-force-glcore", "-force-gfx-direct"};
    options[0] = name;
    SetupCommandLine(3, options);
}

// The shell's device on a window of the size, the monitor showing `current` of its modes. False with the reason
// printed.
inline bool StartShellScreen(const char16_t* windowClass, int width, int height, const ScriptedDisplayMode* modes,
                             int modeCount, const ScriptedDisplayMode& current)
{
    ScriptedDisplay display;
    display.current = current;
    display.modes = modes;
    display.modeCount = modeCount;
    SetScriptedDisplays(&display, 1);
    UseMemoryRegistry();
    if (!RegisterWindowClass(windowClass, &DefWindowProcW, 0)) {
        std::fprintf(stderr, "the window class was not registered\n");
        return false;
    }
    WindowHandle window = CreateWindowExW(0, windowClass, u"", 0, 0, 0, width, height, nullptr, nullptr);
    InstallPlayerEngineServices();
    SetScreenManagerWindow(window);
    if (!GetPlayerGraphicsDevice()->Create(false)) {
        std::fprintf(stderr, "no OpenGL core device\n");
        return false;
    }
    return true;
}

inline void StopShellScreen()
{
    if (PlayerGraphicsDevice* shell = GetPlayerGraphicsDevice())
        shell->Destroy();
    SetScreenManagerWindow(nullptr);
    DestroyScreenManager();
}
