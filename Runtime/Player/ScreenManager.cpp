#include "Runtime/Player/ScreenManager.h"

#include "Platform/Win32/Window.h"
#include "Runtime/Player/MessageLoop.h"

#include <algorithm>

namespace {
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
} // namespace ScreenManager
