#include "Platform/Win32/BatchModeWindow.h"
#include "Platform/Win32/FatalError.h"
#include "Platform/Win32/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_Received;
bool g_RefuseCreation = false;

intptr_t RecordingProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    g_Received.push_back(std::to_string(message) + ":" + std::to_string(wParam));
    if (message == WM_CREATE && g_RefuseCreation)
        return -1;
    return DefWindowProcW(window, message, wParam, lParam);
}

int g_QuitCalls = 0;
bool g_AcceptQuit = true;
bool CountingQuit(bool)
{
    ++g_QuitCalls;
    return g_AcceptQuit;
}
} // namespace

class WindowStandIn : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Received.clear();
        g_RefuseCreation = false;
        g_QuitCalls = 0;
        g_AcceptQuit = true;
        ResetMessageQueue();
        ASSERT_NE(RegisterWindowClass(u"Recording", &RecordingProc, 0), 0);
    }
    void TearDown() override
    {
        UnregisterWindowClass(u"Recording");
        ResetMessageQueue();
        SetBatchModeQuitHandler(nullptr);
        ClearErrorDetails();
    }
};

TEST_F(WindowStandIn, MessagesComeInPostingOrderAndQuitComesLast)
{
    WindowHandle window = CreateWindowExW(0, u"Recording", u"", 0, 0, 0, 10, 10, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_SIZE, 1, 0);
    PostQuitMessage(7);
    PostMessageW(window, WM_SIZE, 2, 0);

    WindowMessage message;
    EXPECT_TRUE(PeekMessageA(message, nullptr, 0, 0, PM_NOREMOVE));
    std::vector<uintptr_t> order;
    while (GetMessageA(message, nullptr, 0, 0)) {
        order.push_back(message.wParam);
        DispatchMessageA(message);
    }
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(order, (std::vector<uintptr_t>{1, 2}));
    EXPECT_FALSE(PeekMessageA(message, nullptr, 0, 0, PM_REMOVE));

    // Messages left for a destroyed window are dropped when they come up.
    PostMessageW(window, WM_SIZE, 3, 0);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    g_Received.clear();
    ASSERT_TRUE(PeekMessageA(message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(message), 0);
    EXPECT_TRUE(g_Received.empty());
    EXPECT_FALSE(PostMessageW(window, WM_SIZE, 4, 0));
}

TEST_F(WindowStandIn, CreationCanBeRefusedAndTheExtraWordBelongsToLiveWindows)
{
    const int before = GetLiveWindowCount();
    g_RefuseCreation = true;
    EXPECT_EQ(CreateWindowExW(0, u"Recording", u"", 0, 0, 0, 10, 10, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLiveWindowCount(), before);
    EXPECT_EQ(g_Received, (std::vector<std::string>{"1:0", "2:0"}));
    EXPECT_EQ(CreateWindowExW(0, u"Unknown", u"", 0, 0, 0, 10, 10, nullptr, nullptr), nullptr);

    g_RefuseCreation = false;
    WindowHandle window = CreateWindowExW(0, u"Recording", u"", 0, 0, 0, 10, 10, nullptr, nullptr);
    EXPECT_EQ(SetWindowLongPtrW(window, 0, 42), 0);
    EXPECT_EQ(GetLastError(), 0);
    EXPECT_EQ(GetWindowLongPtrW(window, 0), 42);
    EXPECT_EQ(SetWindowLongPtrW(window, 1, 5), 0);
    EXPECT_NE(GetLastError(), 0);
    // The default procedure destroys a window on WM_CLOSE.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetWindowLongPtrW(window, 0), 0);
    EXPECT_NE(GetLastError(), 0);
}

TEST_F(WindowStandIn, BatchWindowsShareOneClassRegistration)
{
    SetBatchModeQuitHandler(&CountingQuit);
    BatchModeWindow* first = CreateBatchModeWindow(u"First");
    BatchModeWindow* second = CreateBatchModeWindow(u"Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(FindWindowClass(u"Orbel.BatchModeWindow"), nullptr);
    EXPECT_EQ(GetBatchModeWindowClassUsers(), 2);
    EXPECT_FALSE(IsWindowVisible(first->window));
    EXPECT_EQ(GetWindowLongPtrW(first->window, 0), reinterpret_cast<intptr_t>(first));

    DestroyBatchModeWindow(first);
    EXPECT_NE(FindWindowClass(u"Orbel.BatchModeWindow"), nullptr);
    DestroyBatchModeWindow(second);
    EXPECT_EQ(FindWindowClass(u"Orbel.BatchModeWindow"), nullptr);
    EXPECT_EQ(GetBatchModeWindowClassUsers(), 0);
    // A release beyond the last user changes nothing.
    UnregisterBatchModeWindowClass();
    EXPECT_EQ(GetBatchModeWindowClassUsers(), 0);
    EXPECT_EQ(g_QuitCalls, 0);
}

TEST_F(WindowStandIn, ClosingTheBatchWindowRunsTheQuitAndEndsTheLoop)
{
    SetBatchModeQuitHandler(&CountingQuit);
    BatchModeWindow* window = CreateBatchModeWindow(u"Batch");
    ASSERT_NE(window, nullptr);
    WindowHandle handle = window->window;

    // A cancelled quit leaves the window alive.
    g_AcceptQuit = false;
    SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_EQ(window->window, handle);

    g_AcceptQuit = true;
    PostMessageW(handle, WM_CLOSE, 0, 0);
    WindowMessage message;
    while (GetMessageA(message, nullptr, 0, 0))
        DispatchMessageA(message);
    EXPECT_EQ(g_QuitCalls, 2);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window->window, nullptr);
    // The object outlives its window; destroying it does not destroy the window twice.
    DestroyBatchModeWindow(window);
    EXPECT_EQ(GetBatchModeWindowClassUsers(), 0);
}
