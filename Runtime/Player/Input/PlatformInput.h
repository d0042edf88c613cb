#pragma once

#include "Platform/Win32/WindowMessage.h"

#include <cstdint>
#include <string>
#include <vector>

struct InputEvent;
struct Touch;
class RawInputManager;
class TouchTracker;

// The window's input entry points: the raw-input layer's life, window messages turned into key, button,
// pointer and text state of the input manager and into queued input events, and the per-frame hand-over.
// Main thread only.

// Once per process; with a display SDL2's input events start too (batch runs never call it).
void InitializeInput(WindowHandle window);
void ShutdownInput();
bool IsInputInitialized();
// Binds the raw-input layer to another window, activates it and resets the input manager's state.
void SetInputWindow(WindowHandle window);
void ActivateInput();
void DeactivateInput();
// The window gained or lost the foreground, went fullscreen or back, or was recreated: the raw-input layer follows
// it and the device notifications are registered for it again.
void SetInputWindowActive(WindowHandle window, bool active);
// Registers the window for touch messages; logs whether touch support started. Without the touch entry points
// nothing happens.
void InitializeTouch(WindowHandle window);

// Before each frame: the raw-input layer's update, discarding while the player is paused.
void ProcessInput();
// After each frame: the touches move on to the next frame.
void AdvanceTouches();
// The touches of the frame; all 0 or false without the raw-input layer.
int GetTouchCount();
bool GetTouch(int index, Touch& touch);
int GetActiveTouchCount();
bool IsMultiTouchEnabled();
void SetMultiTouchEnabled(bool enabled);
bool IsMousePresent();
// The raw-input layer, null before InitializeInput.
RawInputManager* GetRawInputManager();
// The raw-input layer's tracker, null without it.
TouchTracker* GetTouchTracker();
// Pending input dropped, then the input manager's axes, keys and deltas zeroed.
void ResetInputAxes();
// The input reset of resume and focus loss.
void ResetInput();
// SDL2's pending input events become messages of the input window.
void PumpPlatformInput();
// The window gets device-change messages of every device interface (the previous registration is dropped).
void RegisterDeviceNotifications(WindowHandle window);
// The product names of the joysticks by joystick number; empty without the raw-input layer.
bool GetJoystickNames(std::vector<std::string>& names);

// The window procedure's first step for every message; handled is set for messages needing no default handling.
intptr_t ProcessInputMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
// The message as an input event for the queue (types 11 are dropped there).
void SendInputEvent(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void MakeInputEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, WindowHandle window, InputEvent& event);

// Counted capture: nested presses keep it until the last release.
void CaptureMouse(WindowHandle window);
void ReleaseMouse();
// WM_TOUCH: the points as touch reports of the tracker.
void OnTouchMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The engine's key code of a virtual key (0 for none).
int VirtualKeyToKeyCode(int virtualKey);
// A screen point (the stand-in's windows sit at the origin) as the engine's pointer position, y up, through the
// screen's letterbox; true when it lies on the game view. The result is written either way.
bool ScreenToEngineMousePosition(WindowHandle window, int x, int y, float& outX, float& outY);

// Back to before InitializeInput (tests).
void ResetPlatformInputForTests();
