#include "Platform/Input/HidDevices.h"
#include "Platform/Input/SDLInput.h"
#include "Platform/Input/SDLJoysticks.h"
#include "Platform/Input/XInput.h"
#include "Runtime/Player/Input/HidDevice.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/Input/RawInputManager.h"
#include "Runtime/Player/Input/XInputLoader.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/KeyNames.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace joystick_input_tests {
constexpr float kDiagonal = 0.70710677f;
constexpr NTSTATUS kBadPreparsedData = static_cast<NTSTATUS>(0xC0110001u);

std::string Captured(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action();
    std::string text = testing::internal::GetCapturedStdout();
    return text + testing::internal::GetCapturedStderr();
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

HIDP_VALUE_CAPS Value(uint16_t usage, uint16_t dataIndex, int32_t minimum = 0, int32_t maximum = 65535,
                      uint16_t page = 1)
{
    HIDP_VALUE_CAPS cap;
    cap.UsagePage = page;
    cap.NotRange.Usage = usage;
    cap.NotRange.DataIndex = dataIndex;
    cap.LogicalMin = minimum;
    cap.LogicalMax = maximum;
    return cap;
}

HIDP_VALUE_CAPS Hat(uint16_t dataIndex, int32_t minimum = 0, int32_t maximum = 7)
{
    return Value(0x39, dataIndex, minimum, maximum);
}

HIDP_BUTTON_CAPS Buttons(uint16_t firstDataIndex, uint16_t count)
{
    HIDP_BUTTON_CAPS cap;
    cap.UsagePage = 9;
    cap.IsRange = true;
    cap.Range.UsageMin = 1;
    cap.Range.UsageMax = count;
    cap.Range.DataIndexMin = firstDataIndex;
    cap.Range.DataIndexMax = static_cast<uint16_t>(firstDataIndex + count - 1);
    return cap;
}

HidDeviceDescription Pad(const char16_t* path, const char* product, std::vector<HIDP_VALUE_CAPS> values,
                         std::vector<HIDP_BUTTON_CAPS> buttons = {})
{
    HidDeviceDescription description;
    description.path = path;
    description.product = product;
    description.values = std::move(values);
    description.buttons = std::move(buttons);
    return description;
}

void ResetStandIns()
{
    UnloadXInput();
    ResetHidDevices();
    ResetXInputLibraryTable();
    ResetXInputPads();
}

// XInput's loader over a scripted library table.
class XInputLoading : public testing::Test
{
protected:
    void SetUp() override { ResetStandIns(); }
    void TearDown() override { ResetStandIns(); }
};

TEST_F(XInputLoading, FallsBackToVersion910WithOneLine)
{
    SetXInputLibraryTable({{"xinput9_1_0.dll", true}});
    bool loaded = false;
    const std::string log = Captured([&] { loaded = LoadXInput(); });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(log, "XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n");
    EXPECT_EQ(GetXInputLoadCount("xinput1_3.dll"), 1);
}

TEST_F(XInputLoading, WithoutEitherLibraryEachAttemptLogsBothLinesAndPadsAreNotConnected)
{
    SetXInputLibraryTable({});
    const std::string log = Captured([] {
        EXPECT_FALSE(LoadXInput());
        EXPECT_FALSE(LoadXInput());
    });
    EXPECT_EQ(Count(log, "XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n"), 2u) << log;
    EXPECT_EQ(Count(log, "XInput9_1_0.dll not found either. XInput-based controllers will not have full "
                         "functionality.\n"),
              2u)
        << log;
    SetXInputPad(0, {true, 0, 0});
    XINPUT_STATE state;
    EXPECT_EQ(GetXInputState(0, &state), 1167u);
    uint32_t slot = 9;
    EXPECT_FALSE(FindFreeXInputSlot(0, slot));
}

TEST_F(XInputLoading, ALibraryWithoutTheStateFunctionIsUnloaded)
{
    SetXInputLibraryTable({{"xinput1_3.dll", false}});
    bool loaded = true;
    const std::string log = Captured([&] { loaded = LoadXInput(); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(log, "XInputGetState not found in the XInput DLL.\n");
    EXPECT_EQ(GetXInputState(0, nullptr), 1167u);
}

TEST_F(XInputLoading, FreeSlotSkipsTheMaskAndDisconnectedIndices)
{
    SetXInputLibraryTable({{"XInput1_3.dll", true}});
    ASSERT_TRUE(LoadXInput());
    SetXInputPad(0, {true, 0, 0});
    SetXInputPad(2, {true, 10, 20});
    uint32_t slot = 9;
    ASSERT_TRUE(FindFreeXInputSlot(0b0001, slot));
    EXPECT_EQ(slot, 2u);
    EXPECT_FALSE(FindFreeXInputSlot(0b0101, slot));
    EXPECT_TRUE(IsXInputDevicePath(u"\\\\?\\HID#VID_045E&PID_028E&IG_00#1"));
    EXPECT_TRUE(IsXInputDevicePath(u"\\\\?\\hid#vid_045e&pid_028e&ig_00#1"));
    EXPECT_FALSE(IsXInputDevicePath(u"\\\\?\\HID#VID_045E&PID_028E&Ig_00#1"));
}

// One HID device over a scripted descriptor.
class JoystickDevice : public testing::Test
{
protected:
    void SetUp() override { ResetStandIns(); }
    void TearDown() override
    {
        m_Device.reset();
        ResetStandIns();
    }

    bool Open(const HidDeviceDescription& description, uint32_t slotsInUse = 0)
    {
        m_Description = description;
        EXPECT_TRUE(AttachHidDevice(description));
        m_Device = std::make_unique<HidDevice>(0);
        return m_Device->Open(description.path, slotsInUse);
    }
    // One report of values in data-index order and held buttons, then a poll.
    void Feed(const std::vector<int32_t>& values, const std::vector<uint16_t>& buttons = {})
    {
        ASSERT_TRUE(QueueHidReport(m_Description.path, MakeHidReport(m_Description, values, buttons)));
        ASSERT_TRUE(m_Device->PollDevice());
    }
    float Axis(int axis) const { return m_Device->GetState()->axes[static_cast<size_t>(axis)]; }

    HidDeviceDescription m_Description;
    std::unique_ptr<HidDevice> m_Device;
};

TEST_F(JoystickDevice, AGamePadNumbersItsSticksAndHatInOrder)
{
    ASSERT_TRUE(
        Open(Pad(u"\\\\?\\HID#pad", "Pad", {Value(0x30, 0), Value(0x31, 1), Value(0x33, 2), Value(0x34, 3), Hat(4)})));
    Feed({65535, 0, 65535, 0, 6});
    const std::vector<float> expected = {1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 0.0f};
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_FLOAT_EQ(Axis(axis), expected[static_cast<size_t>(axis)]) << axis;
}

TEST_F(JoystickDevice, ValuesAreOrderedByUsageNotByDescriptor)
{
    ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#zx", "ZX", {Value(0x32, 0), Value(0x30, 1)})));
    Feed({65535, 0}); // Z at its maximum, X at its minimum
    EXPECT_FLOAT_EQ(Axis(0), -1.0f);
    EXPECT_FLOAT_EQ(Axis(1), 1.0f);
}

TEST_F(JoystickDevice, AxisValuesFollowTheLogicalRange)
{
    struct Case
    {
        const char* name;
        int32_t logicalMaximum;
        int32_t raw;
        float expected;
    };
    const Case cases[] = {
        {"maximum stored as -1, raw 0", -1, 0, -1.0f},    {"maximum stored as -1, raw 65535", -1, 65535, 1.0f},
        {"middle value", 65535, 32767, -1.0f / 65535.0f}, {"small range, top", 255, 255, 1.0f},
        {"small range, middle", 254, 127, 0.0f},          {"empty range reads centred", 0, 5, 0.0f},
    };
    for (const Case& test : cases) {
        ResetHidDevices();
        ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#axis", "Axis", {Value(0x30, 0, 0, test.logicalMaximum)})));
        Feed({test.raw});
        EXPECT_FLOAT_EQ(Axis(0), test.expected) << test.name;
    }
}

TEST_F(JoystickDevice, HatDirectionsFromTheLogicalMinimum)
{
    const float expected[9][2] = {{0, 1},  {kDiagonal, kDiagonal},   {1, 0},  {kDiagonal, -kDiagonal},
                                  {0, -1}, {-kDiagonal, -kDiagonal}, {-1, 0}, {-kDiagonal, kDiagonal},
                                  {0, 0}};
    ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#hat", "Hat", {Hat(0, 1, 8)})));
    for (int direction = 0; direction < 9; ++direction) {
        Feed({direction + 1});
        EXPECT_FLOAT_EQ(Axis(0), expected[direction][0]) << direction;
        EXPECT_FLOAT_EQ(Axis(1), expected[direction][1]) << direction;
    }
}

TEST_F(JoystickDevice, AReportWithoutHatDataCentresTheHat)
{
    ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#hat", "Hat", {Value(0x30, 0), Hat(1)})));
    Feed({0, 2});
    EXPECT_FLOAT_EQ(Axis(1), 1.0f);
    Feed({0, kHidNoValue});
    EXPECT_FLOAT_EQ(Axis(1), 0.0f);
    EXPECT_FLOAT_EQ(Axis(2), 0.0f);
}

TEST_F(JoystickDevice, AThirdSliderAndAFifthHatAreIgnored)
{
    ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#many", "Many",
                         {Value(0x36, 0), Value(0x37, 1), Value(0x38, 2), Hat(3), Hat(4), Hat(5), Hat(6), Hat(7)})));
    Feed({65535, 65535, 65535, 2, 2, 2, 2, 2});
    // Two sliders on axes 0 and 1, four hats on 2 to 9; nothing beyond.
    for (int axis = 0; axis < 10; ++axis)
        EXPECT_FLOAT_EQ(Axis(axis), axis < 2 || axis % 2 == 0 ? 1.0f : 0.0f) << axis;
    for (int axis = 10; axis < kJoystickStateAxisCount; ++axis)
        EXPECT_EQ(Axis(axis), 0.0f) << axis;
}

TEST_F(JoystickDevice, OnlyHatsWithEightPositionsAreAccepted)
{
    struct Case
    {
        int32_t minimum;
        int32_t maximum;
        bool accepted;
    };
    const Case cases[] = {{1, 8, true}, {0, 7, true}, {2, 9, true}, {0, 3, false}, {0, 8, false}, {0, 0, false}};
    for (const Case& test : cases) {
        ResetHidDevices();
        ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#hat", "Hat", {Hat(0, test.minimum, test.maximum), Value(0x30, 1)})));
        Feed({test.minimum + 2, 65535});
        // X comes first; an accepted hat takes axes 1 and 2 and points right.
        EXPECT_FLOAT_EQ(Axis(0), 1.0f) << test.minimum << ".." << test.maximum;
        EXPECT_FLOAT_EQ(Axis(1), test.accepted ? 1.0f : 0.0f) << test.minimum << ".." << test.maximum;
    }
}

TEST_F(JoystickDevice, ButtonsHaveAtLeastTwentySlotsAndGiveOneEventPerChange)
{
    ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#buttons", "Buttons", {Value(0x30, 12)}, {Buttons(0, 12)})));
    EXPECT_EQ(m_Device->GetButtonSlotCount(), 20u);
    Feed({0}, {3});
    Feed({0}, {3});
    Feed({0}, {3});
    Feed({0}, {});
    const std::vector<std::pair<int, bool>> expected = {{3, true}, {3, false}};
    EXPECT_EQ(m_Device->GetState()->buttonEvents, expected);
}

TEST_F(JoystickDevice, SimulationControlsUseRudderAndThrottle)
{
    HidDeviceDescription wheel =
        Pad(u"\\\\?\\HID#sim", "Sim",
            {Value(0x30, 0), Value(0x31, 1), Value(0xBB, 2, 0, 255, 2), Value(0xBA, 3, 0, 255, 2)});
    wheel.usagePage = 2;
    wheel.usage = 0x02;
    ASSERT_TRUE(Open(wheel));
    Feed({65535, 65535, 0, 255});
    EXPECT_FLOAT_EQ(Axis(0), 1.0f);  // rudder
    EXPECT_FLOAT_EQ(Axis(1), -1.0f); // throttle
    EXPECT_EQ(Axis(2), 0.0f);
}

TEST_F(JoystickDevice, OpenFailuresReportAsTheSystemWould)
{
    HidDeviceDescription held = Pad(u"\\\\?\\HID#keyboard", "Keyboard", {Value(0x30, 0)});
    held.openError = ERROR_ACCESS_DENIED;
    bool opened = true;
    EXPECT_EQ(Captured([&] { opened = Open(held); }), "");
    EXPECT_FALSE(opened);

    HidDeviceDescription broken = Pad(u"\\\\?\\HID#broken", "Broken Pad", {Value(0x30, 0)});
    broken.capsStatus = kBadPreparsedData;
    const std::string log = Captured([&] { opened = Open(broken); });
    EXPECT_FALSE(opened);
    EXPECT_NE(log.find("<RI.Hid> Failed to get device caps (0xc0110001) for Broken Pad."), std::string::npos) << log;
    EXPECT_FALSE(m_Device->IsOpen());

    HidDeviceDescription mouse = Pad(u"\\\\?\\HID#mouse", "Mouse", {Value(0x30, 0)});
    mouse.usage = 2;
    EXPECT_EQ(Captured([&] { opened = Open(mouse); }), "");
    EXPECT_FALSE(opened);
}

TEST_F(JoystickDevice, XInputPadsTakeTheirTriggersFromXInput)
{
    SetXInputLibraryTable({{"xinput1_3.dll", true}});
    ASSERT_TRUE(LoadXInput());
    SetXInputPad(0, {true, 0, 0});
    SetXInputPad(1, {true, 255, 51});
    ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#VID_1&PID_2&IG_00#pad", "XPad", {Value(0x30, 0)}), 0b0001));
    EXPECT_EQ(m_Device->GetState()->kind, JoystickState::kXInput);
    EXPECT_EQ(m_Device->GetState()->xinputUserIndex, 1u);
    Feed({0});
    EXPECT_FLOAT_EQ(Axis(8), 1.0f);
    EXPECT_FLOAT_EQ(Axis(9), 0.2f);
}

TEST_F(JoystickDevice, OverlappingButtonRangesStopAtTheDataIndexLimit)
{
    std::vector<HIDP_BUTTON_CAPS> ranges(256, Buttons(0, 4095));
    ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#ranges", "Ranges", {}, ranges)));
    EXPECT_EQ(m_Device->GetButtonSlotCount(), 65536u);
}

TEST(HidStandIn, ReportDataNeverOverrunsTheList)
{
    const HidDeviceDescription pad = Pad(u"\\\\?\\HID#list", "List", {Value(0x30, 1), Value(0x31, 3)}, {Buttons(0, 1)});
    ASSERT_TRUE(AttachHidDevice(pad));
    const HANDLE file = CreateFileW(pad.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(file, &preparsed));
    const std::vector<uint8_t> report = MakeHidReport(pad, {7, 9}, {0});
    HIDP_DATA list[3];
    list[2].DataIndex = 77;
    uint32_t length = 2;
    EXPECT_EQ(HidP_GetData(HidP_Input, list, &length, preparsed, reinterpret_cast<const char*>(report.data()),
                           static_cast<uint32_t>(report.size())),
              HIDP_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(list[2].DataIndex, 77); // untouched past the room given
    EXPECT_EQ(list[0].DataIndex, 0);  // button 0, then X
    EXPECT_EQ(list[1].RawValue, 7u);
    EXPECT_EQ(HidP_GetData(HidP_Input, list, &length, preparsed, reinterpret_cast<const char*>(report.data()),
                           static_cast<uint32_t>(report.size() - 1)),
              HIDP_STATUS_INVALID_REPORT_LENGTH);
    HidD_FreePreparsedData(preparsed);
    CloseHandle(file);
    ResetHidDevices();
}

TEST_F(JoystickDevice, ARemovedDeviceClosesOnItsNextPoll)
{
    ASSERT_TRUE(Open(Pad(u"\\\\?\\HID#gone", "Gone Pad", {Value(0x30, 0)})));
    DetachHidDevice(u"\\\\?\\HID#gone");
    bool polled = true;
    const std::string log = Captured([&] { polled = m_Device->PollDevice(); });
    EXPECT_FALSE(polled);
    EXPECT_FALSE(m_Device->IsOpen());
    EXPECT_NE(log.find("Joystick disconnected (\"Gone Pad\")."), std::string::npos) << log;
    EXPECT_EQ(log.find("<RI.Hid>"), std::string::npos) << log;
}

TEST(SDLJoystickDescriptor, DerivesUsagesRangesAndReportsInTheStandInsLayout)
{
    const HidDeviceDescription pad = DescribeSDLJoystick(u"\\\\?\\HID#IG_00#1", "Pad", true, 10, 2, 12);
    EXPECT_EQ(pad.usage, 5);
    EXPECT_EQ(DescribeSDLJoystick(u"\\\\?\\HID#1", "Stick", false, 2, 0, 0).usage, 4);
    ASSERT_EQ(pad.buttons.size(), 1u);
    EXPECT_EQ(pad.buttons[0].Range.DataIndexMax, 11);
    ASSERT_EQ(pad.values.size(), 10u); // eight axes described, two hats
    const uint16_t usages[] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x39, 0x39};
    for (size_t value = 0; value < pad.values.size(); ++value) {
        EXPECT_EQ(pad.values[value].NotRange.Usage, usages[value]) << value;
        EXPECT_EQ(pad.values[value].LogicalMax, value < 8 ? 65535 : 7) << value;
    }
    const std::vector<int16_t> axes = {-32768, 32767, 0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<uint8_t> hats = {SDL_HAT_RIGHTDOWN, SDL_HAT_CENTERED};
    const std::vector<bool> buttons = {true, false, false, true};
    const std::vector<int32_t> values = {0, 65535, 32768, 32769, 32770, 32771, 32772, 32773, 3, 8};
    EXPECT_EQ(MakeSDLJoystickReport(pad, axes, hats, buttons), MakeHidReport(pad, values, {0, 3}));
    EXPECT_EQ(SDLTriggerToXInput(32767), 255);
    EXPECT_EQ(SDLTriggerToXInput(-5), 0);
}

// The raw-input manager's joysticks and their hand-over to the input manager.
class JoystickManager : public PlayerObjectTest
{
protected:
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        ResetStandIns();
        m_Input = Produce<InputManager>();
        ManagerContext::Get().SetManager(ManagerContext::kInputManager, m_Input);
        m_Manager = std::make_unique<RawInputManager>();
    }
    void TearDown() override
    {
        m_Manager.reset();
        ResetStandIns();
        PlayerObjectTest::TearDown();
    }

    HidDeviceDescription Plug(const char16_t* path, const char* product, bool notify = true)
    {
        HidDeviceDescription description = Pad(path, product, {Value(0x30, 4)}, {Buttons(0, 4)});
        EXPECT_TRUE(AttachHidDevice(description));
        if (notify)
            m_Manager->OnDeviceChange(path, true);
        return description;
    }
    void Unplug(const char16_t* path)
    {
        DetachHidDevice(path);
        m_Manager->OnDeviceChange(path, false);
    }
    int NumberOf(const char16_t* path) const
    {
        for (const auto& device : m_Manager->GetDevices())
            if (device->GetPath() == path)
                return device->GetJoystickNumber();
        return -1;
    }

    InputManager* m_Input = nullptr;
    std::unique_ptr<RawInputManager> m_Manager;
};

TEST_F(JoystickManager, ARepluggedPadKeepsItsNumberAndASecondPadTakesTheNext)
{
    ASSERT_TRUE(m_Manager->Initialize(nullptr));
    const std::string connected = Captured([&] { Plug(u"\\\\?\\HID#a", "Pad A"); });
    EXPECT_NE(connected.find("Joystick connected (\"Pad A\")."), std::string::npos) << connected;
    const std::string unplugged = Captured([&] { Unplug(u"\\\\?\\HID#a"); });
    EXPECT_NE(unplugged.find("Joystick disconnected (\"Pad A\")."), std::string::npos) << unplugged;
    const std::string again = Captured([&] { Plug(u"\\\\?\\HID#A", "Pad A"); });
    EXPECT_NE(again.find("Joystick reconnected (\"Pad A\")."), std::string::npos) << again;
    Plug(u"\\\\?\\HID#b", "Pad B");
    EXPECT_EQ(m_Manager->GetDevices().size(), 2u);
    EXPECT_EQ(NumberOf(u"\\\\?\\HID#A"), 0); // the path of the last open
    EXPECT_EQ(NumberOf(u"\\\\?\\HID#b"), 1);
}

TEST_F(JoystickManager, NamesLeaveAnUnpluggedJoystickEmpty)
{
    ASSERT_TRUE(m_Manager->Initialize(nullptr));
    std::vector<std::string> names;
    m_Manager->GetJoystickNames(names);
    EXPECT_TRUE(names.empty());
    Plug(u"\\\\?\\HID#a", "Pad A");
    Plug(u"\\\\?\\HID#b", "Pad B");
    Captured([&] { Unplug(u"\\\\?\\HID#a"); });
    m_Manager->GetJoystickNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"", "Pad B"}));
}

TEST_F(JoystickManager, EnumerationFindsControllersByTheirKernelNames)
{
    Plug(u"\\\\?\\HID#VID_1#a", "Pad A", false);
    HidDeviceDescription keyboard = Pad(u"\\\\?\\HID#keyboard", "Keys", {Value(0x30, 0)});
    keyboard.usage = 6;
    ASSERT_TRUE(AttachHidDevice(keyboard));
    const std::string log = Captured([&] { ASSERT_TRUE(m_Manager->Initialize(nullptr)); });
    ASSERT_EQ(m_Manager->GetDevices().size(), 1u);
    EXPECT_EQ(m_Manager->GetDevices()[0]->GetPath(), u"\\\\?\\HID#VID_1#a");
    EXPECT_EQ(log.find("Joystick connected"), std::string::npos) << log;
    EXPECT_EQ(RawInputManager::NormalizeDeviceName(u"\\??\\HID#x"), u"\\\\?\\HID#x");
    EXPECT_EQ(RawInputManager::NormalizeDeviceName(u"\\\\?\\HID#x"), u"\\\\?\\HID#x");
    EXPECT_EQ(RawInputManager::NormalizeDeviceName(std::u16string(2000, u'a').c_str()).size(), 1024u);
}

TEST_F(JoystickManager, UpdateHandsAxesAndButtonsToTheJoysticksRowAndKeys)
{
    ASSERT_TRUE(m_Manager->Initialize(nullptr));
    Plug(u"\\\\?\\HID#a", "Pad A");
    const HidDeviceDescription second = Plug(u"\\\\?\\HID#b", "Pad B");
    m_Manager->SetActive(true);
    ASSERT_TRUE(QueueHidReport(second.path, MakeHidReport(second, {65535}, {2})));
    ASSERT_TRUE(m_Manager->Update(false));
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(2, 0), 1.0f);
    EXPECT_TRUE(m_Input->GetKeysHeld().Test(StringToKey("joystick button 2")));
    EXPECT_TRUE(m_Input->GetKeysHeld().Test(StringToKey("joystick 2 button 2")));
    EXPECT_FALSE(m_Input->GetKeysHeld().Test(StringToKey("joystick 1 button 2")));

    m_Manager->SetActive(false);
    EXPECT_EQ(m_Input->GetJoystickPosition(2, 0), 0.0f);
    EXPECT_FALSE(m_Input->GetKeysHeld().Test(StringToKey("joystick button 2")));
    EXPECT_FALSE(m_Input->GetKeysHeld().Test(StringToKey("joystick 2 button 2")));
    EXPECT_EQ(m_Manager->GetJoysticks().at(1)->axes[0], 0.0f);
}

TEST_F(JoystickManager, OnePollHandlesAtMostAThousandReports)
{
    ASSERT_TRUE(m_Manager->Initialize(nullptr));
    SetHidReportQueueLimit(1500);
    const HidDeviceDescription pad = Plug(u"\\\\?\\HID#a", "Pad A");
    for (int report = 0; report < 1500; ++report)
        ASSERT_TRUE(QueueHidReport(
            pad.path, MakeHidReport(pad, {0}, report % 2 ? std::vector<uint16_t>{} : std::vector<uint16_t>{0})));
    const std::shared_ptr<JoystickState> state = m_Manager->GetJoysticks().at(0);
    ASSERT_TRUE(m_Manager->Poll());
    EXPECT_EQ(state->buttonEvents.size(), 1000u);
    state->buttonEvents.clear();
    ASSERT_TRUE(m_Manager->Poll());
    EXPECT_EQ(state->buttonEvents.size(), 500u);
}
// SDL2's virtual joysticks through the window's input layer: arrival and removal broadcasts, reports, XInput.
class SDLJoystickInput : public PlayerObjectTest
{
protected:
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        ResetStandIns();
        m_Input = Produce<InputManager>();
        m_Input->MakeDefaultAxes();
        ManagerContext::Get().SetManager(ManagerContext::kInputManager, m_Input);
        ResetMessageQueue();
        ASSERT_NE(RegisterWindowClass(u"JoystickTestWindow", &PlayerWindowProc, 0), 0);
        m_Window = CreateWindowExW(0, u"JoystickTestWindow", u"", WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        InitializeInput(m_Window);
        ASSERT_TRUE(AreSDLJoysticksStarted());
    }
    void TearDown() override
    {
        for (int index = SDL_NumJoysticks() - 1; index >= 0; --index)
            if (SDL_JoystickIsVirtual(index))
                SDL_JoystickDetachVirtual(index);
        PumpPlatformInput();
        StopSDLJoysticks();
        ResetPlatformInputForTests();
        DestroyWindow(m_Window);
        UnregisterWindowClass(u"JoystickTestWindow");
        ResetMessageQueue();
        ResetStandIns();
        PlayerObjectTest::TearDown();
    }
    // A game controller with six axes, one hat and fifteen buttons.
    SDL_Joystick* AttachPad(const char* name)
    {
        SDL_VirtualJoystickDesc description{};
        description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        description.naxes = 6;
        description.nbuttons = 15;
        description.nhats = 1;
        description.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&description);
        EXPECT_GE(index, 0) << SDL_GetError();
        return index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    }
    void Frame()
    {
        PumpPlatformInput();
        ProcessInput();
        m_Input->ProcessInput(1.0 / 60.0);
    }

    InputManager* m_Input = nullptr;
    WindowHandle m_Window = nullptr;
};

TEST_F(SDLJoystickInput, AVirtualPadArrivesReportsItsStickAndTriggersAndLeaves)
{
    SDL_Joystick* pad = AttachPad("Orbel Test Pad");
    ASSERT_NE(pad, nullptr);
    const std::string log = Captured([&] { PumpPlatformInput(); });
    EXPECT_NE(log.find("Joystick connected (\"Orbel Test Pad\")."), std::string::npos) << log;
    std::vector<std::string> names;
    GetJoystickNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"Orbel Test Pad"});

    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 0, 32767), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFT), 0);
    Frame();
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), 1.0f);
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 6), -1.0f); // the hat after the six axes
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 8), 1.0f);  // XInput's left trigger
    EXPECT_TRUE(m_Input->GetKeysHeld().Test(StringToKey("joystick 1 button 1")));

    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(0);
    const std::string removed = Captured([&] { PumpPlatformInput(); });
    EXPECT_NE(removed.find("Joystick disconnected (\"Orbel Test Pad\")."), std::string::npos) << removed;
    GetJoystickNames(names);
    EXPECT_EQ(names, std::vector<std::string>{""});
}
} // namespace joystick_input_tests
