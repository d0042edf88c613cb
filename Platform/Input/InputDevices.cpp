#include "Platform/Input/InputDevices.h"

#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <SDL.h>

#include <array>

namespace {
constexpr uint8_t kKeyDown = 0x80;
constexpr uint8_t kKeyToggled = 0x01;
// Enough for every record one frame's messages can still ask for.
constexpr size_t kRawRecordCount = 256;

struct DeviceState
{
    std::array<uint8_t, 256> keys{};
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    WindowHandle cursorWindow = nullptr;
    uintptr_t buttons = 0;
    WindowHandle capture = nullptr;
    std::array<RawMouseInput, kRawRecordCount> records{};
    // Handles count up from 1; handle h lives in slot h % count while it is among the latest.
    intptr_t nextHandle = 1;
};

DeviceState& State()
{
    static DeviceState state;
    return state;
}

bool IsDown(int virtualKey)
{
    return (State().keys[static_cast<size_t>(virtualKey) & 0xFF] & kKeyDown) != 0;
}

// The generic key the system posts for a left or right modifier, or the key itself.
int PostedKey(int virtualKey)
{
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return virtualKey;
    }
}

void SetKeyDown(int virtualKey, bool down)
{
    uint8_t& key = State().keys[static_cast<size_t>(virtualKey) & 0xFF];
    key = static_cast<uint8_t>(down ? (key | kKeyDown) : (key & ~kKeyDown));
}

void PostRawRecord(WindowHandle window, const RawMouseInput& record)
{
    DeviceState& state = State();
    const intptr_t handle = state.nextHandle++;
    state.records[static_cast<size_t>(handle) % kRawRecordCount] = record;
    PostMessageW(window, WM_INPUT, 0, handle);
}

intptr_t PointParameter(int x, int y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

// One wheel's notches: the raw record and the message with the movement in wParam's high word.
void PostWheel(WindowHandle window, uint32_t message, uint16_t rawFlag, int notches)
{
    if (notches == 0)
        return;
    const int16_t delta = static_cast<int16_t>(notches * WHEEL_DELTA);
    RawMouseInput record;
    record.buttonFlags = rawFlag;
    record.buttonData = delta;
    PostRawRecord(window, record);
    DeviceState& state = State();
    const uintptr_t wParam = state.buttons | (uintptr_t(static_cast<uint16_t>(delta)) << 16);
    PostMessageW(window, message, wParam, PointParameter(state.cursorX, state.cursorY));
}

struct ButtonMessages
{
    uint32_t down;
    uint32_t up;
    uint32_t doubleClick;
    uintptr_t flag;
    uintptr_t xButton;
};

const ButtonMessages kButtons[] = {
    {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON, 0},
    {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON, 0},
    {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON, 0},
    {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, MK_XBUTTON1, 1},
    {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, MK_XBUTTON2, 2},
};

bool IsInsideClientArea(WindowHandle window, int x, int y)
{
    ClientRect client;
    return GetClientRect(window, client) && x >= client.left && x < client.right && y >= client.top &&
           y < client.bottom;
}

// One key message with its state bits; forceContext marks a key that the system reports as if Alt were held.
void PostKeyboardInput(WindowHandle window, int virtualKey, bool down, bool extended, bool forceContext)
{
    const int posted = PostedKey(virtualKey);
    const bool previous = IsDown(posted);
    SetKeyDown(virtualKey, down);
    if (posted == VK_SHIFT)
        SetKeyDown(VK_SHIFT, IsDown(VK_LSHIFT) || IsDown(VK_RSHIFT));
    else if (posted == VK_CONTROL)
        SetKeyDown(VK_CONTROL, IsDown(VK_LCONTROL) || IsDown(VK_RCONTROL));
    else if (posted == VK_MENU)
        SetKeyDown(VK_MENU, IsDown(VK_LMENU) || IsDown(VK_RMENU));
    if (virtualKey == VK_CAPITAL && down && !previous)
        State().keys[VK_CAPITAL] ^= kKeyToggled;

    const bool altHeld = IsDown(VK_MENU);
    const bool system = altHeld || posted == VK_MENU;
    intptr_t lParam = 1;
    if (extended)
        lParam |= kKeyExtendedBit;
    if (altHeld || forceContext)
        lParam |= kKeyContextBit;
    if (previous)
        lParam |= kKeyPreviousStateBit;
    if (!down)
        lParam |= kKeyTransitionBit;
    const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    PostMessageW(window, message, static_cast<uintptr_t>(posted), lParam);
    // The characters the system's translation adds for keys that type no text of their own.
    if (down && !altHeld && (posted == VK_BACK || posted == VK_TAB || posted == 0x0D))
        PostMessageW(window, WM_CHAR, static_cast<uintptr_t>(posted), 1);
}
} // namespace

int16_t GetAsyncKeyState(int virtualKey)
{
    return IsDown(virtualKey) ? static_cast<int16_t>(0x8000) : 0;
}

int16_t GetKeyState(int virtualKey)
{
    const uint8_t key = State().keys[static_cast<size_t>(virtualKey) & 0xFF];
    return static_cast<int16_t>(((key & kKeyDown) ? 0x8000 : 0) | ((key & kKeyToggled) ? 1 : 0));
}

void SendKeyboardInput(WindowHandle window, int virtualKey, bool down, bool extended)
{
    PostKeyboardInput(window, virtualKey, down, extended, false);
}

void SendAltGrInput(WindowHandle window, bool down)
{
    PostKeyboardInput(window, VK_LCONTROL, down, false, true);
    PostKeyboardInput(window, VK_RMENU, down, true, false);
}

void SendCharacterInput(WindowHandle window, const char* text)
{
    for (char16_t unit : Utf8ToWide(text))
        PostMessageW(window, WM_CHAR, unit, 1);
}

void SendMouseMoveInput(WindowHandle window, int x, int y, int relativeX, int relativeY, uintptr_t extraInfo)
{
    DeviceState& state = State();
    state.cursorX = x;
    state.cursorY = y;
    state.cursorWindow = window;
    RawMouseInput record;
    record.lastX = relativeX;
    record.lastY = relativeY;
    PostRawRecord(window, record);
    if (state.capture == window || IsInsideClientArea(window, x, y))
        PostMessageWithExtraInfo(window, WM_MOUSEMOVE, state.buttons, PointParameter(x, y), extraInfo);
}

void SendMouseButtonInput(WindowHandle window, int button, bool down, bool doubleClick, uintptr_t extraInfo)
{
    if (button < 0 || button >= static_cast<int>(sizeof(kButtons) / sizeof(kButtons[0])))
        return;
    const ButtonMessages& messages = kButtons[button];
    DeviceState& state = State();
    state.buttons = down ? (state.buttons | messages.flag) : (state.buttons & ~messages.flag);
    const uintptr_t wParam = state.buttons | (messages.xButton << 16);
    const uint32_t message = !down ? messages.up : doubleClick ? messages.doubleClick : messages.down;
    PostMessageWithExtraInfo(window, message, wParam, PointParameter(state.cursorX, state.cursorY), extraInfo);
}

void SendMouseWheelInput(WindowHandle window, int notchesX, int notchesY)
{
    PostWheel(window, WM_MOUSEWHEEL, RI_MOUSE_WHEEL, notchesY);
    PostWheel(window, WM_MOUSEHWHEEL, RI_MOUSE_HWHEEL, notchesX);
}

bool GetCursorPos(int32_t& x, int32_t& y)
{
    x = State().cursorX;
    y = State().cursorY;
    return true;
}

WindowHandle WindowFromPoint(int32_t x, int32_t y)
{
    const DeviceState& state = State();
    return x == state.cursorX && y == state.cursorY ? state.cursorWindow : nullptr;
}

void SendMouseLeaveInput(WindowHandle window)
{
    DeviceState& state = State();
    if (state.cursorWindow == window)
        state.cursorWindow = nullptr;
}

bool GetRawInputData(intptr_t handle, RawMouseInput& record)
{
    const DeviceState& state = State();
    if (handle <= 0 || handle >= state.nextHandle || state.nextHandle - handle > static_cast<intptr_t>(kRawRecordCount))
        return false;
    record = state.records[static_cast<size_t>(handle) % kRawRecordCount];
    return true;
}

WindowHandle SetCapture(WindowHandle window)
{
    DeviceState& state = State();
    const WindowHandle previous = state.capture;
    state.capture = window;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_CaptureMouse(window ? SDL_TRUE : SDL_FALSE);
    if (previous && previous != window)
        SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<intptr_t>(window));
    return previous;
}

bool ReleaseCapture()
{
    SetCapture(nullptr);
    return true;
}

WindowHandle GetCapture()
{
    return State().capture;
}

void ResetInputDevices()
{
    State() = DeviceState();
}
