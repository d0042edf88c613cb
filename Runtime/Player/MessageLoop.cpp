#include "Runtime/Player/MessageLoop.h"

#include "Platform/Win32/SingleInstance.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Player/CloseSignals.h"
#include "Runtime/Player/Cursors.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/Input/ImeMessages.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/SplashScreen.h"

#include <chrono>
#include <thread>

namespace {
constexpr int kMinimumTrackingSize = 128;

// Kinds whose context must go before their window: legacy OpenGL, OpenGL ES 2 and 3, OpenGL core.
bool UsesWindowContext(int rendererKind)
{
    return rendererKind == 0 || rendererKind == 8 || rendererKind == 11 || rendererKind == 17;
}

bool IsQuitRequestedByScript()
{
    const InputManager* input = GetInputManager();
    return input && input->GetShouldQuit();
}

// The splash runs on real time: it ends on an idle pass whether or not the window has the focus.
bool ShouldPollWithoutWaiting(const PlayerShellState& state)
{
    return state.showingSplash || state.windowActive || (!state.quitRequested && IsRunInBackground()) ||
           GetPlayerPause() == kPlayerPauseRequested;
}

// Touch-synthesised mouse messages on the player's window come as touches instead.
void DispatchPlayerMessage(const WindowMessage& message)
{
    PlayerWindowState window;
    window.window = GetScreenManagerWindow();
    if (window.window) {
        window.style = GetWindowStyle(window.window);
        GetClientRect(window.window, window.clientRect);
    }
    if (IsPenOrTouchMessageDropped(message, window))
        return;
    TranslateMessage(message);
    DispatchMessageA(message);
}

void DrawSplashFrame()
{
    if (void (*draw)() = GetPlayerEngineHooks().drawSplashScreen)
        draw();
}

// One pass without a pending message.
void RunIdlePass(PlayerShellState& state)
{
    if (state.quitRequested)
        return;
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    if (device && device->GetRendererKind() == 1 && !device->IsValidState())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CheckVRQuitRequest();
    // A script that cancels the quit keeps the player running.
    if (IsQuitRequestedByScript() && PlayerRequestQuit(true))
        return;
    if (state.showingSplash) {
        if (!IsSplashTimeOver()) {
            DrawSplashFrame();
            return;
        }
        state.showingSplash = false;
        PlayerLoadFirstScene();
        SendInitialPauseAndFocus();
        return;
    }
    if (GetPlayerPause() == kPlayerPaused)
        return;
    if (GetPlayerPause() == kPlayerPauseRequested)
        SetPlayerPause(kPlayerPaused, true);
    ProcessInput();
    PlayerLoop(state.batchMode);
    AdvanceTouches();
}

void OnDeactivated(PlayerShellState& state, WindowHandle window)
{
    const PlayerSettings* settings = GetPlayerSettings();
    const bool visibleInBackground = settings && settings->visibleInBackground;
    ScreenManagerWin* screen = GetScreenManager();
    if (state.windowActive && !state.quitRequested) {
        if (screen)
            screen->SetAllowCursorLock(false);
        if (!IsRunInBackground())
            SetPlayerPause(kPlayerPauseRequested, true);
    }
    // A fullscreen window would cover the desktop the user switched to.
    if (screen && screen->IsFullscreen() && !visibleInBackground)
        ShowWindow(window, SW_MINIMIZE);
    SetPlayerFocus(false);
    state.windowActive = false;
}

void OnActivated(PlayerShellState& state, WindowHandle window, uintptr_t wParam)
{
    ScreenManagerWin* screen = GetScreenManager();
    if (!state.windowActive && screen && screen->GetState().GetWindow()) {
        SetPlayerPause(kPlayerRunning, true);
        screen->SetAllowCursorLock(true);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    if (((wParam >> 16) & 0xFFFF) == 0) {
        SetPlayerFocus(true);
        if (screen)
            screen->OnWindowActivated();
    }
    state.windowActive = true;
}

void RepaintPausedFrame(const PlayerShellState& state)
{
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    if (!state.isRunning || GetPlayerPause() != kPlayerPaused || !device)
        return;
    device->BeginFrame();
    DrawSoftwareCursor();
    device->EndFrame();
    device->PresentFrame();
}

intptr_t CloseWindow(PlayerShellState& state, WindowHandle window)
{
    if (!PlayerRequestQuit(false))
        return 0;
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    if (device && UsesWindowContext(device->GetRendererKind()))
        PlayerShutdown();
    DestroyWindow(window);
    UnregisterWindowClass(kPlayerWindowClass);
    if (window == state.mainWindow)
        state.mainWindow = nullptr;
    return 0;
}
} // namespace

bool SetScreenManagerWindow(WindowHandle window)
{
    if (!window && !GetScreenManager())
        return true;
    CreateScreenManager();
    return GetScreenManager()->SetWindow(window);
}

WindowHandle GetScreenManagerWindow()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen ? screen->GetState().GetWindow() : nullptr;
}

// Another copy of a single-instance game asked for this one's window.
void AnswerOtherInstances(PlayerShellState& state)
{
    if (!state.singleInstance || !state.mainWindow || !state.singleInstance->HandleIdentityMessages())
        return;
    if (GetWindowShowState(state.mainWindow) == SW_MINIMIZE)
        ShowWindow(state.mainWindow, SW_SHOWNORMAL);
    SetForegroundWindow(state.mainWindow);
    PrintToLog("Another instance of the game asked for this window: it is brought to the front\n");
}

bool RunMessageLoopTurn(WindowMessage& message)
{
    PlayerShellState& state = GetPlayerShellState();
    PostPendingCloseRequest();
    PumpPlatformInput();
    AnswerOtherInstances(state);
    const bool taken = ShouldPollWithoutWaiting(state) ? PeekMessageA(message, nullptr, 0, 0, PM_REMOVE)
                                                       : (GetMessageA(message, nullptr, 0, 0), true);
    if (taken) {
        DispatchPlayerMessage(message);
        return false;
    }
    RunIdlePass(state);
    return true;
}

uintptr_t RunMessageLoop()
{
    WindowMessage message;
    PeekMessageA(message, nullptr, 0, 0, PM_NOREMOVE);
    message = WindowMessage();
    timeBeginPeriod(1);
    while (message.message != WM_QUIT)
        RunMessageLoopTurn(message);
    timeEndPeriod(1);
    return message.wParam;
}

intptr_t PlayerWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    intptr_t imeResult = 0;
    if (HandleImeMessage(window, message, wParam, lParam, imeResult))
        return imeResult;
    PlayerShellState& state = GetPlayerShellState();
    bool inputHandled = false;
    ProcessInputMessage(window, message, wParam, lParam, inputHandled);
    SendInputEvent(window, message, wParam, lParam);
    if (inputHandled)
        return 0;
    if (OnCursorMessage(message))
        return 1;
    switch (message) {
    case WM_DESTROY:
        state.quitRequested = true;
        state.isRunning = false;
        PostQuitMessage(0);
        break;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            OnClientSizeChanged(window, static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
        break;
    case WM_ACTIVATE:
        if ((wParam & 0xFFFF) == WA_INACTIVE) {
            DeactivateInput();
            OnDeactivated(state, window);
        } else {
            ActivateInput();
            OnActivated(state, window, wParam);
        }
        break;
    case WM_PAINT:
        if (state.showingSplash)
            DrawSplashFrame();
        else
            RepaintPausedFrame(state);
        ValidateRect(window);
        return 0;
    case WM_CLOSE:
        return CloseWindow(state, window);
    case WM_ERASEBKGND:
        return 1;
    case WM_GETMINMAXINFO:
        if (auto* sizes = reinterpret_cast<MinMaxInfo*>(lParam)) {
            sizes->minTrackWidth = kMinimumTrackingSize;
            sizes->minTrackHeight = kMinimumTrackingSize;
        }
        break;
    case WM_WINDOWPOSCHANGING:
        return 0;
    case WM_SYSKEYDOWN: {
        const PlayerSettings* settings = GetPlayerSettings();
        if (wParam == VK_RETURN && (lParam & (1 << 30)) == 0 && settings && settings->allowFullscreenSwitch) {
            if (ScreenManagerWin* screen = GetScreenManager())
                screen->SetIsFullscreen(!screen->IsFullscreen());
            return 0;
        }
        break;
    }
    case WM_SYSCOMMAND: {
        const uintptr_t command = wParam & 0xFFF0;
        if (command == SC_KEYMENU)
            return 0;
        // The screen saver and monitor power-off are refused unless a script let the system decide.
        const ScreenManagerWin* screen = GetScreenManager();
        if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) &&
            !(screen && screen->GetSleepTimeout() != kSleepTimeoutNever))
            return 0;
        break;
    }
    case WM_EXITSIZEMOVE: {
        ClientRect rect;
        if (GetClientRect(window, rect))
            OnClientSizeChanged(window, rect.right - rect.left, rect.bottom - rect.top);
        if (ScreenManagerWin* screen = GetScreenManager())
            screen->SetLockCursor(screen->GetLockCursor());
        break;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool PlayerRequestQuit(bool postQuitMessage)
{
    PlayerShellState& state = GetPlayerShellState();
    if (state.isShutDown || state.quitRequested)
        return true;
    state.isRunning = false;
    if (!PlayerQuit(IsCloseSignalQuitForced())) {
        state.isRunning = true;
        OnCloseRefused();
        return false;
    }
    state.quitRequested = true;
    if (postQuitMessage)
        PostQuitMessage(0);
    return true;
}

bool QuitFromBatchModeWindow(bool force)
{
    return force ? PlayerQuit(true) : PlayerRequestQuit(false);
}

void PlayerShutdown()
{
    PlayerShellState& state = GetPlayerShellState();
    if (state.isShutDown)
        return;
    // A window destroyed from outside leaves the quit sequence unrun; it must run before the device goes.
    if (!HasPlayerQuitRun()) {
        state.isRunning = false;
        PlayerQuit(true);
        state.quitRequested = true;
    }
    if (PlayerGraphicsDevice* device = GetPlayerGraphicsDevice())
        device->Destroy();
    state.isShutDown = true;
    state.isRunning = false;
}

void OnClientSizeChanged(WindowHandle window, int width, int height)
{
    ScreenManagerWin* screen = GetScreenManager();
    if (!screen || window == nullptr || window != screen->GetState().GetWindow() || GetPlayerShellState().showingDialog)
        return;
    if (!screen->IsFullscreen() && screen->GetWidth() == width && screen->GetHeight() == height)
        return;
    const bool previous = SetWindowResizedByUser(true);
    screen->OnWindowResized(width, height);
    SetWindowResizedByUser(previous);
}
