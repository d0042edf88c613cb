#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <gtest/gtest.h>

TEST(ReportSink, ReportAndPrintReachStandardError)
{
    testing::internal::CaptureStderr();
    ReportMessage("something failed", 0, "", 12, kReportError);
    PrintToLog("value %d\n", 7);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("something failed"), std::string::npos);
    EXPECT_NE(printed.find("value 7\n"), std::string::npos);
}
