#pragma once

#include "Platform/Win32/WindowMessage.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

class SingleInstance;

// Screen values from the command line; -1 where not given.
struct ScreenOptions
{
    int32_t width = -1;
    int32_t height = -1;
    int32_t quality = -1;
    int32_t fullscreen = -1;
    // The option value minus 1.
    int32_t monitorIndex = -1;
    // Handed to device creation and used as the default monitor; 0 when not given.
    int32_t adapterIndex = 0;
    int32_t gpuIndex = 0;
};

// The shell's process-wide flags, main thread only.
struct PlayerShellState
{
    bool isRunning = false;
    bool quitRequested = false;
    bool isShutDown = false;
    bool showingSplash = false;
    bool batchMode = false;
    bool windowActive = true;
    bool popupWindow = false;
    // The main window shows a dialog before the first frame: its size is the dialog's, not the screen's.
    bool showingDialog = false;
    // The main window; none in batch mode and once the window is destroyed.
    WindowHandle mainWindow = nullptr;
    ScreenOptions screenOptions;
    // Made on first use by GetSingleInstance, released at the end of PlayerMain.
    SingleInstance* singleInstance = nullptr;
};

PlayerShellState& GetPlayerShellState();
// The size and mode of the last run (the preferences), else the settings' defaults; native fullscreen takes the
// desktop's size the first time. False when the screen manager is missing.
bool SwitchToStartResolution();
// The main window's input at start-up: the input layer bound to the window (made when there is none) before the
// graphics start; once the start resolution is set, told whether the screen is fullscreen, and the window
// registered for touch.
void StartMainWindowInput(WindowHandle window);
void RegisterMainWindowInput(WindowHandle window);

// The whole life of the player: start-up, the run and the shutdown. 0 after a normal run or a quiet
// single-instance exit; fatal errors end the process with 1 from inside.
int PlayerMain(int argumentCount, char** arguments);

// Reads the screen, device, dialog and log options into the shell state (the command line must be set up).
// False only when "single-instance" was given and another instance runs.
bool ParseScreenCommandLine();
// "window-mode" "exclusive" or "borderless" (exact case) sets both fullscreen modes of the player settings.
void ApplyWindowModeOption();

// The main window's class; the window procedure unregisters it when the window closes.
inline constexpr char16_t kPlayerWindowClass[] = u"OrbelWndClass";

// The main window of class "OrbelWndClass", handed to the screen manager; a failure is fatal.
// The main window: "-screen-width" by "-screen-height" when given (at least 300 by 200), else 320 by 240.
constexpr int kDefaultMainWindowWidth = 320;
constexpr int kDefaultMainWindowHeight = 240;
void CreateMainWindow();
// Destroys the main window while the engine still runs (its messages reach the engine); none is then left.
void DestroyMainWindow();

// The game's data folder: the executable's path without extension + "_Data", else "DataSource", else "Data"
// beside the executable; the first that holds "globalgamemanagers" or "data.orbel3d". Found once and cached;
// empty when none qualifies.
EngineString GetDataFolder();
EngineString FindDataFolder();
bool IsDataFolder(const EngineString& folder);
// The data folder's "Mono" with "x86_64" or "x86" when that folder exists.
EngineString GetMonoRuntimeFolder();

// The guard named after the executable's path.
SingleInstance& GetSingleInstance();

// Records the main thread, runs the start-up table and creates the file system; once.
void PlayerInitMainThread();
// Undoes PlayerInitMainThread and ends the main thread's memory set-up; once, and only after it.
void PlayerCleanupMainThread();

// What the shell needs from the managed runtime's loader, installed by the scripting layer. Without one the
// player runs without scripts.
enum class ManagedRuntimeLoad
{
    kLoaded,
    kFailed,
    kNoRuntime,
};
struct ManagedRuntimeLoader
{
    // (assembly folders, count, configuration folder, library path, log path or null)
    bool (*load)(const EngineString* assemblyFolders, int folderCount, const EngineString& configFolder,
                 const EngineString& libraryPath, const char* logPath) = nullptr;
    void (*unload)() = nullptr;
};
void SetManagedRuntimeLoader(const ManagedRuntimeLoader& loader);
// The installed loader on the data folder's "Managed" and "Mono" folders (log path may be empty).
ManagedRuntimeLoad LoadManagedRuntime(const EngineString& dataFolder, const EngineString& logPath);
void UnloadManagedRuntime();
