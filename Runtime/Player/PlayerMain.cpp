#include "Runtime/Player/PlayerMain.h"

#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Win32/BatchModeWindow.h"
#include "Platform/Win32/FatalError.h"
#include "Platform/Win32/SingleInstance.h"
#include "Platform/Win32/StartupHelpers.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/LogFile.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/RegularFile.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Player/CloseSignals.h"
#include "Runtime/Player/CrashReporterSetup.h"
#include "Runtime/Player/DisplayManager.h"
#include "Runtime/Player/EngineCleanup.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerOptions.h"
#include "Runtime/Player/PlayerSetup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ScreenSelector.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/SplashScreen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
PlayerShellState g_ShellState;
ManagedRuntimeLoader g_RuntimeLoader;
bool g_MainThreadInitialized = false;
FILE* g_CleanedLogFile = nullptr;

// The data-folder cache lives from its first use until the start-up table's destroy run.
EngineString* g_DataFolder = nullptr;

void ReleaseDataFolderCache(void*)
{
    DeleteWithLabel(g_DataFolder, kMemUtility);
    g_DataFolder = nullptr;
}
StartupRegistrar g_DataFolderCacheRegistrar(nullptr, &ReleaseDataFolderCache);

EngineString ExecutablePathWithoutExtension()
{
    return StripPathNameExtension(ReadExecutablePath());
}

int IntegerOption(const char* name)
{
    return StringToInt(GetCommandLineArgumentValue(name).c_str());
}

// The cleaned log accepts a regular file or a new one: never a link, a device or a pipe that the path may name.
FILE* OpenCleanedLogFile(const EngineString& path)
{
    if (path.empty())
        return nullptr;
    const int descriptor = OpenRegularFile(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW, 0644);
    if (descriptor < 0)
        return nullptr;
    if (ftruncate(descriptor, 0) != 0) {
        close(descriptor);
        return nullptr;
    }
    FILE* file = fdopen(descriptor, "w");
    if (!file)
        close(descriptor);
    return file;
}

void SetupCleanedLogFile()
{
    if (!HasCommandLineArgument("cleanedLogFile"))
        return;
    const EngineString path = GetCommandLineArgumentValue("cleanedLogFile");
    FILE* file = OpenCleanedLogFile(path);
    if (!file) {
        EngineString message = "The cleaned log file '" + path + "' is not a regular file that can be written; ";
        message += "the cleaned log is off.";
        ORBEL_WARNING(message.c_str());
        return;
    }
    if (g_CleanedLogFile) {
        SetCleanedLogFile(nullptr);
        std::fclose(g_CleanedLogFile);
    }
    g_CleanedLogFile = file;
    SetCleanedLogFile(file);
}

void ReleaseSingleInstance()
{
    DeleteWithLabel(g_ShellState.singleInstance, kMemUtility);
    g_ShellState.singleInstance = nullptr;
}

void CloseLogFiles()
{
    CloseLogFile();
    if (g_CleanedLogFile) {
        SetCleanedLogFile(nullptr);
        std::fclose(g_CleanedLogFile);
        g_CleanedLogFile = nullptr;
    }
}

// The end of every run that returns: logs closed, the instance guard released, the main thread cleaned up.
void FinishRun()
{
    CloseLogFiles();
    RemoveCrashReporter();
    ReleaseSingleInstance();
    SetDataFolderPathQuery(nullptr);
    PlayerCleanupMainThread();
    RemoveCloseSignalHandlers();
}

bool HasSSE2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2");
#else
    return true;
#endif
}

} // namespace

// Step 11: the managed runtime from the data folder.
ManagedRuntimeLoad LoadManagedRuntime(const EngineString& dataFolder, const EngineString& logPath)
{
    if (!g_RuntimeLoader.load)
        return ManagedRuntimeLoad::kNoRuntime;
    const EngineString monoFolder = AppendPathName(dataFolder, "Mono");
    const EngineString assemblyFolders[] = {AppendPathName(dataFolder, "Managed"), monoFolder};
    const bool loaded = g_RuntimeLoader.load(assemblyFolders, 2, monoFolder + "/etc", monoFolder + "/mono.dll",
                                             logPath.empty() ? nullptr : logPath.c_str());
    return loaded ? ManagedRuntimeLoad::kLoaded : ManagedRuntimeLoad::kFailed;
}

void UnloadManagedRuntime()
{
    if (g_RuntimeLoader.unload)
        g_RuntimeLoader.unload();
}

namespace {
// Horizontal and vertical redraw, double clicks, own device context.
constexpr uint32_t kPlayerWindowClassStyle = 0x2B;
constexpr uint32_t kCaptionSystemMenuMinimize = 0x00C00000 | 0x00080000 | 0x00020000;
constexpr uint32_t kOverlappedWindowStyle = 0x00CF0000;
constexpr uint32_t kNoActivateExtendedStyle = 0x08000000;

WideString ProductNameUtf16()
{
    const PlayerSettings* settings = GetPlayerSettings();
    WideString title;
    if (settings)
        ConvertUTF8ToWide(settings->productName, title);
    return title;
}

bool IsWindowHidden()
{
    return HasCommandLineArgument("nscreenid") || HasCommandLineArgument("hideWindow");
}

// The renderer kind of the null device.
constexpr int kNullRendererKind = 4;

// The player setting asks for it and a real device can draw it (no splash on the null device).
bool ShouldShowSplash()
{
    const PlayerSettings* settings = GetPlayerSettings();
    const PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    return settings && settings->m_ShowOrbelSplashScreen && GetPlayerEngineHooks().drawSplashScreen && device &&
           device->GetRendererKind() != kNullRendererKind;
}

// Steps 17 and 18: the engine's graphics half, then the first scene.
void StartGraphicsAndFirstScene()
{
    if (!PlayerInitEngineGraphics(false))
        ExitWithFatalError("Failed to initialize player");
    g_ShellState.showingSplash = false;
    PlayerLoadFirstScene();
    SendInitialPauseAndFocus();
}

// Step 20's loop, which SIGINT and SIGTERM end by closing the window.
void RunMessageLoopUntilClosed(WindowHandle window)
{
    SetCloseSignalWindow(window);
    RunMessageLoop();
    SetCloseSignalWindow(nullptr);
    SetScreenManagerWindow(nullptr);
}

// Steps 16 to 20 for a batch run: the hidden window, the engine's graphics half, the first scene, the loop.
void RunBatchMode()
{
    SetBatchModeQuitHandler(&QuitFromBatchModeWindow);
    BatchModeWindow* window = CreateBatchModeWindow(ProductNameUtf16().c_str());
    if (!window)
        ExitWithFatalError("Failed to create batch mode window.");
    if (!SetScreenManagerWindow(window->window))
        ExitWithFatalError("Failed to set screen manager window.");
    StartGraphicsAndFirstScene();
    g_ShellState.isRunning = true;
    RunMessageLoopUntilClosed(window->window);
    DestroyBatchModeWindow(window);
    SetBatchModeQuitHandler(nullptr);
}

// Steps 16 to 20 with the main window; the first scene loads at once or after the splash.
// Screen options given on the command line become the player's preferences, which the screen set-up reads.
void StoreScreenOptionPreferences(const ScreenOptions& options)
{
    if (options.width > 0)
        PlayerPrefs::SetInt(kScreenWidthPreference, options.width);
    if (options.height > 0)
        PlayerPrefs::SetInt(kScreenHeightPreference, options.height);
    if (options.quality >= 0)
        PlayerPrefs::SetInt(kGraphicsQualityPreference, options.quality);
    if (options.fullscreen >= 0)
        PlayerPrefs::SetInt(kFullscreenPreference, options.fullscreen);
}

void RunWithMainWindow(int showCommand)
{
    PlayerShellState& state = g_ShellState;
    StoreScreenOptionPreferences(state.screenOptions);
    CreateMainWindow();
    // From now on a second copy of a single-instance game finds this one.
    if (state.singleInstance && state.mainWindow)
        state.singleInstance->StartListening();
    StartMainWindowInput(state.mainWindow);
    if (!PlayerInitEngineGraphics(false))
        ExitWithFatalError("Failed to initialize player");
    // Quit in the configuration dialog ends the run before the first scene, as a normal end.
    if (!ShowScreenSelector()) {
        DestroyMainWindow();
        return;
    }
    // Scripts see every monitor from their first frame: the resolution switch would enumerate them only after.
    EnumerateMonitors();
    RecreateDisplayList();
    if (!SwitchToStartResolution())
        ExitWithFatalError("Failed to switch resolution");
    RegisterMainWindowInput(state.mainWindow);
    // With the splash the message loop loads the first scene once it is over.
    state.showingSplash = ShouldShowSplash();
    if (state.showingSplash) {
        StartSplashTimer();
    } else {
        PlayerLoadFirstScene();
        SendInitialPauseAndFocus();
    }
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetAllowCursorLock(true);
    state.isRunning = true;
    if (state.mainWindow)
        ShowWindow(state.mainWindow, IsWindowHidden() ? SW_HIDE : showCommand);
    RunMessageLoopUntilClosed(state.mainWindow);
    // A script's quit ends the loop with the window still open; it must go before the engine's memory does.
    DestroyMainWindow();
}

// Number formatting follows the "C" locale whatever the user's is; the previous one comes back at the end.
class NumericLocaleScope
{
public:
    NumericLocaleScope() : m_Previous(std::locale::global(std::locale(std::locale(), "C", std::locale::numeric))) {}
    ~NumericLocaleScope() { std::locale::global(m_Previous); }

private:
    std::locale m_Previous;
};
} // namespace

void StartMainWindowInput(WindowHandle window)
{
    if (IsInputInitialized())
        SetInputWindow(window);
    else
        InitializeInput(window);
}

void RegisterMainWindowInput(WindowHandle window)
{
    if (const ScreenManagerWin* screen = GetScreenManager())
        SetInputWindowActive(window, screen->IsFullscreen());
    InitializeTouch(window);
}

bool SwitchToStartResolution()
{
    ScreenManagerWin* screen = GetScreenManager();
    if (!screen)
        return false;
    // The level may have been chosen on the command line or in the screen selector since the managers loaded.
    if (QualitySettings* quality = GetQualitySettings())
        quality->AwakeAfterLoad(0);
    const PlayerSettings* settings = GetPlayerSettings();
    int width = PlayerPrefs::GetInt(kScreenWidthPreference, settings ? settings->defaultScreenWidth : 1024);
    int height = PlayerPrefs::GetInt(kScreenHeightPreference, settings ? settings->defaultScreenHeight : 768);
    const bool fullscreen =
        PlayerPrefs::GetInt(kFullscreenPreference, settings ? settings->defaultIsFullScreen : 1) != 0;
    const bool unset = !PlayerPrefs::HasKey(kScreenWidthPreference) || !PlayerPrefs::HasKey(kScreenHeightPreference);
    if (fullscreen && unset && settings && settings->defaultIsNativeResolution) {
        const Resolution native = screen->GetCurrentResolution();
        width = native.width;
        height = native.height;
    }
    const bool switched = screen->SetResolutionImmediate(width, height, fullscreen, 0);
    screen->SetShowCursor(true);
    return switched;
}

PlayerShellState& GetPlayerShellState()
{
    return g_ShellState;
}

void SetManagedRuntimeLoader(const ManagedRuntimeLoader& loader)
{
    g_RuntimeLoader = loader;
}

bool ParseScreenCommandLine()
{
    BreakIntoDebuggerIfRequested();
    PlayerShellState& state = g_ShellState;
    state.batchMode = IsBatchMode();

    ScreenOptions& options = state.screenOptions;
    if (HasCommandLineArgument("screen-fullscreen"))
        options.fullscreen = IntegerOption("screen-fullscreen");
    if (HasCommandLineArgument("screen-width") && IntegerOption("screen-width") >= 300)
        options.width = IntegerOption("screen-width");
    if (HasCommandLineArgument("screen-height") && IntegerOption("screen-height") >= 200)
        options.height = IntegerOption("screen-height");
    if (HasCommandLineArgument("screen-quality") && IntegerOption("screen-quality") > 0)
        options.quality = IntegerOption("screen-quality");
    if (HasCommandLineArgument("adapter"))
        options.adapterIndex = IntegerOption("adapter");
    if (HasCommandLineArgument("gpu"))
        options.gpuIndex = IntegerOption("gpu");
    if (HasCommandLineArgument("monitor"))
        options.monitorIndex = IntegerOption("monitor") - 1;

    if (HasCommandLineArgument("silent-crashes") || HasCommandLineArgument("no-dialogs"))
        SetDialogsOff(true);
    bool proceed = true;
    // The option stops a second copy as the setting does, raising the running copy's window.
    if (HasCommandLineArgument("single-instance") && GetSingleInstance().IsAnotherInstanceRunning()) {
        GetSingleInstance().ActivateOtherInstance();
        proceed = false;
    }
    SetupCleanedLogFile();
    state.popupWindow = HasCommandLineArgument("popupwindow");
    return proceed;
}

SingleInstance& GetSingleInstance()
{
    if (!g_ShellState.singleInstance)
        g_ShellState.singleInstance =
            NewWithLabel<SingleInstance>(kMemUtility, MakeSingleInstanceName(ReadExecutablePath()).c_str());
    return *g_ShellState.singleInstance;
}

void ApplyWindowModeOption()
{
    PlayerSettings* settings = GetPlayerSettings();
    if (!settings || !HasCommandLineArgument("window-mode"))
        return;
    const EngineString mode = GetCommandLineArgumentValue("window-mode");
    int fullscreenMode = -1;
    if (mode == "exclusive")
        fullscreenMode = 0;
    else if (mode == "borderless")
        fullscreenMode = 1;
    if (fullscreenMode < 0)
        return;
    settings->d3d9FullscreenMode = fullscreenMode;
    settings->d3d11FullscreenMode = fullscreenMode;
}

bool IsDataFolder(const EngineString& folder)
{
    return IsFileCreated(AppendPathName(folder, "globalgamemanagers")) ||
           IsFileCreated(AppendPathName(folder, "data.orbel3d"));
}

EngineString FindDataFolder()
{
    const EngineString executable = ReadExecutablePath();
    if (executable.empty())
        return EngineString();
    const EngineString applicationFolder = GetParentPathName(executable);
    const EngineString candidates[] = {
        StripPathNameExtension(executable) + "_Data",
        AppendPathName(applicationFolder, "DataSource"),
        AppendPathName(applicationFolder, "Data"),
    };
    for (const EngineString& candidate : candidates)
        if (IsDataFolder(candidate))
            return candidate;
    return EngineString();
}

EngineString GetDataFolder()
{
    if (!g_DataFolder)
        g_DataFolder = NewWithLabel<EngineString>(kMemUtility, FindDataFolder());
    return *g_DataFolder;
}

EngineString GetMonoRuntimeFolder()
{
    const EngineString mono = AppendPathName(GetDataFolder(), "Mono");
    for (const char* architecture : {"x86_64", "x86"}) {
        EngineString folder = AppendPathName(mono, architecture);
        if (IsDirectoryCreated(folder))
            return folder;
    }
    return mono;
}

void CreateMainWindow()
{
    PlayerShellState& state = g_ShellState;
    const PlayerSettings* settings = GetPlayerSettings();
    uint32_t style = settings && settings->resizableWindow ? kOverlappedWindowStyle : kCaptionSystemMenuMinimize;
    uint32_t extendedStyle = 0;
    if (IsWindowHidden()) {
        style &= ~WS_VISIBLE;
        extendedStyle = kNoActivateExtendedStyle;
    }
    // Handles of other programs' windows cannot be reached from here; a parent given by number is refused.
    if (HasCommandLineArgument("parentHWND"))
        ORBEL_ERROR("A valid value has to be passed to -parentHWND");
    // Without a display the window would run unseen: the player says so and ends instead.
    std::string noDisplay;
    if (!IsWindowHidden() && !OpenWindowDisplay(noDisplay)) {
        AddErrorDetails("No display to show the game window on (%s): the player ends with exit code 1. Run it with "
                        "-batchmode to play without a window.",
                        noDisplay.c_str());
        ExitWithFatalError("Failed to create window");
    }
    // Until a screen manager picks the resolution, the window takes the size the command line asked for.
    const int width = state.screenOptions.width > 0 ? state.screenOptions.width : kDefaultMainWindowWidth;
    const int height = state.screenOptions.height > 0 ? state.screenOptions.height : kDefaultMainWindowHeight;
    WindowHandle window = CreateWindowExW(extendedStyle, kPlayerWindowClass, u"", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                          width, height, nullptr, nullptr);
    if (!window)
        ExitWithFatalError("Failed to create window");
    state.mainWindow = window;
    if (!SetScreenManagerWindow(window))
        ExitWithFatalError("Failed to initialize OpenGL");
    SetWindowTextW(window, ProductNameUtf16().c_str());
}

void DestroyMainWindow()
{
    PlayerShellState& state = g_ShellState;
    if (state.mainWindow && IsWindow(state.mainWindow))
        DestroyWindow(state.mainWindow);
    state.mainWindow = nullptr;
}

void PlayerInitMainThread()
{
    if (g_MainThreadInitialized)
        return;
    g_MainThreadInitialized = true;
    PlayerFirstSetup();
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile),
                     NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/"));
}

void PlayerCleanupMainThread()
{
    if (!g_MainThreadInitialized)
        return;
    g_MainThreadInitialized = false;
    DestroyFileSystem();
    // The rest of the main thread's tear-down: start-up table, log outputs, final memory maintenance.
    EngineFinalCleanup();
}

int PlayerMain(int argumentCount, char** arguments)
{
    SetupCommandLine(argumentCount, arguments);
    // "--help" and "--version" answer before anything of the engine starts: no window, no log file.
    const EngineString program = argumentCount > 0 && arguments ? GetLastPathNameComponent(arguments[0]) : "";
    if (const int answered = AnswerInformationOptions(program.c_str()); answered >= 0)
        return answered;
    // First of all: a signal during start-up waits for the loop and then quits the normal way.
    InstallCloseSignalHandlers();
    NumericLocaleScope numericLocale;
    EnableDPIAwareness();
    PlayerInitMainThread();
    SetDataFolderPathQuery(&GetDataFolder);

    if (!HasSSE2()) {
        AddErrorDetails("This product requires a SSE2 capable CPU to run.");
        ExitWithFatalError("SSE2 required");
    }
    if (!ParseScreenCommandLine()) {
        // Another instance runs: end quietly.
        FinishRun();
        return 0;
    }

    const EngineString dataFolder = GetDataFolder();
    if (dataFolder.empty()) {
        const EngineString name = GetLastPathNameComponent(ExecutablePathWithoutExtension());
        AddErrorDetails("There should be '%s_Data'\r\nfolder next to the executable", name.c_str());
        ExitWithFatalError("Data folder not found");
    }

    const EngineString logPath = SetupLogFilePath(dataFolder.c_str());
    // Before the managed runtime: it chains the native faults it does not handle to the filter it finds.
    SetupCrashReporter(logPath.c_str());
    if (LoadManagedRuntime(dataFolder, logPath) == ManagedRuntimeLoad::kFailed)
        ExitWithFatalError("Failed to load mono");

    if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder))
        ExitWithFatalError("Failed to initialize player");
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings && settings->forceSingleInstance && GetSingleInstance().IsAnotherInstanceRunning()) {
        ShowFatalErrorDialog("Player is already running");
        GetSingleInstance().ActivateOtherInstance();
        PlayerShutdown();
        UnloadManagedRuntime();
        FinishRun();
        return 1;
    }
    RegisterWindowClass(kPlayerWindowClass, &PlayerWindowProc, kPlayerWindowClassStyle);
    ApplyWindowModeOption();
    if (g_ShellState.batchMode)
        RunBatchMode();
    else
        RunWithMainWindow(SW_SHOWNORMAL);

    ClipCursor(nullptr);
    ShowCursor(true);
    PlayerShutdown();
    UnregisterWindowClass(kPlayerWindowClass);
    UnloadManagedRuntime();
    FinishRun();
    return 0;
}
