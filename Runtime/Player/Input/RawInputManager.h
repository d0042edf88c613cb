#pragma once

#include "Platform/Win32/WindowMessage.h"
#include "Runtime/Player/Input/HidDevice.h"
#include "Runtime/Player/Input/TouchTracker.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class InputManager;

// The one object through which the window's keyboard, raw mouse and joystick input reach the input manager once
// per frame: key transitions queued from key messages, relative motion and wheel notches from raw mouse records,
// the joysticks and game pads (HidDevice), each with its joystick number for as long as the manager lives, and the
// touch tracker that the window's touch messages feed.
class RawInputManager
{
public:
    RawInputManager();
    ~RawInputManager();
    bool Initialize(WindowHandle window);
    void Shutdown();
    // Activation zeroes the accumulators; deactivation also releases every key and button of the input manager.
    void SetActive(bool active);
    bool IsActive() const { return m_Active; }
    bool SetWindow(bool flag, WindowHandle window);
    WindowHandle GetWindow() const { return m_Window; }
    // The frame's hand-over; with discard the pending input is dropped instead.
    bool Update(bool discard);
    void OnKeyMessage(WindowHandle window, uint32_t message, uintptr_t virtualKey, intptr_t lParam);
    int OnRawInput(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t rawInputHandle);
    // The touch step (quick taps, then touches driving the mouse), then polls every joystick; true when every poll
    // succeeded.
    bool Poll();
    // One entry per joystick number up to the highest; unplugged joysticks leave their entry empty.
    bool GetJoystickNames(std::vector<std::string>& names) const;
    // A device arrived or left (a device-change broadcast's name).
    bool OnDeviceChange(const char16_t* deviceName, bool arrived);
    // Opens the controller at the path; with notify a known path reopens its device under its old number.
    bool AddDevice(const char16_t* path, bool notify);

    // Key transitions queued since the last hand-over, oldest first.
    const std::vector<std::pair<int, bool>>& GetPendingKeys() const { return m_KeyQueue; }
    TouchTracker& GetTouchTracker() { return m_Touches; }
    const TouchTracker& GetTouchTracker() const { return m_Touches; }
    const std::vector<std::shared_ptr<HidDevice>>& GetDevices() const { return m_Devices; }
    const std::map<int, std::shared_ptr<JoystickState>>& GetJoysticks() const { return m_Joysticks; }
    // The kernel form of a device name ("\??\...") as its Win32 form, at most 1024 characters.
    static std::u16string NormalizeDeviceName(const char16_t* name);

private:
    void ClearPending();
    bool EnumerateControllers();
    void HandOverJoysticks(InputManager& input);
    void ReleaseJoysticks();
    uint32_t CollectXInputSlotsInUse() const;
    HidDevice* FindDevice(const std::u16string& path) const;

    float m_MotionX = 0.0f;
    float m_MotionY = 0.0f;
    float m_WheelX = 0.0f;
    float m_WheelY = 0.0f;
    std::vector<std::pair<int, bool>> m_KeyQueue;
    std::map<int, std::shared_ptr<JoystickState>> m_Joysticks;
    WindowHandle m_Window = nullptr;
    std::array<int, kJoystickButtonKeyCount> m_CommonButtonKeys{};
    bool m_Active = false;
    std::vector<std::shared_ptr<HidDevice>> m_Devices;
    int m_NextJoystickNumber = 0;
    TouchTracker m_Touches;
};
