#include "Platform/Input/TouchInput.h"

#include "Platform/Win32/ErrorCodes.h"
#include "Platform/Win32/Window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {
struct TouchState
{
    std::set<WindowHandle> registered;
    std::map<intptr_t, std::vector<TOUCHINPUT>> open;
    intptr_t nextHandle = 1;
    bool hidden = false;
};

TouchState& TouchInputState()
{
    static TouchState state;
    return state;
}
} // namespace

void* GetTouchProcAddress(const char* name)
{
    if (TouchInputState().hidden || !name)
        return nullptr;
    if (std::strcmp(name, "RegisterTouchWindow") == 0)
        return reinterpret_cast<void*>(&RegisterTouchWindow);
    if (std::strcmp(name, "GetTouchInputInfo") == 0)
        return reinterpret_cast<void*>(&GetTouchInputInfo);
    if (std::strcmp(name, "CloseTouchInputHandle") == 0)
        return reinterpret_cast<void*>(&CloseTouchInputHandle);
    return nullptr;
}

void SetTouchEntryPointsHidden(bool hidden)
{
    TouchInputState().hidden = hidden;
}

bool RegisterTouchWindow(WindowHandle window, uint32_t)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    TouchInputState().registered.insert(window);
    return true;
}

bool IsTouchWindow(WindowHandle window)
{
    return TouchInputState().registered.count(window) != 0 && IsWindow(window);
}

bool GetTouchInputInfo(intptr_t touchInput, uint32_t count, TOUCHINPUT* inputs, int size)
{
    if (size != static_cast<int>(sizeof(TOUCHINPUT)) || (count > 0 && !inputs)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto found = TouchInputState().open.find(touchInput);
    if (found == TouchInputState().open.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const size_t copied = std::min<size_t>(count, found->second.size());
    std::copy_n(found->second.begin(), copied, inputs);
    return true;
}

bool CloseTouchInputHandle(intptr_t touchInput)
{
    if (TouchInputState().open.erase(touchInput) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

bool SendTouchInput(WindowHandle window, const std::vector<TOUCHINPUT>& points, uint32_t announced)
{
    if (!IsTouchWindow(window) || points.empty())
        return false;
    TouchState& state = TouchInputState();
    const intptr_t handle = state.nextHandle++;
    state.open[handle] = points;
    const uint32_t count = announced > 0 ? announced : static_cast<uint32_t>(points.size());
    if (!PostMessageW(window, WM_TOUCH, count & 0xFFFF, handle)) {
        state.open.erase(handle);
        return false;
    }
    return true;
}

int GetOpenTouchInputCount()
{
    return static_cast<int>(TouchInputState().open.size());
}

void ResetTouchInput()
{
    TouchInputState() = TouchState();
}
