#pragma once

#include "Platform/Input/HidDevices.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr int kJoystickButtonKeyCount = 20;
constexpr int kJoystickStateAxisCount = 28;

// The input manager's key code of a joystick button: "joystick button <b>" for joystickName 0 (any joystick),
// "joystick <joystickName> button <b>" otherwise; -1 when the name cannot be formatted.
int JoystickButtonKeyCode(int joystickName, int button);

// One joystick's state between two hand-overs to the input manager: its axes and the button transitions since
// the last hand-over. Shared by the device that fills it and the input layer's joystick table.
struct JoystickState
{
    enum Kind
    {
        kPlainHid = 0,
        kXInput = 1,
    };

    explicit JoystickState(int number);

    int joystickNumber = 0;
    Kind kind = kPlainHid;
    uint32_t xinputUserIndex = 0;
    // The input manager's codes of "joystick <number + 1> button <b>"; -1 when there is none.
    std::array<int, kJoystickButtonKeyCount> buttonKeys{};
    std::vector<std::pair<int, bool>> buttonEvents;
    std::array<float, kJoystickStateAxisCount> axes{};
};

// A joystick or game pad read through HID: opened by its interface path, its buttons and values learnt from the
// report descriptor and numbered, its input reports read overlapped and turned into button transitions and axis
// values in its JoystickState. A closed device keeps its joystick number for a reconnect. Main thread only.
class HidDevice
{
public:
    explicit HidDevice(int joystickNumber);
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // Closes whatever was open, then opens the device; true when it is open and its first read is under way.
    // slotsInUse: the XInput user indices other joysticks hold.
    bool Open(const std::u16string& path, uint32_t slotsInUse);
    void Close();
    // Unless keep (or closed), every button and hat goes back to released and centred.
    bool Reset(bool keep);
    // Completes and processes the reports that arrived, at most 1000; true while the device is usable.
    bool PollDevice();
    bool ProcessReport(const char* report, uint32_t length);

    bool IsOpen() const { return m_Handle != INVALID_HANDLE_VALUE; }
    int GetJoystickNumber() const { return m_JoystickNumber; }
    const std::u16string& GetPath() const { return m_Path; }
    const std::string& GetProductName() const { return m_ProductName; }
    const std::shared_ptr<JoystickState>& GetState() const { return m_State; }
    // Slots of the button states: one per button, at least 20.
    size_t GetButtonSlotCount() const { return m_Buttons.size(); }
    uint32_t GetReportLength() const { return static_cast<uint32_t>(m_Report.size()); }

    static bool IsJoystickUsage(uint16_t usagePage, uint16_t usage);

private:
    enum HandlerKind
    {
        kButtonHandler,
        kAxisHandler,
        kHatHandler,
    };
    struct Handler
    {
        HandlerKind kind = kButtonHandler;
        int number = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
    };

    bool Fail();
    bool ReadCaps(const HIDP_CAPS& caps, uint16_t usagePage);
    bool StartRead(bool& pending);
    void RunHandler(const Handler& handler, const HIDP_DATA& data);

    int m_JoystickNumber = 0;
    HANDLE m_Handle = INVALID_HANDLE_VALUE;
    PHIDP_PREPARSED_DATA m_Preparsed = nullptr;
    std::u16string m_Path;
    std::string m_ProductName;
    std::vector<char> m_Report;
    HANDLE m_Event = 0;
    OVERLAPPED m_Overlapped;
    std::map<uint16_t, Handler> m_Handlers;
    std::vector<HIDP_DATA> m_DataList;
    std::vector<bool> m_Buttons;
    std::vector<bool> m_PreviousButtons;
    // Hat values by first axis number, in axis order (-1 none); at most four hats.
    std::vector<std::pair<int, int64_t>> m_Hats;
    std::vector<std::pair<int, int64_t>> m_PreviousHats;
    std::shared_ptr<JoystickState> m_State;
    bool m_ReadPending = false;
};
