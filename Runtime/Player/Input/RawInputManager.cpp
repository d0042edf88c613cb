#include "Runtime/Player/Input/RawInputManager.h"

#include "Platform/Input/InputDevices.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <algorithm>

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

bool RawInputManager::Initialize(WindowHandle window)
{
    Shutdown();
    m_Window = window;
    m_KeyQueue.reserve(kReservedKeyQueue);
    PrintToLog("<RI> Input initialized.\r\n");
    return true;
}

void RawInputManager::Shutdown()
{
    m_Window = nullptr;
}

void RawInputManager::ClearPending()
{
    m_MotionX = m_MotionY = m_WheelX = m_WheelY = 0.0f;
    m_KeyQueue.clear();
}

void RawInputManager::SetActive(bool active)
{
    if (active) {
        m_Active = true;
        m_MotionX = m_MotionY = m_WheelX = m_WheelY = 0.0f;
        return;
    }
    m_Active = false;
    ClearPending();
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
