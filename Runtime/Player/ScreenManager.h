#pragma once

// The size of the screen: the client area of the window handed to SetScreenManagerWindow, in pixels; 0 x 0
// without a window (batch mode).
namespace ScreenManager {
int GetWidth();
int GetHeight();
} // namespace ScreenManager
