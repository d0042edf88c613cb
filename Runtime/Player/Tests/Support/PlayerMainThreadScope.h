#pragma once

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerMain.h"

// The player's main thread as one test needs it. PlayerInitMainThread runs once per process, while other tests
// of a program make and drop the start-up table's objects and the file system themselves: the table runs afresh
// and a missing file system is made. The end drops both again and puts the shell's, the loop's and the screen's
// state back; the memory system, which the main thread's own clean-up would end, stays for the test framework.
inline void SetUpPlayerMainThread()
{
    PlayerInitMainThread();
    RunStartupDestroyCallbacks();
    RunStartupCreateCallbacks();
    if (!FileSystemExists())
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
}

inline void TearDownPlayerMainThread()
{
    ManagerContext::Get().ClearAtStart();
    RunStartupDestroyCallbacks();
    DestroyFileSystem();
    GetPlayerShellState() = PlayerShellState();
    ResetPlayerLoopState();
    // The screen's window went with the test.
    SetScreenManagerWindow(nullptr);
}
