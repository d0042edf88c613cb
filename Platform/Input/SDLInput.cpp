#include "Platform/Input/SDLInput.h"

#include "Platform/Input/InputDevices.h"
#include "Platform/Input/SDLJoysticks.h"
#include "Platform/Input/TouchInput.h"
#include "Platform/Win32/Imm.h"
#include "Platform/Win32/WGL.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

namespace {
bool g_Started = false;

struct KeyMapping
{
    SDL_Keycode key;
    int virtualKey;
    bool extended;
};

const KeyMapping kKeys[] = {
    {SDLK_BACKSPACE, 0x08, false},    {SDLK_TAB, 0x09, false},         {SDLK_RETURN, 0x0D, false},
    {SDLK_PAUSE, 0x13, false},        {SDLK_ESCAPE, 0x1B, false},      {SDLK_SPACE, 0x20, false},
    {SDLK_PAGEUP, 0x21, true},        {SDLK_PAGEDOWN, 0x22, true},     {SDLK_END, 0x23, true},
    {SDLK_HOME, 0x24, true},          {SDLK_LEFT, 0x25, true},         {SDLK_UP, 0x26, true},
    {SDLK_RIGHT, 0x27, true},         {SDLK_DOWN, 0x28, true},         {SDLK_PRINTSCREEN, 0x2C, true},
    {SDLK_INSERT, 0x2D, true},        {SDLK_DELETE, 0x2E, true},       {SDLK_LGUI, 0x5B, true},
    {SDLK_RGUI, 0x5C, true},          {SDLK_APPLICATION, 0x5D, true},  {SDLK_KP_0, 0x60, false},
    {SDLK_KP_MULTIPLY, 0x6A, false},  {SDLK_KP_PLUS, 0x6B, false},     {SDLK_KP_MINUS, 0x6D, false},
    {SDLK_KP_PERIOD, 0x6E, false},    {SDLK_KP_DIVIDE, 0x6F, true},    {SDLK_KP_ENTER, 0x0D, true},
    {SDLK_NUMLOCKCLEAR, 0x90, false}, {SDLK_SCROLLLOCK, 0x91, false},  {SDLK_CAPSLOCK, 0x14, false},
    {SDLK_LSHIFT, 0xA0, false},       {SDLK_RSHIFT, 0xA1, false},      {SDLK_LCTRL, 0xA2, false},
    {SDLK_RCTRL, 0xA3, true},         {SDLK_LALT, 0xA4, false},        {SDLK_RALT, 0xA5, true},
    {SDLK_SEMICOLON, 0xBA, false},    {SDLK_EQUALS, 0xBB, false},      {SDLK_COMMA, 0xBC, false},
    {SDLK_MINUS, 0xBD, false},        {SDLK_PERIOD, 0xBE, false},      {SDLK_SLASH, 0xBF, false},
    {SDLK_BACKQUOTE, 0xC0, false},    {SDLK_LEFTBRACKET, 0xDB, false}, {SDLK_BACKSLASH, 0xDC, false},
    {SDLK_RIGHTBRACKET, 0xDD, false}, {SDLK_QUOTE, 0xDE, false},
};

// Whether the held right Alt went down as AltGr; unset while it is up.
std::optional<bool> g_RightAltIsAltGr;

// AltGr: SDL2's mode key, or right Alt while the mode modifier is on. A held right Alt repeats and goes up the way
// it went down, whatever the mode modifier says by then: else a press posted as AltGr would leave Control held.
bool IsAltGr(const SDL_KeyboardEvent& key)
{
    if (key.keysym.sym == SDLK_MODE)
        return true;
    if (key.keysym.sym != SDLK_RALT)
        return false;
    const bool altGr = g_RightAltIsAltGr.value_or((key.keysym.mod & KMOD_MODE) != 0);
    if (key.state == SDL_PRESSED)
        g_RightAltIsAltGr = altGr;
    else
        g_RightAltIsAltGr.reset();
    return altGr;
}

void PostKey(WindowHandle window, const SDL_KeyboardEvent& key)
{
    if (IsAltGr(key)) {
        SendAltGrInput(window, key.state == SDL_PRESSED);
        return;
    }
    bool extended = false;
    const int virtualKey = SDLKeyToVirtualKey(key.keysym.sym, extended);
    if (virtualKey == 0)
        return;
    SendKeyboardInput(window, virtualKey, key.state == SDL_PRESSED, extended);
}

// SDL2 numbers the buttons left, middle, right, extra 1, extra 2 from 1.
int PlayerButton(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

// Mouse events SDL2 makes from touches carry the system's pen/touch signature.
uintptr_t MouseExtraInfo(uint32_t which)
{
    return which == SDL_TOUCH_MOUSEID ? kPenOrTouchSignature : 0;
}

// The fingers down (touch device and finger), for the primary flag of a finger going down while no other is.
using FingerKey = std::pair<SDL_TouchID, SDL_FingerID>;
std::set<FingerKey>& FingersDown()
{
    static std::set<FingerKey> fingers;
    return fingers;
}

// After the pump's finger events the fingers down are SDL2's own: a finger whose up never came (its device went
// away while touched) would otherwise keep every later finger from being primary.
void SyncFingersDown()
{
    std::set<FingerKey>& down = FingersDown();
    down.clear();
    for (int device = 0; device < SDL_GetNumTouchDevices(); ++device) {
        const SDL_TouchID touch = SDL_GetTouchDevice(device);
        for (int index = 0; index < SDL_GetNumTouchFingers(touch); ++index)
            if (const SDL_Finger* finger = SDL_GetTouchFinger(touch, index))
                down.emplace(touch, finger->id);
    }
}

// A finger event as one touch point of a WM_TOUCH: screen hundredths of a pixel (the window sits at the origin).
void PostFinger(WindowHandle window, const SDL_TouchFingerEvent& finger, uint32_t type)
{
    std::set<FingerKey>& down = FingersDown();
    const FingerKey key(finger.touchId, finger.fingerId);
    TOUCHINPUT point;
    if (type == SDL_FINGERDOWN) {
        point.dwFlags = TOUCHEVENTF_DOWN | (down.empty() ? TOUCHEVENTF_PRIMARY : 0);
        down.insert(key);
    } else if (type == SDL_FINGERUP) {
        point.dwFlags = TOUCHEVENTF_UP;
        down.erase(key);
    } else {
        point.dwFlags = TOUCHEVENTF_MOVE;
    }
    ClientRect client;
    GetClientRect(window, client);
    const auto hundredths = [](float fraction, int32_t size) {
        return static_cast<int32_t>(std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(size) * 100.0f);
    };
    point.x = hundredths(finger.x, client.right - client.left);
    point.y = hundredths(finger.y, client.bottom - client.top);
    point.dwID = static_cast<uint32_t>(finger.fingerId);
    point.dwTime = finger.timestamp;
    SendTouchInput(window, {point});
}

// The candidate window of the system's input method goes where the window says the composed text is.
void PlaceCompositionWindow(WindowHandle window)
{
    IMECHARPOSITION position;
    WindowRect frame;
    if (SendMessageW(window, WM_IME_REQUEST, IMR_QUERYCHARPOSITION, reinterpret_cast<intptr_t>(&position)) != 1 ||
        !GetWindowRect(window, frame))
        return;
    SDL_Rect rect{position.ptX - frame.left, position.ptY - frame.top, 1, 1};
    SDL_SetTextInputRect(&rect);
}

// Text being composed reaches the window through the input method's messages; emptied, the composition ends
// without a result.
void PostTextEditing(WindowHandle window, const SDL_TextEditingEvent& edit)
{
    if (edit.text[0] == 0) {
        if (IsImeComposing(window))
            SendImeResult(window, "");
        return;
    }
    SendImeComposition(window, edit.text);
    PlaceCompositionWindow(window);
}

void PostEvent(WindowHandle window, const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        PostKey(window, event.key);
        break;
    case SDL_TEXTEDITING:
        PostTextEditing(window, event.edit);
        break;
    case SDL_TEXTINPUT:
        // The end of a composition brings its text as the result: it must not come a second time as characters.
        if (IsImeComposing(window))
            SendImeResult(window, event.text.text);
        else
            SendCharacterInput(window, event.text.text);
        break;
    case SDL_MOUSEMOTION:
        SendMouseMoveInput(window, event.motion.x, event.motion.y, event.motion.xrel, event.motion.yrel,
                           MouseExtraInfo(event.motion.which));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        SendMouseButtonInput(window, PlayerButton(event.button.button), event.type == SDL_MOUSEBUTTONDOWN,
                             event.type == SDL_MOUSEBUTTONDOWN && event.button.clicks == 2,
                             MouseExtraInfo(event.button.which));
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        PostFinger(window, event.tfinger, event.type);
        break;
    case SDL_MOUSEWHEEL: {
        const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        SendMouseWheelInput(window, sign * event.wheel.x, sign * event.wheel.y);
        break;
    }
    default:
        break;
    }
}
// Takes the quit requests and the closes of the window's SDL2 window out of the queue; the rest keeps its order.
int TakeClose(void* userData, SDL_Event* event)
{
    const auto window = static_cast<WindowHandle>(userData);
    const bool close = event->type == SDL_QUIT ||
                       (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE &&
                        FindWindowOfSDLWindow(event->window.windowID) == window);
    if (!close)
        return 1;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

// The user's resizes and moves of the window's SDL2 window, taken out of the queue; the last of each counts.
struct WindowGeometry
{
    WindowHandle window;
    bool resized = false;
    bool moved = false;
    // The pointer left the window (and did not come back) during the pump.
    bool pointerLeft = false;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

int TakeGeometry(void* userData, SDL_Event* event)
{
    auto* geometry = static_cast<WindowGeometry*>(userData);
    if (event->type != SDL_WINDOWEVENT || FindWindowOfSDLWindow(event->window.windowID) != geometry->window)
        return 1;
    if (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        geometry->resized = true;
        geometry->width = event->window.data1;
        geometry->height = event->window.data2;
        return 0;
    }
    if (event->window.event == SDL_WINDOWEVENT_MOVED) {
        geometry->moved = true;
        geometry->x = event->window.data1;
        geometry->y = event->window.data2;
        return 0;
    }
    if (event->window.event == SDL_WINDOWEVENT_LEAVE || event->window.event == SDL_WINDOWEVENT_ENTER) {
        geometry->pointerLeft = event->window.event == SDL_WINDOWEVENT_LEAVE;
        return 0;
    }
    return 1;
}

// They reach the window as WM_SIZE and WM_MOVE do on the system: the stand-in takes the new client size and place.
void ApplyWindowGeometry(const WindowGeometry& geometry)
{
    if (geometry.pointerLeft)
        SendMouseLeaveInput(geometry.window);
    if (geometry.resized)
        MoveWindow(geometry.window, 0, 0, geometry.width, geometry.height, true);
    if (geometry.moved) {
        WindowRect frame;
        AdjustWindowRectEx(frame, GetWindowStyle(geometry.window), false, 0);
        SetWindowPos(geometry.window, nullptr, geometry.x + frame.left, geometry.y + frame.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
} // namespace

int SDLKeyToVirtualKey(int sdlKey, bool& extended)
{
    extended = false;
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return 0x41 + (sdlKey - SDLK_a);
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return 0x30 + (sdlKey - SDLK_0);
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9)
        return 0x61 + (sdlKey - SDLK_KP_1);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return 0x70 + (sdlKey - SDLK_F1);
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F15)
        return 0x7C + (sdlKey - SDLK_F13);
    for (const KeyMapping& mapping : kKeys)
        if (mapping.key == sdlKey) {
            extended = mapping.extended;
            return mapping.virtualKey;
        }
    return 0;
}

bool StartSDLInput()
{
    if (g_Started)
        return true;
    constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        PrintToLog("SDL: failed to start input: %s\n", SDL_GetError());
        return false;
    }
    static const bool s_QuitAtExit = std::atexit([] { SDL_QuitSubSystem(kSubsystems); }) == 0;
    (void)s_QuitAtExit;
    SDL_StartTextInput();
    // Joysticks are optional: a system without them still has a keyboard and a mouse.
    StartSDLJoysticks();
    g_Started = true;
    return true;
}

bool IsSDLInputStarted()
{
    return g_Started;
}

void PumpSDLInput(WindowHandle window)
{
    if (!g_Started)
        return;
    SDL_PumpEvents();
    SDL_Event events[32];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL)) > 0)
        for (int index = 0; index < count; ++index)
            PostEvent(window, events[index]);
    while ((count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FINGERDOWN, SDL_FINGERMOTION)) > 0)
        for (int index = 0; index < count; ++index)
            PostEvent(window, events[index]);
    SyncFingersDown();
    PumpSDLJoysticks();
    SDL_FilterEvents(&TakeClose, window);
    WindowGeometry geometry{window};
    SDL_FilterEvents(&TakeGeometry, &geometry);
    ApplyWindowGeometry(geometry);
}
