#include "Runtime/Player/ScreenManager.h"

#include "Platform/Win32/Window.h"
#include "Runtime/Player/MessageLoop.h"

#include <algorithm>

namespace {
int g_CursorLockMode = ScreenManager::kCursorLockNone;

ClientRect ScreenClientRect()
{
    ClientRect rect;
    const WindowHandle window = GetScreenManagerWindow();
    if (!window || !GetClientRect(window, rect))
        return ClientRect();
    return rect;
}
} // namespace

namespace ScreenManager {
int GetWidth()
{
    const ClientRect rect = ScreenClientRect();
    return std::max(rect.right - rect.left, 0);
}

int GetHeight()
{
    const ClientRect rect = ScreenClientRect();
    return std::max(rect.bottom - rect.top, 0);
}

int GetCursorLockMode()
{
    return g_CursorLockMode;
}

void SetCursorLockMode(int mode)
{
    if (mode >= kCursorLockNone && mode <= kCursorConfined)
        g_CursorLockMode = mode;
}
} // namespace ScreenManager
