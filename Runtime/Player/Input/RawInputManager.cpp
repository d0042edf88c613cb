#include "Runtime/Player/Input/RawInputManager.h"

#include "Platform/Input/InputDevices.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/Input/TouchMouse.h"
#include "Runtime/Player/Input/XInputLoader.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/KeyNames.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kReturnKey = 13;
constexpr int kKeypadEnterKey = 271;
constexpr int kRightShiftKey = 303;
constexpr int kLeftShiftKey = 304;
constexpr int kRightControlKey = 305;
constexpr int kLeftControlKey = 306;
constexpr int kRightAltKey = 307;
constexpr int kLeftAltKey = 308;
constexpr int kAltGrKey = 313;
constexpr int kFirstMouseButtonKey = 323;
constexpr int kLastMouseButtonKey = 329;
constexpr size_t kReservedKeyQueue = 256;
constexpr size_t kMaxDeviceName = 1024;

bool IsUsableKey(int code)
{
    return code > 0;
}

void ReportWindowsError(const char* format, bool warning)
{
    const EngineString message = FormatString(format, GetWindowsErrorText(GetLastError()).c_str());
    if (warning)
        ORBEL_WARNING(message.c_str());
    else
        ORBEL_ERROR(message.c_str());
}

bool IsAsyncDown(int virtualKey)
{
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// The pointer's screen position as the input manager's, when it lies on the game view.
void UpdateMousePosition(WindowHandle window)
{
    InputManager* input = GetInputManager();
    int32_t x = 0;
    int32_t y = 0;
    if (!input || !window || !GetCursorPos(x, y))
        return;
    float engineX = 0.0f;
    float engineY = 0.0f;
    if (ScreenToEngineMousePosition(window, x, y, engineX, engineY))
        input->SetMousePosition(Vector2f(engineX, engineY));
}
} // namespace

namespace {
float ScreenDPI()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen ? screen->GetDPI() : 0.0f;
}
} // namespace

RawInputManager::RawInputManager() : m_Touches(ScreenDPI(), false)
{
    for (int button = 0; button < kJoystickButtonKeyCount; ++button)
        m_CommonButtonKeys[static_cast<size_t>(button)] = JoystickButtonKeyCode(0, button);
}

RawInputManager::~RawInputManager()
{
    Shutdown();
}

bool RawInputManager::Initialize(WindowHandle window)
{
    Shutdown();
    m_Window = window;
    m_KeyQueue.reserve(kReservedKeyQueue);
    if (!EnumerateControllers()) {
        Shutdown();
        return false;
    }
    PrintToLog("<RI> Input initialized.\r\n");
    return true;
}

bool RawInputManager::EnumerateControllers()
{
    uint32_t count = 0;
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) {
        ReportWindowsError("<RI> Failed to get device count:\r\n%s", false);
        return false;
    }
    LoadXInput();
    std::vector<RAWINPUTDEVICELIST> list(count);
    uint32_t listed = 0;
    // Devices may arrive between the two calls.
    while ((listed = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST))) ==
           static_cast<uint32_t>(-1)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            ReportWindowsError("<RI> Failed to get devices:\r\n%s", false);
            return false;
        }
        list.resize(count);
    }
    list.resize(std::min<size_t>(listed, list.size()));
    for (const RAWINPUTDEVICELIST& device : list) {
        if (device.dwType != RIM_TYPEHID)
            continue;
        RID_DEVICE_INFO info;
        uint32_t size = sizeof(info);
        if (GetRawInputDeviceInfoW(device.hDevice, RIDI_DEVICEINFO, &info, &size) == static_cast<uint32_t>(-1)) {
            ReportWindowsError("<RI> Failed to get device info:\r\n%s", true);
            continue;
        }
        if (!HidDevice::IsJoystickUsage(info.hid.usUsagePage, info.hid.usUsage))
            continue;
        char16_t name[kMaxDeviceName] = {};
        size = kMaxDeviceName;
        if (GetRawInputDeviceInfoW(device.hDevice, RIDI_DEVICENAME, name, &size) == static_cast<uint32_t>(-1)) {
            ReportWindowsError("<RI> Failed to get device name:\r\n%s", true);
            continue;
        }
        name[kMaxDeviceName - 1] = 0;
        AddDevice(name, false);
    }
    return true;
}

void RawInputManager::Shutdown()
{
    UnloadXInput();
    m_Joysticks.clear();
    m_Devices.clear();
    m_Window = nullptr;
}

std::u16string RawInputManager::NormalizeDeviceName(const char16_t* name)
{
    std::u16string path;
    for (size_t index = 0; name && name[index] && index < kMaxDeviceName; ++index)
        path.push_back(name[index]);
    if (path.size() >= 3 && path[0] == u'\\' && path[1] == u'?' && path[2] == u'?')
        path[1] = u'\\';
    return path;
}

HidDevice* RawInputManager::FindDevice(const std::u16string& path) const
{
    for (const auto& device : m_Devices)
        if (SameDevicePath(device->GetPath(), path))
            return device.get();
    return nullptr;
}

uint32_t RawInputManager::CollectXInputSlotsInUse() const
{
    uint32_t slots = 0;
    for (const auto& [number, state] : m_Joysticks) {
        if (state->kind != JoystickState::kXInput)
            continue;
        const bool closed = std::any_of(m_Devices.begin(), m_Devices.end(), [number = number](const auto& device) {
            return device->GetJoystickNumber() == number && !device->IsOpen();
        });
        if (!closed && state->xinputUserIndex < 32)
            slots |= 1u << state->xinputUserIndex;
    }
    return slots;
}

bool RawInputManager::AddDevice(const char16_t* name, bool notify)
{
    const std::u16string path = NormalizeDeviceName(name);
    const uint32_t slotsInUse = CollectXInputSlotsInUse();
    if (notify) {
        if (HidDevice* known = FindDevice(path)) {
            if (!known->Open(path, slotsInUse))
                return false;
            m_Joysticks[known->GetJoystickNumber()] = known->GetState();
            ReportMessage(FormatString("Joystick reconnected (\"%s\").", known->GetProductName().c_str()).c_str(), 0,
                          "", __LINE__, kReportLog);
            return true;
        }
    }
    auto device = std::make_shared<HidDevice>(m_NextJoystickNumber);
    if (!device->Open(path, slotsInUse))
        return true;
    m_Devices.push_back(device);
    m_Joysticks[device->GetJoystickNumber()] = device->GetState();
    ++m_NextJoystickNumber;
    if (notify)
        ReportMessage(FormatString("Joystick connected (\"%s\").", device->GetProductName().c_str()).c_str(), 0, "",
                      __LINE__, kReportLog);
    return true;
}

bool RawInputManager::OnDeviceChange(const char16_t* deviceName, bool arrived)
{
    if (arrived)
        return AddDevice(deviceName, true);
    HidDevice* device = FindDevice(NormalizeDeviceName(deviceName));
    if (device && device->IsOpen()) {
        const std::string product = device->GetProductName();
        device->Close();
        ORBEL_WARNING(FormatString("Joystick disconnected (\"%s\").", product.c_str()).c_str());
    }
    return true;
}

bool RawInputManager::GetJoystickNames(std::vector<std::string>& names) const
{
    int highest = -1;
    for (const auto& device : m_Devices)
        highest = std::max(highest, device->GetJoystickNumber());
    names.assign(static_cast<size_t>(highest + 1), std::string());
    for (const auto& device : m_Devices)
        if (device->IsOpen())
            names[static_cast<size_t>(device->GetJoystickNumber())] = device->GetProductName();
    return true;
}

bool RawInputManager::Poll()
{
    m_Touches.ResolveQuickTaps();
    SimulateMouseWithTouches(0);
    bool ok = true;
    // A copy: a poll that finds its device gone closes it, nothing leaves the list.
    for (const auto& device : m_Devices)
        ok = device->PollDevice() && ok;
    return ok;
}

void RawInputManager::HandOverJoysticks(InputManager& input)
{
    for (const auto& [number, state] : m_Joysticks) {
        for (int axis = 0; axis < kJoystickStateAxisCount; ++axis)
            input.SetJoystickPosition(number + 1, axis, state->axes[static_cast<size_t>(axis)]);
        for (const auto& [button, pressed] : state->buttonEvents) {
            if (button < 0 || button >= kJoystickButtonKeyCount)
                continue;
            const int common = m_CommonButtonKeys[static_cast<size_t>(button)];
            const int own = state->buttonKeys[static_cast<size_t>(button)];
            if (IsUsableKey(common))
                input.SetKeyState(common, pressed);
            if (IsUsableKey(own))
                input.SetKeyState(own, pressed);
        }
    }
}

void RawInputManager::ReleaseJoysticks()
{
    InputManager* input = GetInputManager();
    for (const auto& [number, state] : m_Joysticks) {
        state->axes.fill(0.0f);
        state->buttonEvents.clear();
        if (!input)
            continue;
        for (int axis = 0; axis < kJoystickStateAxisCount; ++axis)
            input->SetJoystickPosition(number + 1, axis, 0.0f);
        for (int button = 0; button < kJoystickButtonKeyCount; ++button) {
            if (IsUsableKey(m_CommonButtonKeys[static_cast<size_t>(button)]))
                input->SetKeyState(m_CommonButtonKeys[static_cast<size_t>(button)], false);
            if (IsUsableKey(state->buttonKeys[static_cast<size_t>(button)]))
                input->SetKeyState(state->buttonKeys[static_cast<size_t>(button)], false);
        }
    }
}

void RawInputManager::ClearPending()
{
    m_MotionX = m_MotionY = m_WheelX = m_WheelY = 0.0f;
    m_KeyQueue.clear();
    for (const auto& [number, state] : m_Joysticks)
        state->buttonEvents.clear();
}

void RawInputManager::SetActive(bool active)
{
    if (active) {
        m_Active = true;
        m_MotionX = m_MotionY = m_WheelX = m_WheelY = 0.0f;
        for (const auto& device : m_Devices)
            device->Reset(true);
        return;
    }
    for (const auto& device : m_Devices)
        device->Reset(false);
    m_Active = false;
    ClearPending();
    ReleaseJoysticks();
    InputManager* input = GetInputManager();
    if (!input)
        return;
    input->SetMouseDelta(Vector2f());
    input->SetMouseScrollDelta(Vector2f());
    for (int code = kFirstMouseButtonKey; code <= kLastMouseButtonKey; ++code)
        input->SetKeyState(code, false);
    for (int code = 0; code < kFirstMouseButtonKey; ++code)
        input->SetKeyState(code, false);
}

bool RawInputManager::SetWindow(bool, WindowHandle window)
{
    m_Window = window;
    return true;
}

bool RawInputManager::Update(bool discard)
{
    if (!discard)
        UpdateMousePosition(m_Window);
    if (!m_Active)
        return true;
    if (!Poll())
        return false;
    InputManager* input = GetInputManager();
    if (!discard && input) {
        input->SetMouseDelta(Vector2f(m_MotionX * 0.5f, m_MotionY * -0.5f));
        input->SetMouseScrollDelta(Vector2f(m_WheelX, m_WheelY));
        if (!input->IsEatingKeyPresses())
            for (const auto& [code, down] : m_KeyQueue)
                input->SetKeyState(code, down);
        HandOverJoysticks(*input);
    }
    ClearPending();
    return true;
}

void RawInputManager::OnKeyMessage(WindowHandle, uint32_t, uintptr_t virtualKey, intptr_t lParam)
{
    const bool down = (lParam & kKeyTransitionBit) == 0;
    const bool extended = (lParam & kKeyExtendedBit) != 0;
    switch (virtualKey) {
    case 0x0D:
        m_KeyQueue.emplace_back(extended ? kKeypadEnterKey : kReturnKey, down);
        return;
    case VK_SHIFT:
        m_KeyQueue.emplace_back(kLeftShiftKey, IsAsyncDown(VK_LSHIFT));
        m_KeyQueue.emplace_back(kRightShiftKey, IsAsyncDown(VK_RSHIFT));
        return;
    case VK_CONTROL:
        if (extended) {
            m_KeyQueue.emplace_back(kRightControlKey, down);
            return;
        }
        // Alt Graph arrives as Control with the context bit, then Alt.
        if (lParam & kKeyContextBit)
            m_KeyQueue.emplace_back(kAltGrKey, down);
        m_KeyQueue.emplace_back(kLeftControlKey, down);
        return;
    case VK_MENU:
        if (extended) {
            m_KeyQueue.emplace_back(kAltGrKey, down);
            m_KeyQueue.emplace_back(kRightAltKey, down);
        } else {
            m_KeyQueue.emplace_back(kLeftAltKey, down);
        }
        return;
    default:
        if (virtualKey > 255)
            return;
        if (const int code = VirtualKeyToKeyCode(static_cast<int>(virtualKey)))
            m_KeyQueue.emplace_back(code, down);
        return;
    }
}

int RawInputManager::OnRawInput(WindowHandle, uint32_t, uintptr_t, intptr_t rawInputHandle)
{
    RawMouseInput record;
    if (!GetRawInputData(rawInputHandle, record)) {
        constexpr int kInvalidHandle = 6;
        ORBEL_ERROR(
            FormatString("<RI> Failed to get input data:\r\n%s", FormatWindowsError(kInvalidHandle).c_str()).c_str());
        return 0;
    }
    if (record.flags == MOUSE_MOVE_RELATIVE) {
        m_MotionX += static_cast<float>(record.lastX);
        m_MotionY += static_cast<float>(record.lastY);
    }
    const float notch = static_cast<float>(std::clamp<int>(record.buttonData, -1, 1));
    if (record.buttonFlags & RI_MOUSE_WHEEL)
        m_WheelY += notch;
    if (record.buttonFlags & RI_MOUSE_HWHEEL)
        m_WheelX += notch;
    return 0;
}
