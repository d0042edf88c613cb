#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <string>
#include <vector>

namespace shell_options_tests {

namespace {
// Keeps the arguments alive for the command line, which does not copy them.
class TestCommandLine
{
public:
    explicit TestCommandLine(std::vector<std::string> arguments) : m_Texts(std::move(arguments))
    {
        m_Texts.insert(m_Texts.begin(), "orbel-player");
        for (const std::string& text : m_Texts)
            m_Pointers.push_back(text.c_str());
        SetupCommandLine(static_cast<int>(m_Pointers.size()), m_Pointers.data());
        GetPlayerShellState() = PlayerShellState();
    }
    ~TestCommandLine() { SetupCommandLine(0, nullptr); }

private:
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Pointers;
};
} // namespace

TEST(ShellOptions, ScreenAndDeviceOptions)
{
    struct Case
    {
        std::vector<std::string> arguments;
        ScreenOptions expected;
    };
    auto options = [](auto change) {
        ScreenOptions result;
        change(result);
        return result;
    };
    const Case cases[] = {
        {{"-screen-width", "299"}, ScreenOptions()},
        {{"-screen-width", "300"}, options([](ScreenOptions& o) { o.width = 300; })},
        {{"-screen-height", "199"}, ScreenOptions()},
        {{"-SCREEN-HEIGHT", "200"}, options([](ScreenOptions& o) { o.height = 200; })},
        {{"-screen-quality", "0"}, ScreenOptions()},
        {{"-screen-quality", "3"}, options([](ScreenOptions& o) { o.quality = 3; })},
        {{"-screen-fullscreen", "0"}, options([](ScreenOptions& o) { o.fullscreen = 0; })},
        {{"-screen-width", "wide"}, ScreenOptions()},
        {{"-screen-width", " +640px"}, options([](ScreenOptions& o) { o.width = 640; })},
        {{"-monitor", "1"}, options([](ScreenOptions& o) { o.monitorIndex = 0; })},
        {{"-adapter", "2", "-gpu", "1"}, options([](ScreenOptions& o) {
             o.adapterIndex = 2;
             o.gpuIndex = 1;
         })},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments[0] + " " + test.arguments[1]);
        TestCommandLine commandLine(test.arguments);
        ASSERT_TRUE(ParseScreenCommandLine());
        const ScreenOptions& parsed = GetPlayerShellState().screenOptions;
        EXPECT_EQ(parsed.width, test.expected.width);
        EXPECT_EQ(parsed.height, test.expected.height);
        EXPECT_EQ(parsed.quality, test.expected.quality);
        EXPECT_EQ(parsed.fullscreen, test.expected.fullscreen);
        EXPECT_EQ(parsed.monitorIndex, test.expected.monitorIndex);
        EXPECT_EQ(parsed.adapterIndex, test.expected.adapterIndex);
        EXPECT_EQ(parsed.gpuIndex, test.expected.gpuIndex);
    }
}

TEST(ShellOptions, DialogBatchAndPopupSwitches)
{
    {
        TestCommandLine commandLine({"-batchmode", "-popupwindow", "-no-dialogs"});
        ASSERT_TRUE(ParseScreenCommandLine());
        EXPECT_TRUE(GetPlayerShellState().batchMode);
        EXPECT_TRUE(GetPlayerShellState().popupWindow);
        EXPECT_TRUE(AreDialogsOff());
    }
    SetDialogsOff(false);
    TestCommandLine commandLine({"-silent-crashes"});
    ASSERT_TRUE(ParseScreenCommandLine());
    EXPECT_FALSE(GetPlayerShellState().batchMode);
    EXPECT_TRUE(AreDialogsOff());
    SetDialogsOff(false);
}

using WindowModeOption = PlayerObjectTest;

TEST_F(WindowModeOption, OnlyExactLowerCaseModesChangeBothFullscreenModes)
{
    PlayerSettings* settings = Produce<PlayerSettings>();
    ManagerContext::Get().SetManager(ManagerContext::kPlayerSettings, settings);
    const std::pair<const char*, int> cases[] = {
        {"Borderless", 7}, {"borderless", 1}, {"exclusive", 0}, {"exclusive ", 7}, {"windowed", 7}};
    for (const auto& [mode, expected] : cases) {
        SCOPED_TRACE(mode);
        settings->d3d9FullscreenMode = settings->d3d11FullscreenMode = 7;
        TestCommandLine commandLine({"-window-mode", mode});
        ApplyWindowModeOption();
        EXPECT_EQ(settings->d3d9FullscreenMode, expected);
        EXPECT_EQ(settings->d3d11FullscreenMode, expected);
    }
}

TEST(FatalErrorDetails, EntriesAreJoinedWithCRLFAndCapped)
{
    ClearErrorDetails();
    AddErrorDetails("first %d", 1);
    AddErrorDetails("%s", std::string(5000, 'x').c_str());
    const EngineString details = GetErrorDetails();
    EXPECT_EQ(details.substr(0, 9), "first 1\r\n");
    EXPECT_EQ(details.size(), 9u + 2047u);
    ClearErrorDetails();
}

TEST(FatalErrorDeathTest, ExitWithFatalErrorPrintsMessageAndDetailsAndExitsWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ClearErrorDetails();
            AddErrorDetails("why it failed");
            ExitWithFatalError("Something fatal");
        },
        testing::ExitedWithCode(1), "Something fatal\nwhy it failed");
}

namespace {
intptr_t PlainWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

TEST(ShellOptions, TheMainWindowTakesTheScreenSizeOptionsOrItsDefault)
{
    RegisterWindowClass(kPlayerWindowClass, &PlainWindowProc, 0);
    const std::pair<std::vector<std::string>, std::pair<int, int>> cases[] = {
        {{"-screen-width", "1280", "-screen-height", "720"}, {1280, 720}},
        {{"-screen-width", "299", "-screen-height", "720"}, {kDefaultMainWindowWidth, 720}},
        {{"-nolog"}, {kDefaultMainWindowWidth, kDefaultMainWindowHeight}},
    };
    for (const auto& [arguments, size] : cases) {
        SCOPED_TRACE(arguments[0]);
        TestCommandLine commandLine(arguments);
        ASSERT_TRUE(ParseScreenCommandLine());
        CreateMainWindow();
        WindowHandle window = GetPlayerShellState().mainWindow;
        ASSERT_NE(window, nullptr);
        ClientRect rect;
        ASSERT_TRUE(GetClientRect(window, rect));
        EXPECT_EQ(rect.right - rect.left, size.first);
        EXPECT_EQ(rect.bottom - rect.top, size.second);
        SetScreenManagerWindow(nullptr);
        DestroyWindow(window);
    }
    UnregisterWindowClass(kPlayerWindowClass);
}

} // namespace shell_options_tests
