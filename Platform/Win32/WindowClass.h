#pragma once

#include "Platform/Win32/WindowMessage.h"

#include <cstdint>

using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The icon resource of the executable that player windows show.
constexpr int kPlayerIconResource = 103;

constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_OWNDC = 0x0020;

struct WindowClassRecord
{
    uint16_t atom;
    uint32_t style;
    WindowProcedure procedure;
    int iconResource;
};

// Registers a window class under its UTF-16 name with the player's icon and the arrow cursor. Returns the class
// atom; 0 when the name is taken (errno and last error EEXIST) or empty (EINVAL), after logging
// "Failed to register window class <name>: <reason>\n".
uint16_t RegisterWindowClass(const char16_t* name, WindowProcedure procedure, uint32_t style);
// False when no class has the name.
bool UnregisterWindowClass(const char16_t* name);
inline bool UnregisterClassW(const char16_t* name)
{
    return UnregisterWindowClass(name);
}
// Null when no class has the name.
const WindowClassRecord* FindWindowClass(const char16_t* name);
