#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Player/CloseSignals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {
constexpr char16_t kClass[] = u"CloseSignalTestClass";

intptr_t QuietProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

int CountQueuedCloses(WindowHandle window)
{
    int closes = 0;
    WindowMessage message;
    while (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE))
        closes += message.window == window && message.message == WM_CLOSE ? 1 : 0;
    return closes;
}
} // namespace

class CloseSignalTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetMessageQueue();
        RegisterWindowClass(kClass, &QuietProcedure, 0);
        m_Window = CreateWindowExW(0, kClass, u"", 0, 0, 0, 320, 240, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        InstallCloseSignalHandlers();
    }
    void TearDown() override
    {
        RemoveCloseSignalHandlers();
        DestroyWindow(m_Window);
        UnregisterWindowClass(kClass);
        ResetMessageQueue();
    }

    WindowHandle m_Window = nullptr;
};

TEST_F(CloseSignalTest, ASignalBeforeTheLoopClosesTheWindowOnceTheLoopHasIt)
{
    // Start-up: no window to close yet, the signal waits.
    std::raise(SIGTERM);
    EXPECT_TRUE(IsCloseSignalPending());
    PostPendingCloseRequest();
    EXPECT_EQ(CountQueuedCloses(m_Window), 0);

    SetCloseSignalWindow(m_Window);
    PostPendingCloseRequest();
    PostPendingCloseRequest();
    EXPECT_EQ(CountQueuedCloses(m_Window), 1);
    // Still pending while its quit runs: a second signal now would end the process.
    EXPECT_TRUE(IsCloseSignalPending());
}

TEST_F(CloseSignalTest, AQuitRefusedByAScriptMakesTheNextSignalAFirstOneAgain)
{
    SetCloseSignalWindow(m_Window);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::raise(signal);
        PostPendingCloseRequest();
        EXPECT_EQ(CountQueuedCloses(m_Window), 1);
        OnCloseRefused();
        EXPECT_FALSE(IsCloseSignalPending());
    }
}

TEST_F(CloseSignalTest, AQuitCancelledPastTheHoldLimitIsAskedAgainAndCannotBeCancelled)
{
    SetCloseSignalWindow(m_Window);
    std::raise(SIGTERM);
    PostPendingCloseRequest();
    EXPECT_EQ(CountQueuedCloses(m_Window), 1);
    OnCloseRefused();
    // Within the limit the player runs on; a second signal is a first one again and its refusal keeps the start.
    PostPendingCloseRequest();
    EXPECT_EQ(CountQueuedCloses(m_Window), 0);
    EXPECT_FALSE(IsCloseSignalQuitForced());
    std::raise(SIGTERM);
    PostPendingCloseRequest();
    EXPECT_EQ(CountQueuedCloses(m_Window), 1);
    OnCloseRefused();

    SetSignalQuitHoldLimit(std::chrono::milliseconds(0));
    PostPendingCloseRequest();
    PostPendingCloseRequest();
    EXPECT_EQ(CountQueuedCloses(m_Window), 1);
    EXPECT_TRUE(IsCloseSignalQuitForced());
    // That quit runs as a taken signal's does: a further signal would end the process.
    EXPECT_TRUE(IsCloseSignalPending());
}

TEST_F(CloseSignalTest, AScriptsOwnCancelledQuitStartsNoHold)
{
    SetCloseSignalWindow(m_Window);
    SetSignalQuitHoldLimit(std::chrono::milliseconds(0));
    OnCloseRefused();
    PostPendingCloseRequest();
    EXPECT_EQ(CountQueuedCloses(m_Window), 0);
    EXPECT_FALSE(IsCloseSignalQuitForced());
}
