#pragma once

#include "Platform/Win32/WindowMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Top-level windows of the stand-in. There is no window system: a window is a record (class, title, style,
// rectangle, visibility) that lives from its creation to DestroyWindow; nothing is shown.

constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

struct Win32Window
{
    std::u16string className;
    std::u16string title;
    uint32_t style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    WindowHandle parent = nullptr;
    bool visible = false;
    int updates = 0;
};

// Null (errno EINVAL) when the class is not registered or the size is negative.
WindowHandle CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int x,
                             int y, int width, int height, WindowHandle parent, void* menu, void* instance,
                             void* parameter);
// Answers whether the window was visible before.
bool ShowWindow(WindowHandle window, int command);
bool UpdateWindow(WindowHandle window);
// False for a window that does not exist (any more).
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
size_t CountWindows();
// The program instance handle windows are made with.
void* GetProgramInstance();
