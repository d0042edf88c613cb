#include "Runtime/Player/DisplayManager.h"
#include "Runtime/Player/Tests/Screen/ScreenFixture.h"

#include <utility>
#include <vector>

namespace display_manager_tests {
// The primary monitor and a second one to its left, smaller.
class DisplayManagerTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ScriptedDisplay left;
        left.left = -1280;
        left.current = {1280, 1024, 32, 60};
        ScriptedDisplay primary;
        primary.current = {1920, 1080, 32, 60};
        ScriptMonitors({left, primary}, {{1920, 1080, 32, 60}, {1280, 1024, 32, 60}});
        ForgetDisplayActivations();
    }
    void TearDown() override
    {
        ClearScriptedDisplays();
        ForgetDisplayActivations();
        ScreenTest::TearDown();
    }
};

TEST_F(DisplayManagerTest, ActivatingASecondDisplayCapsItsSizeAndPutsTheScreenInMultiDisplayMode)
{
    EXPECT_FALSE(DisplayManager::ActivateDisplay(1, 800, 600, 0)) << "no screen manager yet";
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    EXPECT_TRUE(DisplayManager::IsDisplayActive(0));
    EXPECT_FALSE(DisplayManager::IsDisplayActive(1));
    EXPECT_FALSE(DisplayManager::ActivateDisplay(2, 0, 0, 0));
    EXPECT_FALSE(DisplayManager::ActivateDisplay(-1, 0, 0, 0));
    EXPECT_FALSE(screen.IsMultiDisplayActive());

    ASSERT_TRUE(SetWindowPos(Window(), HWND_TOP, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    EXPECT_TRUE(DisplayManager::ActivateDisplay(1, 4000, 700, 75));
    EXPECT_TRUE(device.Called("activate display 1"));
    EXPECT_TRUE(screen.IsMultiDisplayActive());
    // The main window became a popup of display 0's size at display 0's corner.
    EXPECT_EQ(screen.GetWidth(), 1920);
    EXPECT_EQ(GetWindowStyle(Window()), WS_POPUP | WS_VISIBLE);
    WindowRect placed;
    ASSERT_TRUE(GetWindowRect(Window(), placed));
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, 0);
    const MonitorRecord* display = GetMonitorRecord(1);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->active);
    EXPECT_EQ(display->currentWidth, 1280);
    EXPECT_EQ(display->currentHeight, 700);
    EXPECT_EQ(display->refreshRate, 75);
    // Found again, the display keeps its activation.
    EnumerateMonitors();
    EXPECT_TRUE(DisplayManager::IsDisplayActive(1));
    EXPECT_EQ(GetMonitorRecord(1)->currentHeight, 700);
}

TEST_F(DisplayManagerTest, ADisplayTheDeviceRefusesStaysInactive)
{
    ScreenWithWindow(640, 480);
    device.refuseDisplays = true;
    EXPECT_TRUE(DisplayManager::ActivateDisplay(1, 0, 0, 0));
    EXPECT_FALSE(DisplayManager::IsDisplayActive(1));
    EXPECT_EQ(GetMonitorRecord(1)->currentWidth, 1280) << "sizes of 0 keep the monitor's";
}

TEST_F(DisplayManagerTest, APointFindsTheActiveDisplayHoldingItCountedUpFromDisplayZerosBottom)
{
    ScreenWithWindow(640, 480);
    int relativeX = -7;
    int relativeY = -7;
    // Display 1 (left of display 0) is not active: its points belong to no display.
    EXPECT_EQ(DisplayManager::DisplayAtPoint(-100, 500, relativeX, relativeY), 0);
    EXPECT_EQ(relativeX, -7);
    EXPECT_EQ(relativeY, -7);
    EXPECT_EQ(DisplayManager::DisplayAtPoint(100, 50, relativeX, relativeY), 0);
    EXPECT_EQ(relativeX, 100);
    EXPECT_EQ(relativeY, 50);

    ASSERT_TRUE(DisplayManager::ActivateDisplay(1, 1000, 800, 0));
    // Display 1 renders 1000 x 800 at its top-left corner: rows 280 to 1079 counted from display 0's bottom.
    EXPECT_EQ(DisplayManager::DisplayAtPoint(-1280, 280, relativeX, relativeY), 1);
    EXPECT_EQ(relativeX, 0);
    EXPECT_EQ(relativeY, 0);
    relativeX = relativeY = -7;
    EXPECT_EQ(DisplayManager::DisplayAtPoint(-281, 279, relativeX, relativeY), 0);
    EXPECT_EQ(DisplayManager::DisplayAtPoint(-280, 500, relativeX, relativeY), 0);
    EXPECT_EQ(relativeX, -7);
}

TEST_F(DisplayManagerTest, ParametersMoveTheDisplaysWindowThenTakeTheNewSize)
{
    ScreenWithWindow(640, 480);
    static const bool registered =
        RegisterWindowClass(u"DisplayTestWindow", &DefWindowProcW, 0) != 0 || FindWindowClass(u"DisplayTestWindow");
    ASSERT_TRUE(registered);
    device.displayWindow = CreateWindowExW(0, u"DisplayTestWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    ASSERT_TRUE(DisplayManager::ActivateDisplay(1, 0, 0, 0));

    EXPECT_FALSE(DisplayManager::SetDisplayParams(1, 640, 5000, 10, 20));
    WindowRect rect;
    ASSERT_TRUE(GetWindowRect(device.displayWindow, rect));
    EXPECT_EQ(rect.left, -1270);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right - rect.left, 1280) << "placed at the size it had";
    const MonitorRecord* display = GetMonitorRecord(1);
    EXPECT_EQ(display->currentWidth, 640);
    EXPECT_EQ(display->currentHeight, 1024);
    EXPECT_EQ(display->windowX, -1270);
    // Sizes below 1 keep the current one; an index outside the table changes nothing.
    EXPECT_FALSE(DisplayManager::SetDisplayParams(1, 0, -1, 0, 0));
    EXPECT_EQ(display->currentWidth, 640);
    EXPECT_FALSE(DisplayManager::SetDisplayParams(5, 100, 100, 0, 0));

    int width = -3;
    int height = -3;
    DisplayManager::GetDisplaySystemSize(5, width, height);
    EXPECT_EQ(width, -3);
    DisplayManager::GetDisplaySystemSize(1, width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    DestroyWindow(device.displayWindow);
}
// The table's order: left to right, then top to bottom, with the monitor at the desktop's origin swapped to the
// front and the rest sorted again; a ninth monitor is not counted.
TEST_F(DisplayManagerTest, TheMonitorAtTheOriginComesFirstAndTheOthersFollowByPlace)
{
    using Corners = std::vector<std::pair<int, int>>;
    struct Case
    {
        const char* name;
        Corners monitors; // in the order the system lists them
        Corners expected; // in table order
    };
    Corners nine;
    Corners eight;
    for (int i = 0; i < 9; ++i)
        nine.push_back({(8 - i) * 1000, 0});
    for (int i = 1; i <= 8; ++i)
        eight.push_back({i * 1000, 0});
    const Case cases[] = {
        {"primary then left", {{0, 0}, {-1920, 0}}, {{0, 0}, {-1920, 0}}},
        {"left, above, right",
         {{1920, 0}, {0, 0}, {-1920, 0}, {0, -1080}},
         {{0, 0}, {-1920, 0}, {0, -1080}, {1920, 0}}},
        {"none at the origin", {{100, 0}, {-50, 0}}, {{-50, 0}, {100, 0}}},
        {"the ninth at the origin", nine, eight},
    };
    for (const Case& c : cases) {
        std::vector<ScriptedDisplay> displays;
        for (const auto& [left, top] : c.monitors) {
            ScriptedDisplay display;
            display.left = left;
            display.top = top;
            display.current = {800 + static_cast<int>(displays.size()), 600, 32, 60};
            displays.push_back(display);
        }
        ScriptMonitors(displays, {{800, 600, 32, 60}});
        ForgetDisplayActivations();
        ASSERT_EQ(DisplayManager::GetDisplayCount(), static_cast<int>(c.expected.size())) << c.name;
        for (int i = 0; i < DisplayManager::GetDisplayCount(); ++i) {
            const MonitorRecord* record = GetMonitorRecord(i);
            ASSERT_NE(record, nullptr) << c.name;
            EXPECT_EQ(std::make_pair(record->left, record->top), c.expected[size_t(i)]) << c.name << " at " << i;
            EXPECT_EQ(record->index, i) << c.name;
        }
        EXPECT_EQ(GetPrimaryMonitorIndex(), 0);
    }
}
} // namespace display_manager_tests
