#pragma once

#include "Platform/Input/XInput.h"

#include <cstdint>
#include <string_view>

// XInput, loaded at run time so that the player starts without it: game pads that XInput serves get a user index
// and their triggers are read through it. Main thread only, loaded and unloaded with the joystick system.

// True when XInputGetState is available (XInput 1.3, else 9.1.0).
bool LoadXInput();
void UnloadXInput();
// ERROR_DEVICE_NOT_CONNECTED (1167) while XInput is not loaded.
uint32_t GetXInputState(uint32_t userIndex, XINPUT_STATE* state);
// Paths of HID devices that XInput also serves carry "IG_" (or "ig_").
bool IsXInputDevicePath(std::u16string_view path);
// The first user index not in the mask whose pad is connected; false when none or XInput is not loaded.
bool FindFreeXInputSlot(uint32_t slotsInUse, uint32_t& index);
