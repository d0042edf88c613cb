#include "Platform/Win32/Window.h"

#include "Platform/Win32/WindowClass.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

namespace {
struct WindowTable
{
    std::mutex mutex;
    std::vector<std::unique_ptr<Win32Window>> windows;
};

WindowTable& Windows()
{
    static WindowTable* s_Table = new WindowTable(); // windows may outlive any static scope
    return *s_Table;
}

char g_ProgramInstance;

// The record of a live window (the table's lock held), or null.
std::vector<std::unique_ptr<Win32Window>>::iterator FindLocked(WindowTable& table, WindowHandle window)
{
    return std::find_if(table.windows.begin(), table.windows.end(),
                        [window](const std::unique_ptr<Win32Window>& entry) { return entry.get() == window; });
}
} // namespace

WindowHandle CreateWindowExW(uint32_t, const char16_t* className, const char16_t* title, uint32_t style, int x, int y,
                             int width, int height, WindowHandle parent, void*, void*, void*)
{
    if (!className || !FindWindowClass(className) || width < 0 || height < 0) {
        errno = EINVAL;
        return nullptr;
    }
    auto window = std::make_unique<Win32Window>();
    window->className = className;
    window->title = title ? title : u"";
    window->style = style;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->parent = parent;
    window->visible = (style & WS_VISIBLE) != 0;
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.windows.push_back(std::move(window));
    return table.windows.back().get();
}

bool ShowWindow(WindowHandle window, int command)
{
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = FindLocked(table, window);
    if (found == table.windows.end())
        return false;
    const bool was = (*found)->visible;
    (*found)->visible = command != SW_HIDE;
    return was;
}

bool UpdateWindow(WindowHandle window)
{
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = FindLocked(table, window);
    if (found == table.windows.end())
        return false;
    ++(*found)->updates;
    return true;
}

bool DestroyWindow(WindowHandle window)
{
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = FindLocked(table, window);
    if (found == table.windows.end())
        return false;
    table.windows.erase(found);
    return true;
}

bool IsWindow(WindowHandle window)
{
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    return FindLocked(table, window) != table.windows.end();
}

size_t CountWindows()
{
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.windows.size();
}

void* GetProgramInstance()
{
    return &g_ProgramInstance;
}
