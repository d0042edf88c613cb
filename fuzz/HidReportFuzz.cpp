// A joystick's report descriptor and its input reports from arbitrary bytes, through the HID stand-in, the device's
// open, its polls and the raw-input manager's hand-over to the input manager. Layout of the input: top-level usage
// page and usage, a flags byte (bit 0: an XInput path with a connected pad), the numbers of button and value caps,
// the caps, then reports, each a 16-bit length and its bytes.
#include "FuzzSupport.h"
#include "Platform/Input/HidDevices.h"
#include "Platform/Input/XInput.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Input/RawInputManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
constexpr size_t kMaxCaps = 32;
constexpr size_t kMaxReports = 256;

class HidFuzzInput
{
public:
    HidFuzzInput(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Has(size_t bytes) const { return m_Size - m_At >= bytes; }
    uint32_t Take(size_t bytes)
    {
        uint32_t value = 0;
        for (size_t byte = 0; byte < bytes && m_At < m_Size; ++byte)
            value |= uint32_t(m_Data[m_At++]) << (8 * byte);
        return value;
    }
    std::vector<uint8_t> TakeBytes(size_t count)
    {
        const size_t taken = std::min(count, m_Size - m_At);
        std::vector<uint8_t> bytes(m_Data + m_At, m_Data + m_At + taken);
        m_At += taken;
        return bytes;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

HidDeviceDescription ReadDescription(HidFuzzInput& input, bool& xinput)
{
    HidDeviceDescription description;
    description.usagePage = static_cast<uint16_t>(input.Take(1));
    description.usage = static_cast<uint16_t>(input.Take(1));
    xinput = (input.Take(1) & 1) != 0;
    description.path = xinput ? u"\\\\?\\HID#VID_0001&PID_0002&IG_00#fuzz" : u"\\\\?\\HID#VID_0001&PID_0002#fuzz";
    description.product = "Fuzz Pad";
    const size_t buttons = std::min<size_t>(input.Take(1), kMaxCaps);
    const size_t values = std::min<size_t>(input.Take(1), kMaxCaps);
    for (size_t cap = 0; cap < buttons && input.Has(5); ++cap) {
        HIDP_BUTTON_CAPS button;
        button.UsagePage = 9;
        button.IsRange = input.Take(1) & 1;
        const uint16_t first = static_cast<uint16_t>(input.Take(2));
        const uint16_t last = static_cast<uint16_t>(input.Take(2));
        button.Range.DataIndexMin = button.NotRange.DataIndex = first;
        button.Range.DataIndexMax = last;
        description.buttons.push_back(button);
    }
    for (size_t cap = 0; cap < values && input.Has(17); ++cap) {
        HIDP_VALUE_CAPS value;
        value.UsagePage = description.usagePage;
        value.IsRange = input.Take(1) & 1;
        value.Range.UsageMin = value.NotRange.Usage = static_cast<uint16_t>(input.Take(2));
        value.Range.UsageMax = static_cast<uint16_t>(input.Take(2));
        value.Range.DataIndexMin = value.NotRange.DataIndex = static_cast<uint16_t>(input.Take(2));
        value.Range.DataIndexMax = static_cast<uint16_t>(input.Take(2));
        value.LogicalMin = static_cast<int32_t>(input.Take(4));
        value.LogicalMax = static_cast<int32_t>(input.Take(4));
        description.values.push_back(value);
    }
    return description;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPlayerClassCallbacks);
    ResetHidDevices();
    ResetXInputPads();
    SetXInputLibraryTable({{"xinput1_3.dll", true}});
    HidFuzzInput input(data, size);
    bool xinput = false;
    const HidDeviceDescription description = ReadDescription(input, xinput);
    if (xinput)
        SetXInputPad(0, {true, 128, 255});
    if (!AttachHidDevice(description))
        return 0;

    auto* inputManager = static_cast<InputManager*>(
        ProduceObject(InputManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    inputManager->MakeDefaultAxes();
    ManagerContext::Get().SetManager(ManagerContext::kInputManager, inputManager);
    {
        RawInputManager manager;
        if (manager.Initialize(nullptr)) {
            manager.SetActive(true);
            for (size_t report = 0; report < kMaxReports && input.Has(2); ++report) {
                const std::vector<uint8_t> bytes = input.TakeBytes(input.Take(2));
                QueueHidReport(description.path, bytes);
                if (report % 8 == 7) {
                    manager.Update(false);
                    inputManager->ProcessInput(1.0 / 60.0);
                    inputManager->ClearFrameInput();
                }
            }
            manager.Update(false);
            std::vector<std::string> names;
            manager.GetJoystickNames(names);
            manager.SetActive(false);
        }
    }
    ManagerContext::Get().SetManager(ManagerContext::kInputManager, nullptr);
    DeleteObject(inputManager);
    ResetHidDevices();
    ResetXInputLibraryTable();
    return 0;
}
