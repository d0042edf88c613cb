#pragma once

#include "Platform/Win32/WindowMessage.h"

#include <cstdint>
#include <utility>
#include <vector>

// The one object through which the window's keyboard and raw mouse input reach the input manager once per
// frame: key transitions queued from key messages, relative motion and wheel notches from raw mouse records.
class RawInputManager
{
public:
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
    bool Poll() { return true; }

private:
    void ClearPending();

    float m_MotionX = 0.0f;
    float m_MotionY = 0.0f;
    float m_WheelX = 0.0f;
    float m_WheelY = 0.0f;
    std::vector<std::pair<int, bool>> m_KeyQueue;
    WindowHandle m_Window = nullptr;
    bool m_Active = false;
};
