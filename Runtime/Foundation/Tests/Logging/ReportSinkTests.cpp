#include "Runtime/Foundation/Logging/ReportMessage.h"

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

TEST(ReportSink, ReportAndPrintReachTheOutput)
{
    ReportCapture capture;
    ReportMessage("something failed", 0, "", 12, kReportError);
    PrintToLog("value %d\n", 7);
    EXPECT_TRUE(capture.Contains("something failed"));
    EXPECT_TRUE(capture.Contains("value 7\n"));
}
