#pragma once

#include <cstdint>

// The message record of the window stand-in, with the fields the player's message loop reads.

struct Win32Window; // a window record of the stand-in
using WindowHandle = Win32Window*;

struct WindowMessage
{
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;
    int32_t pointX = 0;
    int32_t pointY = 0;
    // What the system reports as the message's extra information when it is retrieved.
    uintptr_t extraInfo = 0;
};

constexpr uint32_t kMessageLeftButtonDown = 0x0201;
constexpr uint32_t kWindowStyleCaption = 0x00C00000;
// Extra information of mouse messages that the system synthesises from pen or touch input.
constexpr uintptr_t kPenOrTouchSignature = 0xFF515700;

// Client rectangle in client coordinates: left and top inclusive, right and bottom exclusive.
struct ClientRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// What the filter needs of the player's window.
struct PlayerWindowState
{
    WindowHandle window = nullptr;
    uint32_t style = 0;
    ClientRect clientRect;
};

// Mouse messages synthesised from pen or touch input are dropped when they are addressed to the player's
// window and that window has no caption or the point (lParam's low and high words, client coordinates) lies in
// its client area: touches then reach the player once, as touches. Everything else is translated and
// dispatched.
bool IsPenOrTouchMessageDropped(const WindowMessage& message, const PlayerWindowState& playerWindow);
