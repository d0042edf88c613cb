#include "Runtime/Player/Input/HidDevice.h"

#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Player/Input/XInputLoader.h"
#include "Runtime/Player/Settings/KeyNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kMaxPollPasses = 1000;
constexpr size_t kProductStringBytes = 512;
constexpr size_t kReservedButtonEvents = 256;
// More data indices than a report can number are not expanded.
constexpr size_t kMaxExpandedIndices = 65536;
constexpr uint16_t kDesktopPage = 1;
constexpr uint16_t kSimulationPage = 2;
constexpr uint32_t kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr float kDiagonal = 0.70710677f;

// Axis pairs of the eight hat directions, clockwise from up.
constexpr float kHatDirections[8][2] = {
    {0.0f, 1.0f},  {kDiagonal, kDiagonal},   {1.0f, 0.0f},  {kDiagonal, -kDiagonal},
    {0.0f, -1.0f}, {-kDiagonal, -kDiagonal}, {-1.0f, 0.0f}, {-kDiagonal, kDiagonal}};

enum ValueKind : uint16_t
{
    kAxisValue = 0,
    kSliderValue = 1,
    kHatValue = 2,
};

struct ValueRecord
{
    uint16_t kind = kAxisValue;
    uint16_t index = 0;
    uint32_t dataIndex = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

struct ValueCounts
{
    int sliders = 0;
    int hats = 0;
};

int32_t LowBits(int32_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFFFF);
}

void AddSlider(uint32_t dataIndex, int32_t maximum, ValueCounts& counts, std::vector<ValueRecord>& records)
{
    if (counts.sliders >= 2)
        return;
    records.push_back({kSliderValue, static_cast<uint16_t>(counts.sliders++), dataIndex, 0, LowBits(maximum)});
}

// Classifies one value by the device's top-level page; values of no use add no record.
void ClassifyValue(uint16_t page, uint32_t usage, uint32_t dataIndex, int32_t minimum, int32_t maximum,
                   ValueCounts& counts, std::vector<ValueRecord>& records)
{
    if (page == kDesktopPage) {
        if (usage >= 0x30 && usage <= 0x35)
            records.push_back({kAxisValue, static_cast<uint16_t>(usage - 0x30), dataIndex, 0, LowBits(maximum)});
        else if (usage >= 0x36 && usage <= 0x38)
            AddSlider(dataIndex, maximum, counts, records);
        else if (usage == 0x39 && counts.hats < 4 && int64_t(maximum) == int64_t(minimum) + 7)
            records.push_back({kHatValue, static_cast<uint16_t>(counts.hats++), dataIndex, minimum, maximum});
    } else if (page == kSimulationPage) {
        if (usage == 0xBA)
            records.push_back({kAxisValue, 2, dataIndex, 0, LowBits(maximum)});
        else if (usage == 0xBB)
            AddSlider(dataIndex, maximum, counts, records);
    }
}

EngineString ErrorText(int error)
{
    return GetWindowsErrorText(error);
}
} // namespace

int JoystickButtonKeyCode(int joystickName, int button)
{
    char name[40];
    const int written = joystickName == 0
                            ? std::snprintf(name, sizeof(name), "joystick button %d", button)
                            : std::snprintf(name, sizeof(name), "joystick %d button %d", joystickName, button);
    return written > 0 && written < static_cast<int>(sizeof(name)) ? StringToKey(name) : -1;
}

JoystickState::JoystickState(int number) : joystickNumber(number)
{
    for (int button = 0; button < kJoystickButtonKeyCount; ++button)
        buttonKeys[static_cast<size_t>(button)] = JoystickButtonKeyCode(number + 1, button);
    buttonEvents.reserve(kReservedButtonEvents);
}

HidDevice::HidDevice(int joystickNumber) : m_JoystickNumber(joystickNumber)
{
}

HidDevice::~HidDevice()
{
    Close();
}

bool HidDevice::IsJoystickUsage(uint16_t usagePage, uint16_t usage)
{
    return (usagePage == kDesktopPage && (usage == 4 || usage == 5)) || usagePage == kSimulationPage;
}

bool HidDevice::Fail()
{
    Close();
    return false;
}

bool HidDevice::Open(const std::u16string& path, uint32_t slotsInUse)
{
    Close();
    m_Path = path;
    m_Handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, 0);
    if (m_Handle == INVALID_HANDLE_VALUE) {
        const int error = GetLastError();
        // Keyboards and mice are held by the system alone.
        if (error != ERROR_ACCESS_DENIED)
            ORBEL_ERROR(
                FormatString("<RI.Hid> Failed to create device file:\r\n %x %s", error, ErrorText(error).c_str())
                    .c_str());
        return false;
    }
    if (!HidD_GetPreparsedData(m_Handle, &m_Preparsed)) {
        const int error = GetLastError();
        m_Preparsed = nullptr;
        if (error != ERROR_INVALID_FUNCTION && error != ERROR_INVALID_PARAMETER)
            ORBEL_ERROR(FormatString("<RI.Hid> Failed to get preparsed data: %s", ErrorText(error).c_str()).c_str());
        return Fail();
    }
    char16_t product[kProductStringBytes / sizeof(char16_t)] = {};
    if (HidD_GetProductString(m_Handle, product, sizeof(product))) {
        product[std::size(product) - 1] = 0;
        m_ProductName = WideToUtf8(product).c_str();
    }
    HIDP_CAPS caps;
    const NTSTATUS status = HidP_GetCaps(m_Preparsed, &caps);
    if (status != HIDP_STATUS_SUCCESS) {
        ORBEL_ERROR(FormatString("<RI.Hid> Failed to get device caps (0x%.8x) for %s.", static_cast<uint32_t>(status),
                                 m_ProductName.c_str())
                        .c_str());
        return Fail();
    }
    if (!IsJoystickUsage(caps.UsagePage, caps.Usage))
        return Fail();
    m_Report.assign(caps.InputReportByteLength, 0);
    if (!ReadCaps(caps, caps.UsagePage))
        return Fail();
    const uint32_t dataListLength = HidP_MaxDataListLength(HidP_Input, m_Preparsed);
    if (dataListLength == 0) {
        ORBEL_ERROR("<RI.Hid> Failed to get maximum data list length.");
        return Fail();
    }
    m_DataList.assign(dataListLength, HIDP_DATA());
    m_State = std::make_shared<JoystickState>(m_JoystickNumber);
    uint32_t slot = 0;
    if (IsXInputDevicePath(path) && FindFreeXInputSlot(slotsInUse, slot)) {
        m_State->kind = JoystickState::kXInput;
        m_State->xinputUserIndex = slot;
    }
    CloseHandle(m_Handle);
    m_Handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
    if (m_Handle == INVALID_HANDLE_VALUE) {
        ORBEL_ERROR(
            FormatString("<RI.Hid> Failed to open asynchronous device handle:\r\n%s", ErrorText(GetLastError()).c_str())
                .c_str());
        return Fail();
    }
    m_Event = CreateEventW(nullptr, false, false, nullptr);
    if (!m_Event) {
        ORBEL_ERROR(FormatString("<RI.Hid> Failed to create input event for %s:\r\n%s", m_ProductName.c_str(),
                                 ErrorText(GetLastError()).c_str())
                        .c_str());
        return Fail();
    }
    bool pending = false;
    if (!StartRead(pending)) {
        ORBEL_ERROR(FormatString("<RI.Hid> Failed to start reading input report for %s:\r\n%s", m_ProductName.c_str(),
                                 ErrorText(GetLastError()).c_str())
                        .c_str());
        return Fail();
    }
    return true;
}

bool HidDevice::ReadCaps(const HIDP_CAPS& caps, uint16_t usagePage)
{
    std::vector<HIDP_BUTTON_CAPS> buttonCaps(caps.NumberInputButtonCaps);
    uint16_t count = caps.NumberInputButtonCaps;
    NTSTATUS status = HidP_GetButtonCaps(HidP_Input, buttonCaps.data(), &count, m_Preparsed);
    if (status != HIDP_STATUS_SUCCESS) {
        ORBEL_ERROR(FormatString("<RI.Hid> Failed to get button caps (0x%.8x) for %s.", static_cast<uint32_t>(status),
                                 m_ProductName.c_str())
                        .c_str());
        return false;
    }
    buttonCaps.resize(std::min<size_t>(count, buttonCaps.size()));
    int buttons = 0;
    size_t expanded = 0;
    const auto addButton = [&](uint32_t dataIndex) {
        if (expanded >= kMaxExpandedIndices)
            return false;
        ++expanded;
        m_Handlers.emplace(static_cast<uint16_t>(dataIndex), Handler{kButtonHandler, buttons++, 0, 0});
        return true;
    };
    for (const HIDP_BUTTON_CAPS& cap : buttonCaps) {
        if (!cap.IsRange) {
            addButton(cap.NotRange.DataIndex);
            continue;
        }
        for (uint32_t index = cap.Range.DataIndexMin; index <= cap.Range.DataIndexMax && addButton(index); ++index) {
        }
    }
    m_Buttons.assign(static_cast<size_t>(std::max(buttons, kJoystickButtonKeyCount)), false);
    m_PreviousButtons = m_Buttons;

    std::vector<HIDP_VALUE_CAPS> valueCaps(caps.NumberInputValueCaps);
    count = caps.NumberInputValueCaps;
    status = HidP_GetValueCaps(HidP_Input, valueCaps.data(), &count, m_Preparsed);
    if (status != HIDP_STATUS_SUCCESS) {
        ORBEL_ERROR(FormatString("<RI.Hid> Failed to get value caps (0x%.8x) for %s.", static_cast<uint32_t>(status),
                                 m_ProductName.c_str())
                        .c_str());
        return false;
    }
    valueCaps.resize(std::min<size_t>(count, valueCaps.size()));
    std::vector<ValueRecord> records;
    ValueCounts counts;
    for (const HIDP_VALUE_CAPS& cap : valueCaps) {
        if (!cap.IsRange) {
            ClassifyValue(usagePage, cap.NotRange.Usage, cap.NotRange.DataIndex, cap.LogicalMin, cap.LogicalMax, counts,
                          records);
            continue;
        }
        uint32_t usage = cap.Range.UsageMin;
        for (uint32_t index = cap.Range.DataIndexMin; index <= cap.Range.DataIndexMax; ++index) {
            if (expanded >= kMaxExpandedIndices)
                break;
            ++expanded;
            ClassifyValue(usagePage, usage, index, cap.LogicalMin, cap.LogicalMax, counts, records);
            if (usage < cap.Range.UsageMax)
                ++usage;
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const ValueRecord& a, const ValueRecord& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
    });
    int axis = 0;
    for (const ValueRecord& record : records) {
        const bool hat = record.kind == kHatValue;
        const Handler handler{hat ? kHatHandler : kAxisHandler, axis, record.minimum, record.maximum};
        if (!m_Handlers.emplace(static_cast<uint16_t>(record.dataIndex), handler).second)
            continue;
        if (hat) {
            m_Hats.emplace_back(axis, -1);
            m_PreviousHats.emplace_back(axis, -1);
        }
        axis += hat ? 2 : 1;
    }
    return true;
}

void HidDevice::Close()
{
    if (m_Handle != INVALID_HANDLE_VALUE)
        CancelIo(m_Handle);
    if (m_Event) {
        CloseHandle(m_Event);
        m_Event = 0;
    }
    m_Buttons.clear();
    m_PreviousButtons.clear();
    m_Hats.clear();
    m_PreviousHats.clear();
    m_State.reset();
    m_ProductName.clear();
    m_Handlers.clear();
    m_DataList.clear();
    if (m_Preparsed) {
        HidD_FreePreparsedData(m_Preparsed);
        m_Preparsed = nullptr;
    }
    if (m_Handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_Handle);
        m_Handle = INVALID_HANDLE_VALUE;
    }
    m_ReadPending = false;
}

bool HidDevice::Reset(bool keep)
{
    if (keep || !IsOpen())
        return true;
    std::fill(m_Buttons.begin(), m_Buttons.end(), false);
    std::fill(m_PreviousButtons.begin(), m_PreviousButtons.end(), false);
    for (auto& [axis, value] : m_Hats)
        value = -1;
    for (auto& [axis, value] : m_PreviousHats)
        value = -1;
    return true;
}

bool HidDevice::StartRead(bool& pending)
{
    m_Overlapped = OVERLAPPED();
    m_Overlapped.hEvent = m_Event;
    pending = false;
    if (ReadFile(m_Handle, m_Report.data(), static_cast<uint32_t>(m_Report.size()), nullptr, &m_Overlapped)) {
        m_ReadPending = true;
        return true;
    }
    if (GetLastError() != ERROR_IO_PENDING)
        return false;
    m_ReadPending = true;
    pending = true;
    return true;
}

bool HidDevice::PollDevice()
{
    if (!IsOpen())
        return true;
    for (int pass = 0; pass < kMaxPollPasses; ++pass) {
        uint32_t transferred = 0;
        if (m_ReadPending) {
            if (!GetOverlappedResult(m_Handle, &m_Overlapped, &transferred, false)) {
                const int error = GetLastError();
                if (error == ERROR_IO_INCOMPLETE)
                    return true;
                if (error != ERROR_DEVICE_NOT_CONNECTED)
                    ORBEL_ERROR(
                        FormatString("<RI.Hid> Failed to read input report:\r\n%s", ErrorText(error).c_str()).c_str());
                transferred = 0;
            }
            m_ReadPending = false;
        }
        if (transferred != 0 && transferred == m_Report.size())
            ProcessReport(m_Report.data(), transferred);
        bool pending = false;
        if (StartRead(pending)) {
            if (pending)
                return true;
            continue;
        }
        const int error = GetLastError();
        if (error == ERROR_DEVICE_NOT_CONNECTED) {
            const std::string product = m_ProductName;
            Close();
            ORBEL_WARNING(FormatString("Joystick disconnected (\"%s\").", product.c_str()).c_str());
            return false;
        }
        ORBEL_ERROR(
            FormatString("<RI.Hid> Failed to start reading input report:\r\n%s", ErrorText(error).c_str()).c_str());
        return false;
    }
    return true;
}

void HidDevice::RunHandler(const Handler& handler, const HIDP_DATA& data)
{
    switch (handler.kind) {
    case kButtonHandler:
        if (static_cast<size_t>(handler.number) < m_Buttons.size())
            m_Buttons[static_cast<size_t>(handler.number)] = data.On;
        return;
    case kAxisHandler: {
        if (handler.number < 0 || handler.number >= kJoystickStateAxisCount)
            return;
        const int64_t range = int64_t(handler.maximum) - handler.minimum;
        // A value whose range is empty reads centred instead of dividing by zero.
        const int64_t offset = (int64_t(data.RawValue) - handler.minimum) * 2 - range;
        m_State->axes[static_cast<size_t>(handler.number)] =
            range == 0 ? 0.0f : static_cast<float>(static_cast<double>(offset) / static_cast<double>(range));
        return;
    }
    case kHatHandler:
        for (auto& [axis, value] : m_Hats)
            if (axis == handler.number)
                value = int64_t(data.RawValue) - handler.minimum;
        return;
    }
}

bool HidDevice::ProcessReport(const char* report, uint32_t length)
{
    if (!m_Preparsed || !m_State)
        return false;
    uint32_t entries = static_cast<uint32_t>(m_DataList.size());
    const NTSTATUS status = HidP_GetData(HidP_Input, m_DataList.data(), &entries, m_Preparsed, report, length);
    if (status != HIDP_STATUS_SUCCESS) {
        ORBEL_ERROR(
            FormatString("<RI.Hid> Failed to get report data (0x%.8x).", static_cast<uint32_t>(status)).c_str());
        return false;
    }
    m_PreviousButtons = m_Buttons;
    std::fill(m_Buttons.begin(), m_Buttons.end(), false);
    m_PreviousHats = m_Hats;
    for (auto& [axis, value] : m_Hats)
        value = -1;
    for (uint32_t entry = 0; entry < std::min<size_t>(entries, m_DataList.size()); ++entry) {
        auto found = m_Handlers.find(m_DataList[entry].DataIndex);
        if (found != m_Handlers.end())
            RunHandler(found->second, m_DataList[entry]);
    }
    if (m_State->kind == JoystickState::kXInput) {
        XINPUT_STATE state;
        const bool ok = GetXInputState(m_State->xinputUserIndex, &state) == 0;
        m_State->axes[8] = ok ? state.Gamepad.bLeftTrigger / 255.0f : 0.0f;
        m_State->axes[9] = ok ? state.Gamepad.bRightTrigger / 255.0f : 0.0f;
    }
    for (size_t button = 0; button < m_Buttons.size(); ++button)
        if (m_Buttons[button] != m_PreviousButtons[button])
            m_State->buttonEvents.emplace_back(static_cast<int>(button), m_Buttons[button]);
    for (size_t hat = 0; hat < m_Hats.size(); ++hat) {
        const auto& [axis, value] = m_Hats[hat];
        if (value == m_PreviousHats[hat].second)
            continue;
        const bool known = value >= 0 && value < 8;
        const float x = known ? kHatDirections[value][0] : 0.0f;
        const float y = known ? kHatDirections[value][1] : 0.0f;
        if (axis < kJoystickStateAxisCount)
            m_State->axes[static_cast<size_t>(axis)] = x;
        if (axis + 1 < kJoystickStateAxisCount)
            m_State->axes[static_cast<size_t>(axis + 1)] = y;
    }
    return true;
}
