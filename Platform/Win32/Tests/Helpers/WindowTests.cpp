#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"

#include <gtest/gtest.h>

namespace {
// The plain window calls the graphics back-ends use for extra displays.
TEST(Window, PopupWindowsLiveFromCreationToDestruction)
{
    const int before = GetLiveWindowCount();
    ASSERT_NE(RegisterWindowClass(u"WindowTestClass", nullptr, 0), 0);
    WindowHandle window = CreateWindowExW(0, u"WindowTestClass", u"Second", WS_POPUP, 1920, 0, 640, 480, nullptr,
                                          nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetLiveWindowCount(), before + 1);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(UpdateWindow(window));

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(UpdateWindow(window));
    EXPECT_EQ(GetLiveWindowCount(), before);
    EXPECT_TRUE(UnregisterWindowClass(u"WindowTestClass"));
}
} // namespace
