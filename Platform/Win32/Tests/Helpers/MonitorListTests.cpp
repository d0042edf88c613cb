// The monitor list a run may be given instead of the video driver's: what it accepts and what it refuses whole.
#include "Platform/Win32/Display.h"

#include <gtest/gtest.h>

#include <string>

TEST(MonitorList, ReadsUpToEightRectanglesAndRefusesAnythingElseWhole)
{
    DisplayMonitorInfo monitors[kMaxDisplayMonitors];
    ASSERT_EQ(ParseMonitorList("0,0,640,480;-1920,-8,1920,1080", monitors, kMaxDisplayMonitors), 2);
    EXPECT_EQ(monitors[1].left, -1920);
    EXPECT_EQ(monitors[1].top, -8);
    EXPECT_EQ(monitors[1].width, 1920);
    EXPECT_EQ(monitors[1].height, 1080);
    EXPECT_STREQ(monitors[0].deviceName, "\\\\.\\DISPLAY1");
    EXPECT_STREQ(monitors[1].deviceName, "\\\\.\\DISPLAY2");

    std::string eight = "0,0,1,1";
    for (int i = 1; i < kMaxDisplayMonitors; ++i)
        eight += ";" + std::to_string(i) + ",0,1,1";
    EXPECT_EQ(ParseMonitorList(eight.c_str(), monitors, kMaxDisplayMonitors), kMaxDisplayMonitors);
    EXPECT_EQ(monitors[7].left, 7);
    EXPECT_EQ(ParseMonitorList((eight + ";8,0,1,1").c_str(), monitors, kMaxDisplayMonitors), -1) << "a ninth";
    EXPECT_EQ(ParseMonitorList("0,0,1,1;1,0,1,1", monitors, 1), -1) << "past the capacity";

    for (const char* bad :
         {"", "0,0,640", "0,0,640,480;", "0,0,640,480,", "0,0,0,480", "0,0,640,-1", "0,0,16385,10", "65537,0,10,10",
          "0,0,10,10x", " 0,0,10,10", "0,0,+10,10", "0,0,99999999999999999999,10", "a,0,10,10", "0,0,10,10;;0,0,1,1"})
        EXPECT_EQ(ParseMonitorList(bad, monitors, kMaxDisplayMonitors), -1) << '"' << bad << '"';
    EXPECT_EQ(ParseMonitorList(nullptr, monitors, kMaxDisplayMonitors), -1);
    EXPECT_EQ(ParseMonitorList("-65536,65536,16384,1", monitors, kMaxDisplayMonitors), 1) << "the limits themselves";
}
