#include "Runtime/Player/DisplayManager.h"

#include "Platform/Win32/Display.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/ScreenManager.h"

#include <algorithm>
#include <cstring>

namespace {
MonitorRecord g_Monitors[kMaxDisplayMonitors];
int g_MonitorCount = 0;

MonitorRecord* FindDisplay(int index)
{
    return index >= 0 && index < g_MonitorCount ? &g_Monitors[index] : nullptr;
}

// The activation of a display found again: its window, rendering size and place stay.
void KeepActivation(MonitorRecord& record, const MonitorRecord* previous, int previousCount)
{
    for (int i = 0; i < previousCount; ++i) {
        const MonitorRecord& old = previous[i];
        if (!old.active || std::strncmp(old.deviceName, record.deviceName, sizeof(record.deviceName)) != 0)
            continue;
        record.active = true;
        record.window = old.window;
        record.currentWidth = std::min(old.currentWidth, record.width);
        record.currentHeight = std::min(old.currentHeight, record.height);
        record.windowX = old.windowX;
        record.windowY = old.windowY;
        record.refreshRate = old.refreshRate;
        return;
    }
}
} // namespace

void EnumerateMonitors()
{
    MonitorRecord previous[kMaxDisplayMonitors];
    std::copy(g_Monitors, g_Monitors + g_MonitorCount, previous);
    const int previousCount = g_MonitorCount;
    DisplayMonitorInfo found[kMaxDisplayMonitors];
    const int count = EnumDisplayMonitors(found, kMaxDisplayMonitors);
    g_MonitorCount = std::clamp(count, 0, kMaxDisplayMonitors);
    for (int i = 0; i < g_MonitorCount; ++i) {
        MonitorRecord& record = g_Monitors[i];
        record = MonitorRecord{};
        record.left = record.windowX = found[i].left;
        record.top = record.windowY = found[i].top;
        record.width = record.currentWidth = found[i].width;
        record.height = record.currentHeight = found[i].height;
        std::memcpy(record.deviceName, found[i].deviceName, sizeof(record.deviceName));
        record.deviceName[sizeof(record.deviceName) - 1] = '\0';
        record.present = true;
        KeepActivation(record, previous, previousCount);
    }
    // Left to right, then top to bottom; the monitor at the desktop's origin is the primary one and becomes
    // display 0, the others keep that order after it.
    const auto byPlace = [](const MonitorRecord& a, const MonitorRecord& b) {
        return a.left != b.left ? a.left < b.left : a.top < b.top;
    };
    std::stable_sort(g_Monitors, g_Monitors + g_MonitorCount, byPlace);
    for (int i = 1; i < g_MonitorCount; ++i)
        if (g_Monitors[i].left == 0 && g_Monitors[i].top == 0) {
            std::swap(g_Monitors[0], g_Monitors[i]);
            std::stable_sort(g_Monitors + 1, g_Monitors + g_MonitorCount, byPlace);
            break;
        }
    for (int i = 0; i < g_MonitorCount; ++i)
        g_Monitors[i].index = i;
}

int GetMonitorCount()
{
    return g_MonitorCount;
}

const MonitorRecord* GetMonitorRecord(int index)
{
    return FindDisplay(index);
}

int GetPrimaryMonitorIndex()
{
    return 0;
}

void ForgetDisplayActivations()
{
    g_MonitorCount = 0;
    EnumerateMonitors();
}

namespace DisplayManager {
int GetDisplayCount()
{
    return std::max(g_MonitorCount, 1);
}

void GetDisplayExtents(int index, int& width, int& height)
{
    if (index < 0 || index >= GetDisplayCount())
        return;
    if (index != 0) {
        GetDisplaySystemSize(index, width, height);
        return;
    }
    width = height = 0;
    const ScreenManagerWin* screen = GetScreenManager();
    if (IsBatchMode() || !screen)
        return;
    ClientRect client{};
    if (WindowHandle window = screen->GetState().GetWindow(); window && GetClientRect(window, client)) {
        width = client.right - client.left;
        height = client.bottom - client.top;
        return;
    }
    width = screen->GetWidth();
    height = screen->GetHeight();
}

bool IsDisplayActive(int index)
{
    if (index == 0)
        return true;
    const MonitorRecord* display = FindDisplay(index);
    return display && display->active;
}

void GetDisplaySystemSize(int index, int& width, int& height)
{
    if (const MonitorRecord* display = FindDisplay(index)) {
        width = display->width;
        height = display->height;
    }
}

bool ActivateDisplay(int index, int width, int height, int refreshRate)
{
    MonitorRecord* display = FindDisplay(index);
    ScreenManagerWin* screen = GetScreenManager();
    if (!display || !display->present || !screen || !screen->EnsureMultiDisplayMode())
        return false;
    if (index == 0) {
        display->window = screen->GetState().GetWindow();
        return true;
    }
    if (width > 0 && height > 0) {
        display->currentWidth = std::min(width, display->width);
        display->currentHeight = std::min(height, display->height);
    }
    display->refreshRate = refreshRate;
    if (PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice()) {
        device->AcquireThreadOwnership();
        display->active = device->ActivateDisplay(index, display->window);
        device->ReleaseThreadOwnership();
    }
    // The main window stays over display 0, which may have moved in the table.
    const MonitorRecord& main = g_Monitors[0];
    if (WindowHandle window = screen->GetState().GetWindow())
        SetWindowPos(window, nullptr, main.left, main.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

bool SetDisplayParams(int index, int width, int height, int x, int y)
{
    MonitorRecord* display = FindDisplay(index);
    if (!display)
        return false;
    const int renderingWidth = width < 1 ? display->currentWidth : std::min(width, display->width);
    const int renderingHeight = height < 1 ? display->currentHeight : std::min(height, display->height);
    const int windowX = display->left + x;
    const int windowY = display->top + y;
    // The window keeps the size it had until the move succeeded.
    if (display->window && SetWindowPos(display->window, nullptr, windowX, windowY, display->currentWidth,
                                        display->currentHeight, SWP_NOZORDER | SWP_SHOWWINDOW)) {
        display->currentWidth = renderingWidth;
        display->currentHeight = renderingHeight;
        display->windowX = windowX;
        display->windowY = windowY;
    }
    return false;
}

int DisplayAtPoint(int x, int y, int& relativeX, int& relativeY)
{
    if (g_MonitorCount == 0)
        return 0;
    const int64_t mainHeight = g_Monitors[0].height;
    for (int i = 0; i < g_MonitorCount; ++i) {
        const MonitorRecord& display = g_Monitors[i];
        if (!IsDisplayActive(i))
            continue;
        const int64_t bottom = mainHeight - display.windowY - display.currentHeight;
        if (display.windowX <= x && x < int64_t(display.windowX) + display.currentWidth && bottom <= y &&
            y < mainHeight - display.windowY) {
            relativeX = x - display.windowX;
            relativeY = static_cast<int>(y - bottom);
            return i;
        }
    }
    return 0;
}
} // namespace DisplayManager
