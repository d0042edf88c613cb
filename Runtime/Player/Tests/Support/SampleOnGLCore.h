#pragma once

// The engine on a game's data folder with the OpenGL core device and a hidden main window, the way the program
// starts it outside batch mode, up to the first scene; the frame goes to the device's context on the main window.
#include "Platform/Win32/WindowClass.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Program/EngineGlue.h"
#include "Runtime/Player/Tests/Support/PlayerMainThreadScope.h"

class SampleOnGLCore
{
public:
    // False, with the step in failure, when a step fails. Another device may be asked for by its option and kind,
    // and a threading option added.
    bool Start(const char* dataFolder, const char* deviceOption = "-force-glcore",
               int renderer = kGfxRendererOpenGLCore, const char* threadingOption = nullptr)
    {
        if (threadingOption)
            m_CommandLine.Use({deviceOption, threadingOption});
        else
            m_CommandLine.Use({deviceOption});
        SetUpPlayerMainThread();
        InstallPlayerEngineServices();
        GetPlayerShellState() = PlayerShellState();
        ResetPlayerLoopState();
        const EngineString data(dataFolder);
        if (LoadManagedRuntime(data, EngineString()) != ManagedRuntimeLoad::kLoaded)
            return Fail("managed runtime");
        if (!PlayerInitEngineNoGraphics(data, data))
            return Fail("engine");
        if (RegisterWindowClass(kPlayerWindowClass, &PlayerWindowProc, 0x2B) == 0)
            return Fail("window class");
        CreateMainWindow();
        if (!PlayerInitEngineGraphics() || GetGfxDevice()->GetRenderer() != renderer)
            return Fail("graphics device");
        PlayerLoadFirstScene();
        return true;
    }

    void Stop()
    {
        PlayerRequestQuit(false);
        DestroyMainWindow();
        PlayerShutdown();
        UnloadManagedRuntime();
        UnregisterWindowClass(kPlayerWindowClass);
        TearDownPlayerMainThread();
    }

    const char* failure = "";

private:
    bool Fail(const char* step)
    {
        failure = step;
        return false;
    }

    TestCommandLine m_CommandLine;
};
