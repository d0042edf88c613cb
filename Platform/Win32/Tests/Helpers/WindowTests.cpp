#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {
TEST(Window, WindowsLiveFromCreationToDestruction)
{
    const size_t before = CountWindows();
    errno = 0;
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"Title", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetProgramInstance(), nullptr),
              nullptr);
    EXPECT_EQ(errno, EINVAL);

    ASSERT_NE(RegisterWindowClass(u"WindowTestClass", nullptr, 0), 0);
    WindowHandle window = CreateWindowExW(0, u"WindowTestClass", u"Second", WS_POPUP, 1920, 0, 640, 480, nullptr,
                                          nullptr, GetProgramInstance(), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CountWindows(), before + 1);
    EXPECT_EQ(window->title, u"Second");
    EXPECT_EQ(window->x, 1920);
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_EQ(window->updates, 1);

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_EQ(CountWindows(), before);
    EXPECT_TRUE(UnregisterWindowClass(u"WindowTestClass"));
}
} // namespace
