#pragma once

// The size of the screen: the client area of the window handed to SetScreenManagerWindow, in pixels; 0 x 0
// without a window (batch mode).
namespace ScreenManager {
int GetWidth();
int GetHeight();

// The cursor lock: 0 none, 1 locked, 2 confined. The GUI moves the mouse of its events out of reach while locked.
enum CursorLockMode
{
    kCursorLockNone = 0,
    kCursorLocked = 1,
    kCursorConfined = 2,
};
int GetCursorLockMode();
// Values other than the three modes are ignored.
void SetCursorLockMode(int mode);
} // namespace ScreenManager
