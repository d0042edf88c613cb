#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Win32/DialogHost.h"
#include "Runtime/Player/ScreenSelector.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Tests/Shell/ScreenSelectorFixture.h"

#include <functional>
#include <vector>

namespace screen_selector_input_tests {
namespace {
std::function<int(WindowHandle)> g_OnSelector;
std::function<int(WindowHandle)> g_OnPrompt;
std::vector<EngineString> g_Prompts;
bool g_SelectorEnabledDuringPrompt = true;

int Script(const DialogShown& shown, void*)
{
    if (shown.resource != kCapturePromptDialog)
        return g_OnSelector ? g_OnSelector(shown.window) : IDCANCEL;
    for (const DialogControlState& control : ReadDialogControls(shown.window))
        if (control.id == kCapturePromptText)
            g_Prompts.push_back(control.text);
    g_SelectorEnabledDuringPrompt = IsWindowEnabled(GetParent(shown.window));
    return g_OnPrompt ? g_OnPrompt(shown.window) : IDCANCEL;
}

std::vector<std::vector<EngineString>> InputCells(WindowHandle dialog)
{
    for (const DialogControlState& control : ReadDialogControls(dialog))
        if (control.id == kInputList)
            return control.cells;
    return {};
}
std::vector<EngineString> InputColumns(WindowHandle dialog)
{
    for (const DialogControlState& control : ReadDialogControls(dialog))
        if (control.id == kInputList)
            return control.columns;
    return {};
}
} // namespace

class ScreenSelectorInputTest : public ScreenSelectorFixture
{
protected:
    ScreenSelectorInputTest() : ScreenSelectorFixture(&Script) {}

    void SetUp() override
    {
        ScreenSelectorFixture::SetUp();
        g_OnSelector = nullptr;
        g_OnPrompt = nullptr;
        g_Prompts.clear();
        g_SelectorEnabledDuringPrompt = true;
        input = Produce<InputManager>();
        InputAxisArray& axes = input->GetAxes();
        axes.clear();
        axes.emplace_back("Horizontal");
        axes.back().positiveButton = StringToKey("right");
        axes.back().negativeButton = StringToKey("left");
        axes.back().altPositiveButton = StringToKey("d");
        axes.back().altNegativeButton = StringToKey("a");
        axes.emplace_back("Mouse X");
        axes.back().type = 1;
        axes.emplace_back("Fire1");
        axes.back().positiveButton = 323;
        axes.back().altPositiveButton = 325;
        axes.back().descriptiveName = "Shoot";
        axes.emplace_back("Joy");
        axes.back().type = 2;
        axes.back().joyNum = 1;
        axes.back().axis = 3;
        setup.productName = "Courtyard";
        setup.input = input;
    }

    void TearDown() override { ScreenSelectorFixture::TearDown(); }

    // Opens the input page, runs the actions there and quits.
    void OnInputPage(std::function<void(WindowHandle)> actions)
    {
        g_OnSelector = [actions](WindowHandle dialog) {
            EXPECT_TRUE(SelectDialogRow(dialog, kSelectorTabs, 1));
            actions(dialog);
            return IDCANCEL;
        };
        RunScreenSelector(setup);
    }

    InputAxis& Axis(size_t index) { return input->GetAxes()[index]; }

    InputManager* input = nullptr;
    ScreenSelectorSetup setup;
};

TEST_F(ScreenSelectorInputTest, ListShowsKeyAndJoystickRows)
{
    std::vector<std::vector<EngineString>> cells;
    std::vector<EngineString> columns;
    OnInputPage([&](WindowHandle dialog) {
        cells = InputCells(dialog);
        columns = InputColumns(dialog);
    });
    EXPECT_EQ(columns, (std::vector<EngineString>{"Control", "Primary", "Secondary"}));
    const std::vector<std::vector<EngineString>> expected = {
        {"Horizontal (+)", "right", "d"},
        {"Horizontal (-)", "left", "a"},
        {"Shoot", "Left Mouse", "Middle Mouse"},
        {"Joy", "Joystick 1 axis 3", ""},
    };
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(InputKeyDisplayName(324), "Right Mouse");
    EXPECT_EQ(InputKeyDisplayName(326), KeyToString(326));
}

TEST_F(ScreenSelectorInputTest, KeyCaptureBindsTheFirstKeyDownEscapeIncluded)
{
    g_OnPrompt = [this](WindowHandle) {
        input->SetKeyState(27, true);
        return 0;
    };
    std::vector<std::vector<EngineString>> cells;
    OnInputPage([&](WindowHandle dialog) {
        EXPECT_TRUE(DoubleClickListCell(dialog, kInputList, 1, 2));
        cells = InputCells(dialog);
    });
    ASSERT_EQ(g_Prompts.size(), 1u);
    EXPECT_EQ(g_Prompts[0], "Press a button or key for:\r\nHorizontal (-)");
    EXPECT_FALSE(g_SelectorEnabledDuringPrompt);
    EXPECT_EQ(Axis(0).altNegativeButton, 27);
    EXPECT_EQ(Axis(0).negativeButton, StringToKey("left"));
    EXPECT_EQ(cells[1][2], "escape");
    // All four key preferences of the axis, by key name; the user quit afterwards and they stay.
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key PosHorizontal"), "right");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key NegHorizontal"), "left");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key Alt PosHorizontal"), "d");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key Alt NegHorizontal"), "escape");
}

TEST_F(ScreenSelectorInputTest, ColumnZeroAndJoystickSecondaryDoNothingAndAGivenUpCaptureChangesNothing)
{
    OnInputPage([&](WindowHandle dialog) {
        EXPECT_TRUE(DoubleClickListCell(dialog, kInputList, 0, 0));
        EXPECT_TRUE(DoubleClickListCell(dialog, kInputList, 3, 2));
    });
    EXPECT_TRUE(g_Prompts.empty());
    // The prompt's script gives up at once: nothing is bound.
    OnInputPage([&](WindowHandle dialog) { EXPECT_TRUE(DoubleClickListCell(dialog, kInputList, 0, 1)); });
    ASSERT_EQ(g_Prompts.size(), 1u);
    EXPECT_EQ(Axis(0).positiveButton, StringToKey("right"));
    EXPECT_FALSE(PlayerPrefs::HasKey("__Input Key PosHorizontal"));
}

TEST_F(ScreenSelectorInputTest, JoystickCaptureTakesTheLargestChangeAboveThreshold)
{
    int pass = 0;
    g_OnPrompt = [&](WindowHandle) {
        if (++pass == 1) {
            input->SetJoystickPosition(1, 0, 0.25f); // not beyond 0.3
            input->SetJoystickPosition(2, 4, -0.5f);
            input->SetJoystickPosition(3, 1, 0.45f);
        }
        return pass > 5 ? IDCANCEL : 0;
    };
    std::vector<std::vector<EngineString>> cells;
    OnInputPage([&](WindowHandle dialog) {
        EXPECT_TRUE(DoubleClickListCell(dialog, kInputList, 3, 1));
        cells = InputCells(dialog);
    });
    ASSERT_FALSE(g_Prompts.empty());
    EXPECT_EQ(g_Prompts[0], "Move the joystick axis for:\r\nJoy or press escape");
    EXPECT_EQ(Axis(3).joyNum, 2);
    EXPECT_EQ(Axis(3).axis, 4);
    EXPECT_EQ(cells[3][1], "Joystick 2 axis 4");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Joystick Number Joy"), "2");
    EXPECT_EQ(PlayerPrefs::GetString("__Input Joystick Axis Joy"), "4");
}

TEST_F(ScreenSelectorInputTest, JoystickCaptureEndedByEscapeOrLeftMouseChangesNothing)
{
    for (int key : {27, 323}) {
        SCOPED_TRACE(key);
        input->ResetInputState();
        int pass = 0;
        g_OnPrompt = [&](WindowHandle) {
            input->SetJoystickPosition(1, 2, 0.1f);
            input->SetKeyState(key, true);
            return ++pass > 5 ? IDCANCEL : 0;
        };
        OnInputPage([&](WindowHandle dialog) { EXPECT_TRUE(DoubleClickListCell(dialog, kInputList, 3, 1)); });
        EXPECT_EQ(pass, 1);
        EXPECT_EQ(Axis(3).joyNum, 1);
        EXPECT_EQ(Axis(3).axis, 3);
        EXPECT_FALSE(PlayerPrefs::HasKey("__Input Joystick Number Joy"));
    }
}

TEST_F(ScreenSelectorInputTest, StoredOverridesAreLoadedWhenTheSelectorOpens)
{
    PlayerPrefs::SetString("__Input Key PosHorizontal", "space");
    PlayerPrefs::SetString("__Input Key NegHorizontal", "no such key");
    PlayerPrefs::SetString("__Input Key Alt PosFire1", "mouse 1");
    struct Case
    {
        const char* number;
        int32_t expected;
    };
    const Case cases[] = {{"2", 2},     {"two", 1}, {"-3", -3},         {"+4.5", 4}, {"6,9", 6}, {"", 1},
                          {"1.2.3", 1}, {"3-", 1},  {"99999999999", 1}, {"-", 1},    {"7 ", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Axis(3).joyNum = 1;
        PlayerPrefs::SetString("__Input Joystick Number Joy", c.number);
        PlayerPrefs::SetString("__Input Joystick Axis Joy", "5");
        RunScreenSelector(setup);
        EXPECT_EQ(Axis(3).joyNum, c.expected);
        EXPECT_EQ(Axis(3).axis, 5);
    }
    EXPECT_EQ(Axis(0).positiveButton, StringToKey("space"));
    EXPECT_EQ(Axis(0).negativeButton, StringToKey("left"));
    EXPECT_EQ(Axis(2).altPositiveButton, StringToKey("mouse 1"));
}
} // namespace screen_selector_input_tests
