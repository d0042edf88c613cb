#pragma once

#include "Platform/Win32/WindowMessage.h"

#include <cstdint>
#include <vector>

// Touch screens as the system reports them: a window registered for touch gets WM_TOUCH, whose wParam's low word
// announces the number of points and whose lParam is a handle to them, read with GetTouchInputInfo and closed with
// CloseTouchInputHandle. SDL2's finger events (PumpSDLInput) and tests enter through SendTouchInput. Main thread.

constexpr uint32_t WM_TOUCH = 0x0240;
constexpr uint32_t TOUCHEVENTF_MOVE = 0x0001;
constexpr uint32_t TOUCHEVENTF_DOWN = 0x0002;
constexpr uint32_t TOUCHEVENTF_UP = 0x0004;
constexpr uint32_t TOUCHEVENTF_PRIMARY = 0x0010;

// One point: screen coordinates in hundredths of a pixel, the point's id, its flags and the time in milliseconds.
struct TOUCHINPUT
{
    int32_t x = 0;
    int32_t y = 0;
    void* hSource = nullptr;
    uint32_t dwID = 0;
    uint32_t dwFlags = 0;
    uint32_t dwMask = 0;
    uint32_t dwTime = 0;
    uintptr_t dwExtraInfo = 0;
    uint32_t cxContact = 0;
    uint32_t cyContact = 0;
};

using RegisterTouchWindowFunction = bool (*)(WindowHandle window, uint32_t flags);
using GetTouchInputInfoFunction = bool (*)(intptr_t touchInput, uint32_t count, TOUCHINPUT* inputs, int size);
using CloseTouchInputHandleFunction = bool (*)(intptr_t touchInput);

// The touch entry points by name ("RegisterTouchWindow", "GetTouchInputInfo", "CloseTouchInputHandle"); null for
// other names, or while a test hides them (a system without touch).
void* GetTouchProcAddress(const char* name);
void SetTouchEntryPointsHidden(bool hidden);

bool RegisterTouchWindow(WindowHandle window, uint32_t flags);
bool IsTouchWindow(WindowHandle window);
// Copies the first count points (at most as many as the message holds); false with ERROR_INVALID_HANDLE for a
// closed handle, ERROR_INVALID_PARAMETER for a record size other than TOUCHINPUT's.
bool GetTouchInputInfo(intptr_t touchInput, uint32_t count, TOUCHINPUT* inputs, int size);
bool CloseTouchInputHandle(intptr_t touchInput);

// Posts one WM_TOUCH with the points to a window registered for touch; announced (when above 0) replaces the
// count of wParam. False when the window is not registered.
bool SendTouchInput(WindowHandle window, const std::vector<TOUCHINPUT>& points, uint32_t announced = 0);
// Handles not yet closed (tests).
int GetOpenTouchInputCount();
// Back to no registered window and no open handles (tests).
void ResetTouchInput();
