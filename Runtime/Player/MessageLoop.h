#pragma once

#include "Platform/Win32/Window.h"

struct PlayerShellState;

// The player's message loop and window procedure, and the two guards that make the quit sequence and the
// device's destruction happen at most once. Main thread only.

// Runs until WM_QUIT; returns its wParam.
uintptr_t RunMessageLoop();
// One turn of that loop: the pending close request and SDL2's input posted, then one message taken and dispatched
// or, with none pending, one idle pass (input, the player loop, the touches' advance). True when the idle pass ran.
// While the player neither polls nor runs in the background it waits for a message instead.
bool RunMessageLoopTurn(WindowMessage& message);
// A turn's answer to other copies of a single-instance game: when one asked for the main window, it is restored
// if minimised and brought to the front.
void AnswerOtherInstances(PlayerShellState& state);
intptr_t PlayerWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// True when the player is quitting (now or already); false when a script cancelled.
bool PlayerRequestQuit(bool postQuitMessage);
// The batch-mode window's close: the guarded quit request (so that shutdown does not run the sequence again);
// forced, the quit sequence itself.
bool QuitFromBatchModeWindow(bool force);
// The quit sequence when it has not run, then the graphics device goes; once.
void PlayerShutdown();
// A size the window now has: the screen manager follows a windowed resize the user made.
void OnClientSizeChanged(WindowHandle window, int width, int height);

// ScreenManagerWin::SetWindow on the screen manager, made first when the shell or a test hands it a window before
// the engine starts; a null window without a screen manager changes nothing. Always succeeds.
bool SetScreenManagerWindow(WindowHandle window);
WindowHandle GetScreenManagerWindow();
