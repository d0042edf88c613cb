#include "Runtime/Player/Input/TouchMouse.h"

#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/Input/TouchTracker.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int kTouchMouseFirstKey = 323;
constexpr int kTouchMouseButtons = 3;
constexpr float kTouchMouseFarAway = std::numeric_limits<float>::max();

struct TouchMouseState
{
    int previousActiveCount = 0;
    Vector2f previousAverage;
    bool buttonStates[2] = {false, false};
};

TouchMouseState g_TouchMouse;

int TouchMouseScreenHeight()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen ? screen->GetHeight() : 0;
}

void MakeMouseEvent(int displayIndex, InputEvent& event)
{
    event = InputEvent(displayIndex);
    const InputManager* input = GetInputManager();
    const Vector2f position = input ? input->GetMousePosition() : Vector2f();
    event.mousePosition = Vector2f(position.x, static_cast<float>(TouchMouseScreenHeight()) - position.y);
    event.delta = input ? input->GetMouseDelta() : Vector2f();
    event.pressure = 1.0f;
    event.clickCount = 1;
    const int active = GetActiveTouchCount();
    Touch touch;
    for (int index = 0; index < active; ++index)
        if (GetTouch(index, touch))
            event.clickCount = std::max(event.clickCount, touch.tapCount);
}
} // namespace

void SimulateMouseWithTouches(int displayIndex)
{
    InputManager* input = GetInputManager();
    const int active = GetActiveTouchCount();
    bool pressed[kTouchMouseButtons] = {};
    for (int button = 0; button < kTouchMouseButtons; ++button) {
        pressed[button] = button < active;
        if (!input || !input->GetSimulateMouseWithTouches())
            continue;
        if (pressed[button])
            input->SetKeyState(kTouchMouseFirstKey + button, true);
        else if (button < g_TouchMouse.previousActiveCount)
            input->SetKeyState(kTouchMouseFirstKey + button, false);
    }
    g_TouchMouse.previousActiveCount = active;

    const int count = GetTouchCount();
    Vector2f sum;
    Touch touch;
    for (int index = 0; index < count; ++index)
        if (GetTouch(index, touch))
            sum += touch.position;
    if (count > 0 && input) {
        const Vector2f average = sum * (1.0f / static_cast<float>(count));
        input->SetMousePosition(average);
        input->SetMouseDelta(average - g_TouchMouse.previousAverage);
        input->SetMouseScrollDelta(Vector2f());
        g_TouchMouse.previousAverage = average;
    }
    SendMouseEvents(displayIndex, pressed);
}

void SendMouseEvents(int displayIndex, const bool (&pressed)[3])
{
    const InputManager* input = GetInputManager();
    const Vector2f delta = input ? input->GetMouseDelta() : Vector2f();
    const Vector2f scroll = input ? input->GetMouseScrollDelta() : Vector2f();
    if (delta.x * delta.x + delta.y * delta.y + scroll.x * scroll.x + scroll.y * scroll.y > 1e-6f) {
        InputEvent event;
        MakeMouseEvent(displayIndex, event);
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        if (pressed[0] && g_TouchMouse.buttonStates[0])
            event.type = InputEvent::kMouseDrag;
        if (pressed[1] && g_TouchMouse.buttonStates[1]) {
            event.type = InputEvent::kMouseDrag;
            event.button = 1;
        }
        GetGUIEventManager().QueueEvent(event);
    }
    for (int button = 0; button < 2; ++button) {
        if (pressed[button] == g_TouchMouse.buttonStates[button])
            continue;
        SendMouseButtonEvent(displayIndex, button, pressed[button]);
        g_TouchMouse.buttonStates[button] = pressed[button];
    }
}

void SendMouseButtonEvent(int displayIndex, int button, bool pressed)
{
    InputEvent event;
    MakeMouseEvent(displayIndex, event);
    event.button = button;
    event.type = pressed ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    GetGUIEventManager().QueueEvent(event);
    if (pressed)
        return;
    InputEvent away(displayIndex);
    away.type = InputEvent::kMouseUp;
    away.button = 0;
    away.mousePosition = Vector2f(kTouchMouseFarAway, kTouchMouseFarAway);
    GetGUIEventManager().QueueEvent(away);
}

void SendMouseEventsFromMouseButtons(int displayIndex)
{
    const InputManager* input = GetInputManager();
    const bool pressed[3] = {input && input->GetKey(kTouchMouseFirstKey),
                             input && input->GetKey(kTouchMouseFirstKey + 1), false};
    SendMouseEvents(displayIndex, pressed);
}

void ResetTouchMouseForTests()
{
    g_TouchMouse = TouchMouseState();
}
