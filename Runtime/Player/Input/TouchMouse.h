#pragma once

class InputManager;

// Touches made usable by mouse-driven code: the number of active touches holds mouse buttons 0 to 2, their
// average moves the pointer, and the matching mouse events are queued for the immediate-mode GUI. The remembered
// pointer, touch count and button states are the process's. Main thread only.

// Once per frame, after the quick taps are resolved.
void SimulateMouseWithTouches(int displayIndex);
// Queues a move or drag when the pointer or wheel moved, then a down or up for each of the first two buttons that
// changed since the last call.
void SendMouseEvents(int displayIndex, const bool (&pressed)[3]);
// A release is followed by a release far outside the view, so that no control stays under the pointer.
void SendMouseButtonEvent(int displayIndex, int button, bool pressed);
// SendMouseEvents with the buttons held by mouse 0 and mouse 1 (held or gone down this frame).
void SendMouseEventsFromMouseButtons(int displayIndex);

// Back to nothing remembered (tests).
void ResetTouchMouseForTests();
