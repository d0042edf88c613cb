#include "Runtime/Player/Input/XInputLoader.h"

#include "Platform/Win32/ErrorCodes.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

namespace {
XInputModule g_XInputModule = nullptr;
XInputGetStateFunction g_XInputGetState = nullptr;
} // namespace

bool LoadXInput()
{
    g_XInputModule = LoadXInputLibrary("xinput1_3.dll");
    if (!g_XInputModule) {
        PrintToLog("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n");
        g_XInputModule = LoadXInputLibrary("xinput9_1_0.dll");
        if (!g_XInputModule) {
            PrintToLog(
                "XInput9_1_0.dll not found either. XInput-based controllers will not have full functionality.\n");
            return false;
        }
    }
    g_XInputGetState = reinterpret_cast<XInputGetStateFunction>(GetXInputProcAddress(g_XInputModule, "XInputGetState"));
    if (!g_XInputGetState) {
        PrintToLog("XInputGetState not found in the XInput DLL.\n");
        FreeXInputLibrary(g_XInputModule);
        g_XInputModule = nullptr;
        return false;
    }
    return true;
}

void UnloadXInput()
{
    g_XInputGetState = nullptr;
    if (g_XInputModule) {
        FreeXInputLibrary(g_XInputModule);
        g_XInputModule = nullptr;
    }
}

uint32_t GetXInputState(uint32_t userIndex, XINPUT_STATE* state)
{
    if (!g_XInputGetState)
        return static_cast<uint32_t>(ERROR_DEVICE_NOT_CONNECTED);
    return g_XInputGetState(userIndex, state);
}

bool IsXInputDevicePath(std::u16string_view path)
{
    return path.find(u"IG_") != std::u16string_view::npos || path.find(u"ig_") != std::u16string_view::npos;
}

bool FindFreeXInputSlot(uint32_t slotsInUse, uint32_t& index)
{
    if (!g_XInputGetState)
        return false;
    for (uint32_t user = 0; user < XUSER_MAX_COUNT; ++user) {
        if (slotsInUse & (1u << user))
            continue;
        XINPUT_STATE state;
        if (GetXInputState(user, &state) == 0) {
            index = user;
            return true;
        }
    }
    return false;
}
