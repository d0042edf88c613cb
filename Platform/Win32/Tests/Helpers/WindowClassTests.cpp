#include "Platform/Win32/WindowClass.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

namespace {
intptr_t PlayerWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

TEST(WindowClass, ASecondRegistrationOfANameFailsWithItsReason)
{
    uint16_t atom = RegisterWindowClass(u"OrbelPlayerWindow", PlayerWindowProcedure, 3);
    EXPECT_GE(atom, 0xC000);
    const WindowClassRecord* record = FindWindowClass(u"OrbelPlayerWindow");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->atom, atom);
    EXPECT_EQ(record->style, 3u);
    EXPECT_EQ(record->procedure, &PlayerWindowProcedure);
    EXPECT_EQ(record->iconResource, kPlayerIconResource);

    {
        ReportCapture capture;
        EXPECT_EQ(RegisterWindowClass(u"OrbelPlayerWindow", PlayerWindowProcedure, 0), 0);
        EXPECT_EQ(capture.Finish(), "Failed to register window class OrbelPlayerWindow: File exists\n\n");
    }
    EXPECT_EQ(FindWindowClass(u"OrbelPlayerWindow")->style, 3u);

    uint16_t another = RegisterWindowClass(u"OrbelSplash", PlayerWindowProcedure, 0);
    EXPECT_NE(another, 0);
    EXPECT_NE(another, atom);

    EXPECT_TRUE(UnregisterWindowClass(u"OrbelPlayerWindow"));
    EXPECT_TRUE(UnregisterWindowClass(u"OrbelSplash"));
    EXPECT_FALSE(UnregisterWindowClass(u"OrbelSplash"));
    EXPECT_EQ(FindWindowClass(u"OrbelSplash"), nullptr);
    ReportCapture capture;
    EXPECT_EQ(RegisterWindowClass(u"", PlayerWindowProcedure, 0), 0);
    EXPECT_TRUE(capture.Contains("Failed to register window class : "));
}
} // namespace
