#pragma once

#include "Platform/Input/InputMessages.h"

#include <cstdint>

// The keyboard and mouse of the stand-in. Input enters through the Send*Input calls (the SDL2 events of a real
// window, or a test or batch run): they keep the key and cursor state the queries report and post the window
// messages the system would, with raw mouse records behind WM_INPUT. Main thread only.

// Bit 0x8000 while the key is down; GetKeyState also has bit 1 while a toggle key (Caps Lock) is on.
int16_t GetAsyncKeyState(int virtualKey);
int16_t GetKeyState(int virtualKey);

// A key went down or up: WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is held or for Alt
// itself) with the repeat count 1, the extended, context, previous-state and transition bits. Shift, Control
// and Alt are given as their left or right keys and posted under the generic key, as the system does.
// Backspace, Tab and Return also post their WM_CHAR, as the system's translation would.
void SendKeyboardInput(WindowHandle window, int virtualKey, bool down, bool extended);
// AltGr as the system sends it: Control with the context bit, then the extended (right) Alt.
void SendAltGrInput(WindowHandle window, bool down);
// Typed text (UTF-8): one WM_CHAR per UTF-16 unit; malformed bytes are skipped.
void SendCharacterInput(WindowHandle window, const char* text);
// The pointer at a client point (the window sits at the screen's origin) after moving by the relative counts:
// a raw motion record and WM_MOUSEMOVE with the held buttons. A point outside the client area reaches the window
// only while it holds the capture. extraInfo is what the message reports (the pen/touch signature for mouse input
// made from touches).
void SendMouseMoveInput(WindowHandle window, int x, int y, int relativeX, int relativeY, uintptr_t extraInfo = 0);
// Button 0 left, 1 right, 2 middle, 3 and 4 the extra buttons; a second click of a double click posts the
// double-click message (the player's class asks for them).
void SendMouseButtonInput(WindowHandle window, int button, bool down, bool doubleClick = false,
                          uintptr_t extraInfo = 0);
// Wheel notches, positive away from the user and to the right: raw records and WM_MOUSEWHEEL / WM_MOUSEHWHEEL.
void SendMouseWheelInput(WindowHandle window, int notchesX, int notchesY);

bool GetCursorPos(int32_t& x, int32_t& y);
// The window under a screen point: the window the pointer last moved over, while the point is where the pointer
// is; null elsewhere and once the pointer left that window.
WindowHandle WindowFromPoint(int32_t x, int32_t y);
// The pointer left the window (no message is posted).
void SendMouseLeaveInput(WindowHandle window);

// The mouse capture: the window gets the pointer's messages wherever the pointer is (SDL2's mouse capture while
// its video runs). The window losing the capture hears WM_CAPTURECHANGED. SetCapture returns the previous holder.
WindowHandle SetCapture(WindowHandle window);
bool ReleaseCapture();
WindowHandle GetCapture();

// One raw mouse record behind a WM_INPUT message.
constexpr uint16_t MOUSE_MOVE_RELATIVE = 0;
constexpr uint16_t RI_MOUSE_WHEEL = 0x0400;
constexpr uint16_t RI_MOUSE_HWHEEL = 0x0800;
struct RawMouseInput
{
    uint16_t flags = MOUSE_MOVE_RELATIVE;
    uint16_t buttonFlags = 0;
    int16_t buttonData = 0;
    int32_t lastX = 0;
    int32_t lastY = 0;
};
// The record of a WM_INPUT message's lParam; false once it is gone (only the latest records are kept).
bool GetRawInputData(intptr_t handle, RawMouseInput& record);

// Back to no keys held, the cursor at the origin and no raw records (tests).
void ResetInputDevices();
