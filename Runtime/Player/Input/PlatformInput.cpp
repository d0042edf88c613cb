#include "Runtime/Player/Input/PlatformInput.h"

#include "Platform/Input/HidDevices.h"
#include "Platform/Input/InputDevices.h"
#include "Platform/Input/SDLInput.h"
#include "Platform/Input/TouchInput.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/ImeMessages.h"
#include "Runtime/Player/Input/RawInputManager.h"
#include "Runtime/Player/Input/TouchMouse.h"
#include "Runtime/Player/Input/TouchTracker.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {
std::unique_ptr<RawInputManager> g_RawInput;
HDEVNOTIFY g_DeviceNotification = nullptr;
Vector2f g_PreviousGUIMousePosition;
WindowHandle g_CaptureWindow = nullptr;
int g_CaptureCount = 0;

// The touch entry points, looked up once; a missing one turns its step into nothing.
struct TouchEntryPoints
{
    bool looked = false;
    RegisterTouchWindowFunction registerWindow = nullptr;
    GetTouchInputInfoFunction getInfo = nullptr;
    CloseTouchInputHandleFunction closeHandle = nullptr;
};
TouchEntryPoints g_TouchEntryPoints;

const TouchEntryPoints& TouchCalls()
{
    if (!g_TouchEntryPoints.looked) {
        g_TouchEntryPoints.looked = true;
        g_TouchEntryPoints.registerWindow =
            reinterpret_cast<RegisterTouchWindowFunction>(GetTouchProcAddress("RegisterTouchWindow"));
        g_TouchEntryPoints.getInfo =
            reinterpret_cast<GetTouchInputInfoFunction>(GetTouchProcAddress("GetTouchInputInfo"));
        g_TouchEntryPoints.closeHandle =
            reinterpret_cast<CloseTouchInputHandleFunction>(GetTouchProcAddress("CloseTouchInputHandle"));
    }
    return g_TouchEntryPoints;
}

constexpr int kLeftMouseKey = 323;
constexpr int kRightMouseKey = 324;
constexpr int kMiddleMouseKey = 325;
constexpr int kFirstExtraMouseKey = 326;
constexpr int kSecondExtraMouseKey = 327;
constexpr int kBackspaceKey = 8;

struct VirtualKeyRange
{
    int firstVirtualKey;
    int lastVirtualKey;
    int firstKeyCode;
};

// Runs of virtual keys whose key codes follow each other; single keys are runs of one.
const VirtualKeyRange kVirtualKeyRanges[] = {
    {0x08, 0x08, 8},   {0x09, 0x09, 9},   {0x0D, 0x0D, 13},  {0x13, 0x13, 19},  {0x1B, 0x1B, 27},  {0x20, 0x20, 32},
    {0x11, 0x11, 306}, {0x14, 0x14, 301}, {0x21, 0x21, 280}, {0x22, 0x22, 281}, {0x23, 0x23, 279}, {0x24, 0x24, 278},
    {0x25, 0x25, 276}, {0x26, 0x26, 273}, {0x27, 0x27, 275}, {0x28, 0x28, 274}, {0x2C, 0x2C, 317}, {0x2D, 0x2D, 277},
    {0x2E, 0x2E, 127}, {0x30, 0x39, 48},  {0x41, 0x5A, 97},  {0x5B, 0x5B, 310}, {0x5C, 0x5C, 309}, {0x5D, 0x5D, 319},
    {0x60, 0x69, 256}, {0x6A, 0x6A, 268}, {0x6B, 0x6B, 270}, {0x6D, 0x6D, 269}, {0x6E, 0x6E, 266}, {0x6F, 0x6F, 267},
    {0x70, 0x7E, 282}, {0x90, 0x90, 300}, {0x91, 0x91, 302}, {0xA0, 0xA0, 304}, {0xA1, 0xA1, 303}, {0xA2, 0xA2, 306},
    {0xA3, 0xA3, 305}, {0xA4, 0xA4, 308}, {0xA5, 0xA5, 307}, {0xBA, 0xBA, 59},  {0xBB, 0xBB, 61},  {0xBC, 0xBC, 44},
    {0xBD, 0xBD, 45},  {0xBE, 0xBE, 46},  {0xBF, 0xBF, 47},  {0xC0, 0xC0, 96},  {0xDB, 0xDB, 91},  {0xDC, 0xDC, 92},
    {0xDD, 0xDD, 93},  {0xDE, 0xDE, 39},  {0xDF, 0xDF, 96},  {0xE2, 0xE2, 92},
};

const std::array<uint16_t, 256>& VirtualKeyTable()
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> codes{};
        for (const VirtualKeyRange& range : kVirtualKeyRanges)
            for (int key = range.firstVirtualKey; key <= range.lastVirtualKey; ++key)
                codes[static_cast<size_t>(key)] =
                    static_cast<uint16_t>(range.firstKeyCode + key - range.firstVirtualKey);
        return codes;
    }();
    return table;
}

int16_t HighWord(uintptr_t value)
{
    return static_cast<int16_t>((value >> 16) & 0xFFFF);
}

int16_t LowWord(intptr_t value)
{
    return static_cast<int16_t>(value & 0xFFFF);
}

void GetClientSize(WindowHandle window, int& width, int& height)
{
    ClientRect rect;
    width = height = 0;
    if (window && GetClientRect(window, rect)) {
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
}

// The game view's size: the screen manager's, else (before it exists) the client area's.
void GetGameViewSize(WindowHandle window, int& width, int& height)
{
    if (const ScreenManagerWin* screen = GetScreenManager()) {
        width = screen->GetWidth();
        height = screen->GetHeight();
    } else {
        GetClientSize(window, width, height);
    }
}

bool IsKeyMessage(uint32_t message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

// The key code a button message sets and whether it goes down; 0 for other messages.
int MouseButtonKey(uint32_t message, uintptr_t wParam, bool& down)
{
    down = true;
    switch (message) {
    case WM_LBUTTONUP:
        down = false;
        [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return kLeftMouseKey;
    case WM_RBUTTONUP:
        down = false;
        [[fallthrough]];
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        return kRightMouseKey;
    case WM_MBUTTONUP:
        down = false;
        [[fallthrough]];
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return kMiddleMouseKey;
    case WM_XBUTTONUP:
        down = false;
        [[fallthrough]];
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
        return HighWord(wParam) == 1 ? kFirstExtraMouseKey : HighWord(wParam) == 2 ? kSecondExtraMouseKey : 0;
    default:
        return 0;
    }
}

void AppendCharacter(uint16_t character)
{
    if (character < 32 && character != 8 && character != 10 && character != 13)
        return;
    AppendInputCharacter(character);
}

int ReadModifiers()
{
    int modifiers = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        modifiers |= InputEvent::kShift;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        modifiers |= InputEvent::kControl;
    if (GetKeyState(VK_MENU) & 0x8000)
        modifiers |= InputEvent::kAlt;
    if ((GetKeyState(VK_LWIN) | GetKeyState(VK_RWIN)) & 0x8000)
        modifiers |= InputEvent::kCommand;
    if (GetKeyState(VK_CAPITAL) & 0x8000)
        modifiers |= InputEvent::kCapsLock;
    return modifiers;
}

// Type, button and click count of a mouse or wheel message; false for other messages.
bool ClassifyMouseMessage(uint32_t message, uintptr_t wParam, InputEvent& event)
{
    event.clickCount = 1;
    switch (message) {
    case WM_MOUSEMOVE:
        event.clickCount = 0;
        if (wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) {
            event.type = InputEvent::kMouseDrag;
            event.button = (wParam & MK_RBUTTON) && !(wParam & MK_LBUTTON) ? 1 : 0;
            if (wParam & MK_MBUTTON)
                event.button += 2;
        } else {
            event.type = InputEvent::kMouseMove;
            event.button = 0;
        }
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        event.type = InputEvent::kMouseDown;
        event.button = static_cast<int>((message - WM_LBUTTONDOWN) / 3);
        return true;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        event.type = InputEvent::kMouseDown;
        event.button = static_cast<int>((message - WM_LBUTTONDBLCLK) / 3);
        event.clickCount = 2;
        return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        event.type = InputEvent::kMouseUp;
        event.button = static_cast<int>((message - WM_LBUTTONUP) / 3);
        return true;
    case WM_MOUSEWHEEL:
        event.type = InputEvent::kScrollWheel;
        event.clickCount = 0;
        event.delta.y = -static_cast<float>(HighWord(wParam)) / WHEEL_DELTA * 3.0f;
        return true;
    case WM_MOUSEHWHEEL:
        event.type = InputEvent::kScrollWheel;
        event.clickCount = 0;
        event.delta.x = static_cast<float>(HighWord(wParam)) / WHEEL_DELTA * 3.0f;
        return true;
    default:
        return false;
    }
}

void FillKeyEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, InputEvent& event)
{
    if (message == WM_CHAR) {
        event.character = static_cast<uint16_t>(wParam);
        if (event.character == 127 ||
            (event.character < 32 && event.character != 9 && event.character != 10 && event.character != 13))
            event.type = InputEvent::kIgnore;
        if (event.character == 13)
            event.character = 10;
        return;
    }
    int virtualKey = static_cast<int>(wParam & 0xFF);
    const bool extended = (lParam & kKeyExtendedBit) != 0;
    if (virtualKey == VK_CONTROL)
        virtualKey = extended ? VK_RCONTROL : VK_LCONTROL;
    else if (virtualKey == VK_MENU)
        virtualKey = extended ? VK_RMENU : VK_LMENU;
    event.keyCode = static_cast<uint16_t>(VirtualKeyToKeyCode(virtualKey));
    if (event.keyCode == 0)
        event.type = InputEvent::kIgnore;
    const bool punctuation = virtualKey >= 0xBA && virtualKey <= 0xDF;
    if (!punctuation && (virtualKey >= VK_F1 || (virtualKey >= 0x21 && virtualKey <= 0x2F)))
        event.modifiers |= InputEvent::kFunctionKey;
    if (event.keyCode == kBackspaceKey)
        event.modifiers |= InputEvent::kFunctionKey;
}
} // namespace

int VirtualKeyToKeyCode(int virtualKey)
{
    return virtualKey >= 0 && virtualKey < 256 ? VirtualKeyTable()[static_cast<size_t>(virtualKey)] : 0;
}

bool ScreenToEngineMousePosition(WindowHandle window, int x, int y, float& outX, float& outY)
{
    if (!window || !IsWindowVisible(window))
        return false;
    // The stand-in's client area starts at the screen's origin. Without a screen manager the game view is the
    // whole client area, unscaled.
    int width = 0;
    int height = 0;
    GetGameViewSize(window, width, height);
    ScreenViewRect viewport;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    if (const ScreenManagerWin* screen = GetScreenManager()) {
        const WindowsScreenState& state = screen->GetState();
        viewport = state.viewport;
        scaleX = state.scaleX;
        scaleY = state.scaleY;
    }
    const double engineX = std::floor(static_cast<double>(x - viewport.x) * scaleX + 0.5);
    const double engineY = std::floor(static_cast<double>(y - viewport.y) * scaleY + 0.5);
    outX = static_cast<float>(engineX);
    outY = static_cast<float>(height - engineY - 1.0);
    return engineX >= 0.0 && engineX <= width && outY >= 0.0f && outY <= static_cast<float>(height);
}

void CaptureMouse(WindowHandle window)
{
    if (g_CaptureWindow == window && g_CaptureCount > 0) {
        ++g_CaptureCount;
        return;
    }
    if (g_CaptureWindow)
        ReleaseCapture();
    SetCapture(window);
    g_CaptureWindow = window;
    g_CaptureCount = 1;
}

void ReleaseMouse()
{
    if (g_CaptureCount <= 0)
        return;
    if (--g_CaptureCount == 0) {
        ReleaseCapture();
        g_CaptureWindow = nullptr;
    }
}

void InitializeInput(WindowHandle window)
{
    if (g_RawInput)
        return;
    VirtualKeyTable();
    PrintToLog("<RI> Initializing input.\r\n");
    // SDL2's joysticks are there before the manager lists the controllers.
    if (!GetPlayerShellState().batchMode)
        StartSDLInput();
    auto manager = std::make_unique<RawInputManager>();
    if (!manager->Initialize(window)) {
        PrintToLog("<RI> Input initialization failed.\r\n");
        return;
    }
    g_RawInput = std::move(manager);
    RegisterDeviceNotifications(window);
    // The stand-in's windows are not activated by the system: input starts active.
    ActivateInput();
}

void ShutdownInput()
{
    if (g_DeviceNotification) {
        UnregisterDeviceNotification(g_DeviceNotification);
        g_DeviceNotification = nullptr;
    }
    if (!g_RawInput)
        return;
    g_RawInput->Shutdown();
    g_RawInput.reset();
}

bool IsInputInitialized()
{
    return g_RawInput != nullptr;
}

void SetInputWindow(WindowHandle window)
{
    if (!g_RawInput)
        return;
    g_RawInput->SetWindow(true, window);
    RegisterDeviceNotifications(window);
    g_RawInput->SetActive(true);
    if (InputManager* input = GetInputManager())
        input->ResetInputState();
}

void SetInputWindowActive(WindowHandle window, bool active)
{
    if (!g_RawInput)
        return;
    g_RawInput->SetWindow(active, window);
    RegisterDeviceNotifications(window);
}

void InitializeTouch(WindowHandle window)
{
    const RegisterTouchWindowFunction registerWindow = TouchCalls().registerWindow;
    if (!registerWindow)
        return;
    if (registerWindow(window, 0))
        PrintToLog("<RI> Initialized touch support.\r\n");
    else
        PrintToLog("<RI> Touch support initialization failed: %s.\r\n", GetWindowsErrorText(GetLastError()).c_str());
}

void ActivateInput()
{
    if (g_RawInput)
        g_RawInput->SetActive(true);
}

void DeactivateInput()
{
    if (g_RawInput)
        g_RawInput->SetActive(false);
}

void ProcessInput()
{
    if (g_RawInput)
        g_RawInput->Update(GetPlayerPause() == kPlayerPaused);
}

void AdvanceTouches()
{
    if (TouchTracker* tracker = GetTouchTracker())
        tracker->NextTouchFrame();
}

RawInputManager* GetRawInputManager()
{
    return g_RawInput.get();
}

TouchTracker* GetTouchTracker()
{
    return g_RawInput ? &g_RawInput->GetTouchTracker() : nullptr;
}

int GetTouchCount()
{
    const TouchTracker* tracker = GetTouchTracker();
    return tracker ? tracker->GetTouchCount() : 0;
}

bool GetTouch(int index, Touch& touch)
{
    const TouchTracker* tracker = GetTouchTracker();
    return tracker && tracker->GetTouch(index, touch);
}

int GetActiveTouchCount()
{
    const TouchTracker* tracker = GetTouchTracker();
    return tracker ? tracker->GetActiveTouchCount() : 0;
}

bool IsMultiTouchEnabled()
{
    const TouchTracker* tracker = GetTouchTracker();
    return tracker && tracker->IsMultiTouchEnabled();
}

void SetMultiTouchEnabled(bool enabled)
{
    if (TouchTracker* tracker = GetTouchTracker())
        tracker->SetMultiTouchEnabled(enabled);
}

bool IsMousePresent()
{
    return g_RawInput != nullptr;
}

void ResetInputAxes()
{
    if (g_RawInput)
        g_RawInput->Update(true);
    if (InputManager* input = GetInputManager())
        input->ResetInputState();
}

void ResetInput()
{
    if (g_RawInput) {
        g_RawInput->SetWindow(false, g_RawInput->GetWindow());
        g_RawInput->Update(true);
    }
    if (InputManager* input = GetInputManager())
        input->ResetInputState();
}

void PumpPlatformInput()
{
    if (g_RawInput)
        PumpSDLInput(g_RawInput->GetWindow());
}

void RegisterDeviceNotifications(WindowHandle window)
{
    if (g_DeviceNotification)
        UnregisterDeviceNotification(g_DeviceNotification);
    DEV_BROADCAST_DEVICEINTERFACE_W filter;
    g_DeviceNotification =
        RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

bool GetJoystickNames(std::vector<std::string>& names)
{
    names.clear();
    return g_RawInput && g_RawInput->GetJoystickNames(names);
}

namespace {
// A HID device interface arrived or left: the manager follows it.
bool IsHidDeviceChange(uintptr_t wParam, intptr_t lParam)
{
    if ((wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) || !lParam)
        return false;
    const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
    GUID hid;
    HidD_GetHidGuid(&hid);
    return broadcast->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE && broadcast->dbcc_classguid == hid &&
           broadcast->dbcc_name;
}
} // namespace

intptr_t ProcessInputMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled)
{
    if (message == WM_DEVICECHANGE && g_RawInput && IsHidDeviceChange(wParam, lParam)) {
        const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
        return g_RawInput->OnDeviceChange(broadcast->dbcc_name, wParam == DBT_DEVICEARRIVAL);
    }
    if (IsKeyMessage(message)) {
        if (g_RawInput)
            g_RawInput->OnKeyMessage(window, message, wParam, lParam);
        return 0;
    }
    if (message == WM_MOUSEWHEEL) {
        handled = true;
        return 0;
    }
    InputManager* input = GetInputManager();
    bool down = false;
    if (message == WM_INPUT) {
        if (g_RawInput)
            g_RawInput->OnRawInput(window, message, wParam, lParam);
        handled = false;
    } else if (message == WM_CHAR) {
        if (input)
            AppendCharacter(static_cast<uint16_t>(wParam));
    } else if (message == WM_MOUSEMOVE) {
        float x = 0.0f;
        float y = 0.0f;
        // Client points are screen points: the stand-in's windows sit at the origin.
        if (input && ScreenToEngineMousePosition(window, LowWord(lParam), LowWord(lParam >> 16), x, y))
            input->SetMousePosition(Vector2f(x, y));
    } else if (message == WM_CAPTURECHANGED) {
        g_CaptureWindow = nullptr;
        g_CaptureCount = 0;
    } else if (const int code = MouseButtonKey(message, wParam, down)) {
        if (down)
            CaptureMouse(window);
        if (input)
            input->SetKeyState(code, down);
        if (!down)
            ReleaseMouse();
    }
    OnTouchMessage(window, message, wParam, lParam);
    return 0;
}

namespace {
// One touch point as a report of the tracker; points off the game view or without a phase are dropped.
void AddTouchPoint(RawInputManager& manager, WindowHandle window, const TOUCHINPUT& point)
{
    float x = 0.0f;
    float y = 0.0f;
    if (!ScreenToEngineMousePosition(window, point.x / 100, point.y / 100, x, y))
        return;
    int32_t phase = 0;
    if (point.dwFlags & TOUCHEVENTF_DOWN)
        phase = kTouchBegan;
    else if (point.dwFlags & TOUCHEVENTF_UP)
        phase = kTouchEnded;
    else if (point.dwFlags & TOUCHEVENTF_MOVE)
        phase = kTouchMoved;
    else
        return;
    constexpr int32_t kMillisecondsPerSecond = 1000;
    manager.GetTouchTracker().AddTouchEvent(static_cast<int32_t>(point.dwID), x, y, phase, point.dwTime,
                                            kMillisecondsPerSecond);
}
} // namespace

void OnTouchMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message != WM_TOUCH || !g_RawInput)
        return;
    constexpr uint32_t kMaxTouchPoints = TouchTracker::kMaxTouches;
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(wParam & 0xFFFF), kMaxTouchPoints);
    const TouchEntryPoints& calls = TouchCalls();
    if (!calls.getInfo)
        return;
    std::array<TOUCHINPUT, kMaxTouchPoints> points{};
    if (calls.getInfo(lParam, count, points.data(), static_cast<int>(sizeof(TOUCHINPUT)))) {
        const bool multiTouch = IsMultiTouchEnabled();
        for (uint32_t index = 0; index < count; ++index) {
            const TOUCHINPUT& point = points[index];
            if (!multiTouch && !(point.dwFlags & TOUCHEVENTF_PRIMARY))
                continue;
            AddTouchPoint(*g_RawInput, window, point);
            if (!multiTouch)
                break;
        }
    }
    if (calls.closeHandle)
        calls.closeHandle(lParam);
}

void MakeInputEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, WindowHandle window, InputEvent& event)
{
    event.delta = Vector2f();
    event.SetCommandName(nullptr);
    const bool mouse = ClassifyMouseMessage(message, wParam, event);
    if (!mouse) {
        if (message == WM_KEYUP || message == WM_SYSKEYUP)
            event.type = InputEvent::kKeyUp;
        else if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
            event.type = InputEvent::kKeyDown;
        else if (message == WM_CHAR)
            event.type = (lParam & kKeyTransitionBit) ? InputEvent::kIgnore : InputEvent::kKeyDown;
        else
            event.type = InputEvent::kIgnore;
    }
    if (event.type == InputEvent::kIgnore)
        return;
    event.modifiers = ReadModifiers();
    // The pointer is in game coordinates (through the letterbox), so it flips by the game's height.
    int width = 0;
    int height = 0;
    GetGameViewSize(window, width, height);
    const InputManager* input = GetInputManager();
    const Vector2f pointer = input ? input->GetMousePosition() : Vector2f();
    event.mousePosition = Vector2f(pointer.x, static_cast<float>(height) - pointer.y);
    event.character = 0;
    event.keyCode = 0;
    if (mouse) {
        event.pressure = 1.0f;
        if (event.type != InputEvent::kScrollWheel) {
            event.delta = Vector2f(event.mousePosition.x - g_PreviousGUIMousePosition.x,
                                   event.mousePosition.y - g_PreviousGUIMousePosition.y);
            g_PreviousGUIMousePosition = event.mousePosition;
            const bool moved = event.delta.x != 0.0f || event.delta.y != 0.0f;
            if (!moved && (event.type == InputEvent::kMouseMove || event.type == InputEvent::kMouseDrag))
                event.type = InputEvent::kIgnore;
        }
        return;
    }
    event.button = 0;
    event.pressure = 0.0f;
    event.clickCount = 0;
    FillKeyEvent(message, wParam, lParam, event);
}

void SendInputEvent(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    InputEvent event;
    MakeInputEvent(message, wParam, lParam, window, event);
    GetGUIEventManager().QueueEvent(event);
}

void ResetPlatformInputForTests()
{
    ShutdownInput();
    g_PreviousGUIMousePosition = Vector2f();
    g_CaptureWindow = nullptr;
    g_CaptureCount = 0;
    g_TouchEntryPoints = TouchEntryPoints();
    ResetTouchMouseForTests();
}
