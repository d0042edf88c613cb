#pragma once

#include "Platform/Input/HidDevices.h"

#include <cstdint>
#include <string>
#include <vector>

// SDL2's joysticks and game controllers as HID devices of the stand-in. Each joystick gets a derived descriptor:
// axes 0 to 5 are desktop usages X to Rz, the next two slider and dial (logical range 0 to 65535); hats are hat
// switches (0 to 7 clockwise from up; centred reads 8, out of range); buttons form one range; the top-level usage
// is game pad (5) for game controllers, else joystick (4); the product is SDL2's name. Every axis, hat or button
// event queues one report of the joystick's state. Game controllers also take an XInput user index, with SDL2's
// trigger axes as the pad's triggers, and their paths carry "IG_".

// Starts SDL2's joystick and game-controller subsystems (they stop at exit) and attaches the joysticks present,
// without notifications. False when SDL2 cannot start them.
bool StartSDLJoysticks();
bool AreSDLJoysticksStarted();
// Takes SDL2's joystick and controller events: arrivals and removals attach and detach devices and broadcast
// WM_DEVICECHANGE; state changes queue reports.
void PumpSDLJoysticks();
// Detaches every joystick and closes SDL2's handles (tests).
void StopSDLJoysticks();

// The description a joystick with these counts gets (axes past 8 are not described).
HidDeviceDescription DescribeSDLJoystick(const std::u16string& path, const std::string& product, bool gameController,
                                         int axes, int hats, int buttons);
// One report of that description: SDL2's axis values (-32768 to 32767), hat masks and button states.
std::vector<uint8_t> MakeSDLJoystickReport(const HidDeviceDescription& description, const std::vector<int16_t>& axes,
                                           const std::vector<uint8_t>& hats, const std::vector<bool>& buttons);
// SDL2's axis as the descriptor's raw value, a hat mask as its direction value, a trigger as XInput's 0 to 255.
int32_t SDLAxisToRaw(int16_t value);
int32_t SDLHatToDirection(uint8_t mask);
uint8_t SDLTriggerToXInput(int16_t value);
