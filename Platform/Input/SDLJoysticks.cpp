#include "Platform/Input/SDLJoysticks.h"

#include "Platform/Input/XInput.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {
constexpr int kDescribedAxes = 8;
constexpr int kMaxHats = 8;
constexpr int kMaxButtons = 256;
constexpr uint16_t kDesktopPage = 1;
constexpr uint16_t kButtonPage = 9;
constexpr uint16_t kHatSwitch = 0x39;
constexpr int32_t kHatCentred = 8;

struct SDLPad
{
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
    HidDeviceDescription description;
    std::vector<int16_t> axes;
    std::vector<uint8_t> hats;
    std::vector<bool> buttons;
    int xinputIndex = -1;
    // Reports were queued since the XInput pad was last brought up to date.
    bool changed = false;
};

bool g_JoysticksStarted = false;
// Kept to the end of the process: the exit handler that closes the pads runs after static destructors.
std::map<SDL_JoystickID, SDLPad>& Pads()
{
    static auto* pads = new std::map<SDL_JoystickID, SDLPad>();
    return *pads;
}

std::u16string MakePath(SDL_Joystick* joystick, bool gameController)
{
    char path[160];
    std::snprintf(path, sizeof(path), "\\\\?\\HID#VID_%04X&PID_%04X%s#%d#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                  SDL_JoystickGetVendor(joystick), SDL_JoystickGetProduct(joystick), gameController ? "&IG_00" : "",
                  static_cast<int>(SDL_JoystickInstanceID(joystick)));
    const WideString wide = Utf8ToWide(path);
    return std::u16string(wide.begin(), wide.end());
}

void UpdateXInputPad(const SDLPad& pad)
{
    if (pad.xinputIndex < 0 || !pad.controller)
        return;
    XInputPad state;
    state.connected = true;
    state.leftTrigger = SDLTriggerToXInput(SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.rightTrigger =
        SDLTriggerToXInput(SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    SetXInputPad(static_cast<uint32_t>(pad.xinputIndex), state);
}

// Opens the joystick at the device index and attaches it; the path, or empty when it is already attached or
// cannot be opened.
std::u16string Attach(int deviceIndex)
{
    if (Pads().count(SDL_JoystickGetDeviceInstanceID(deviceIndex)))
        return {};
    SDLPad pad;
    if (SDL_IsGameController(deviceIndex)) {
        pad.controller = SDL_GameControllerOpen(deviceIndex);
        pad.joystick = pad.controller ? SDL_GameControllerGetJoystick(pad.controller) : nullptr;
    } else {
        pad.joystick = SDL_JoystickOpen(deviceIndex);
    }
    if (!pad.joystick)
        return {};
    const char* name = SDL_JoystickName(pad.joystick);
    const bool gameController = pad.controller != nullptr;
    pad.axes.assign(static_cast<size_t>(std::max(0, SDL_JoystickNumAxes(pad.joystick))), 0);
    pad.hats.assign(static_cast<size_t>(std::clamp(SDL_JoystickNumHats(pad.joystick), 0, kMaxHats)), 0);
    pad.buttons.assign(static_cast<size_t>(std::clamp(SDL_JoystickNumButtons(pad.joystick), 0, kMaxButtons)), false);
    for (size_t axis = 0; axis < pad.axes.size(); ++axis)
        pad.axes[axis] = SDL_JoystickGetAxis(pad.joystick, static_cast<int>(axis));
    pad.description = DescribeSDLJoystick(MakePath(pad.joystick, gameController), name ? name : "", gameController,
                                          static_cast<int>(pad.axes.size()), static_cast<int>(pad.hats.size()),
                                          static_cast<int>(pad.buttons.size()));
    if (!AttachHidDevice(pad.description)) {
        if (pad.controller)
            SDL_GameControllerClose(pad.controller);
        else
            SDL_JoystickClose(pad.joystick);
        return {};
    }
    if (gameController)
        pad.xinputIndex = FindUnusedXInputPad();
    UpdateXInputPad(pad);
    const std::u16string path = pad.description.path;
    Pads()[SDL_JoystickInstanceID(pad.joystick)] = std::move(pad);
    return path;
}

void Detach(SDL_JoystickID instance, bool notify)
{
    auto found = Pads().find(instance);
    if (found == Pads().end())
        return;
    SDLPad pad = std::move(found->second);
    Pads().erase(found);
    if (pad.xinputIndex >= 0)
        SetXInputPad(static_cast<uint32_t>(pad.xinputIndex), XInputPad());
    DetachHidDevice(pad.description.path);
    if (pad.controller)
        SDL_GameControllerClose(pad.controller);
    else
        SDL_JoystickClose(pad.joystick);
    if (notify)
        BroadcastHidDeviceChange(pad.description.path, false);
}

// The report of a derived descriptor (buttons first in data-index order, then the described axes and the hats):
// the report ID, the values as little-endian int32, one bit per button.
std::vector<uint8_t> WriteReport(size_t describedAxes, const std::vector<int16_t>& axes, size_t hatCount,
                                 const std::vector<uint8_t>& hats, const std::vector<bool>& buttons)
{
    const size_t values = describedAxes + hatCount;
    std::vector<uint8_t> report(1 + 4 * values + (buttons.size() + 7) / 8, 0);
    for (size_t slot = 0; slot < values; ++slot) {
        const size_t hat = slot - describedAxes;
        const int32_t raw = slot < describedAxes ? SDLAxisToRaw(slot < axes.size() ? axes[slot] : 0)
                                                 : SDLHatToDirection(hat < hats.size() ? hats[hat] : 0);
        for (size_t byte = 0; byte < 4; ++byte)
            report[1 + 4 * slot + byte] = static_cast<uint8_t>(static_cast<uint32_t>(raw) >> (8 * byte));
    }
    uint8_t* bits = report.data() + 1 + 4 * values;
    for (size_t button = 0; button < buttons.size(); ++button)
        if (buttons[button])
            bits[button / 8] = static_cast<uint8_t>(bits[button / 8] | (1u << (button % 8)));
    return report;
}

void QueueState(SDLPad& pad)
{
    const size_t describedAxes = std::min<size_t>(pad.axes.size(), kDescribedAxes);
    QueueHidReport(pad.description.path, WriteReport(describedAxes, pad.axes, pad.hats.size(), pad.hats, pad.buttons));
    pad.changed = true;
}

void HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_JOYDEVICEADDED: {
        const std::u16string path = Attach(event.jdevice.which);
        if (!path.empty())
            BroadcastHidDeviceChange(path, true);
        return;
    }
    case SDL_JOYDEVICEREMOVED:
        Detach(event.jdevice.which, true);
        return;
    case SDL_JOYAXISMOTION: {
        auto found = Pads().find(event.jaxis.which);
        if (found != Pads().end() && event.jaxis.axis < found->second.axes.size()) {
            found->second.axes[event.jaxis.axis] = event.jaxis.value;
            QueueState(found->second);
        }
        return;
    }
    case SDL_JOYHATMOTION: {
        auto found = Pads().find(event.jhat.which);
        if (found != Pads().end() && event.jhat.hat < found->second.hats.size()) {
            found->second.hats[event.jhat.hat] = event.jhat.value;
            QueueState(found->second);
        }
        return;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        auto found = Pads().find(event.jbutton.which);
        if (found != Pads().end() && event.jbutton.button < found->second.buttons.size()) {
            found->second.buttons[event.jbutton.button] = event.jbutton.state == SDL_PRESSED;
            QueueState(found->second);
        }
        return;
    }
    default:
        return; // the controller events repeat what the joystick events said
    }
}
} // namespace

bool StartSDLJoysticks()
{
    if (g_JoysticksStarted)
        return true;
    constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
    // HID reads go on whichever window has the focus; the input layer itself drops input while inactive.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(kSubsystems) != 0)
        return false;
    static const bool s_QuitAtExit = std::atexit([] {
                                         StopSDLJoysticks();
                                         SDL_QuitSubSystem(kSubsystems);
                                     }) == 0;
    (void)s_QuitAtExit;
    g_JoysticksStarted = true;
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        Attach(index);
    return true;
}

bool AreSDLJoysticksStarted()
{
    return g_JoysticksStarted;
}

void PumpSDLJoysticks()
{
    if (!g_JoysticksStarted)
        return;
    SDL_Event events[32];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1)) > 0)
        for (int index = 0; index < count; ++index)
            HandleEvent(events[index]);
    // The triggers once per pump: the controller's getters cost more than a report.
    for (auto& [instance, pad] : Pads())
        if (pad.changed) {
            UpdateXInputPad(pad);
            pad.changed = false;
        }
}

void StopSDLJoysticks()
{
    std::vector<SDL_JoystickID> instances;
    for (const auto& [instance, pad] : Pads())
        instances.push_back(instance);
    for (SDL_JoystickID instance : instances)
        Detach(instance, false);
}

HidDeviceDescription DescribeSDLJoystick(const std::u16string& path, const std::string& product, bool gameController,
                                         int axes, int hats, int buttons)
{
    HidDeviceDescription description;
    description.path = path;
    description.product = product;
    description.usagePage = kDesktopPage;
    description.usage = gameController ? 5 : 4;
    buttons = std::clamp(buttons, 0, kMaxButtons);
    uint16_t dataIndex = 0;
    if (buttons > 0) {
        HIDP_BUTTON_CAPS range;
        range.UsagePage = kButtonPage;
        range.IsRange = true;
        range.Range.UsageMin = 1;
        range.Range.UsageMax = static_cast<uint16_t>(buttons);
        range.Range.DataIndexMin = 0;
        range.Range.DataIndexMax = static_cast<uint16_t>(buttons - 1);
        description.buttons.push_back(range);
        dataIndex = static_cast<uint16_t>(buttons);
    }
    const auto addValue = [&](uint16_t usage, int32_t maximum, uint16_t bits) {
        HIDP_VALUE_CAPS value;
        value.UsagePage = kDesktopPage;
        value.BitSize = bits;
        value.LogicalMin = 0;
        value.LogicalMax = maximum;
        value.NotRange.Usage = usage;
        value.NotRange.DataIndex = dataIndex++;
        value.HasNull = usage == kHatSwitch;
        description.values.push_back(value);
    };
    static const uint16_t kAxisUsages[kDescribedAxes] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
    for (int axis = 0; axis < std::clamp(axes, 0, kDescribedAxes); ++axis)
        addValue(kAxisUsages[axis], 65535, 16);
    for (int hat = 0; hat < std::clamp(hats, 0, kMaxHats); ++hat)
        addValue(kHatSwitch, 7, 4);
    return description;
}

std::vector<uint8_t> MakeSDLJoystickReport(const HidDeviceDescription& description, const std::vector<int16_t>& axes,
                                           const std::vector<uint8_t>& hats, const std::vector<bool>& buttons)
{
    size_t describedAxes = 0;
    for (const HIDP_VALUE_CAPS& value : description.values)
        describedAxes += value.NotRange.Usage == kHatSwitch ? 0 : 1;
    std::vector<bool> held = buttons;
    held.resize(description.buttons.empty() ? 0 : description.buttons[0].Range.DataIndexMax + 1u, false);
    return WriteReport(describedAxes, axes, description.values.size() - describedAxes, hats, held);
}

int32_t SDLAxisToRaw(int16_t value)
{
    return static_cast<int32_t>(value) + 32768;
}

int32_t SDLHatToDirection(uint8_t mask)
{
    switch (mask) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 1;
    case SDL_HAT_RIGHT:
        return 2;
    case SDL_HAT_RIGHTDOWN:
        return 3;
    case SDL_HAT_DOWN:
        return 4;
    case SDL_HAT_LEFTDOWN:
        return 5;
    case SDL_HAT_LEFT:
        return 6;
    case SDL_HAT_LEFTUP:
        return 7;
    default:
        return kHatCentred;
    }
}

uint8_t SDLTriggerToXInput(int16_t value)
{
    return static_cast<uint8_t>(std::clamp<int>(value, 0, 32767) * 255 / 32767);
}
