// The main window's answer to a second copy of a single-instance game, one message loop turn's step: a minimised
// window is restored, then raised; without a request nothing changes.
#include "Platform/Win32/SingleInstance.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Tests/Screen/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {
class ScreenOtherInstance : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "orbel-other-instance-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Runtime = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_OldRuntime = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", m_Runtime.c_str(), 1);
        m_OldGuard = GetPlayerShellState().singleInstance;
    }
    void TearDown() override
    {
        PlayerShellState& shell = GetPlayerShellState();
        shell.singleInstance = m_OldGuard;
        shell.mainWindow = nullptr;
        if (m_OldRuntime)
            setenv("XDG_RUNTIME_DIR", m_OldRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(m_Runtime);
        ScreenTest::TearDown();
    }

    std::filesystem::path m_Runtime;
    std::optional<std::string> m_OldRuntime;
    SingleInstance* m_OldGuard = nullptr;
};

TEST_F(ScreenOtherInstance, AMinimisedWindowIsRestoredThenRaisedWhenASecondCopyAsks)
{
    const WindowHandle window = ScreenWithWindow(640, 480).GetState().GetWindow();
    ASSERT_NE(window, nullptr);
    SingleInstance holder("answer-test");
    ASSERT_FALSE(holder.IsAnotherInstanceRunning());
    ASSERT_TRUE(holder.StartListening());
    PlayerShellState& shell = GetPlayerShellState();
    shell.singleInstance = &holder;
    shell.mainWindow = window;
    ShowWindow(window, SW_MINIMIZE);

    constexpr const char* kRaised = "Another instance of the game asked for this window: it is brought to the front\n";
    {
        ReportCapture log;
        AnswerOtherInstances(shell);
        EXPECT_EQ(GetWindowShowState(window), SW_MINIMIZE);
        EXPECT_FALSE(log.Contains(kRaised)) << log.Finish();
    }
    SingleInstance second("answer-test");
    ASSERT_TRUE(second.IsAnotherInstanceRunning());
    ASSERT_TRUE(second.ActivateOtherInstance());
    ReportCapture log;
    AnswerOtherInstances(shell);
    EXPECT_EQ(GetWindowShowState(window), SW_SHOWNORMAL);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(log.Contains(kRaised)) << log.Finish();
}
} // namespace
