#include "Runtime/Foundation/Logging/Assert.h"
#include "Runtime/Foundation/Tests/Support/AssertCapture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

namespace {
bool CheckPositive(int value)
{
    ORBEL_ASSERT(value > 0);
    return value > 0;
}
} // namespace

TEST(Assert, FailedCheckReportsConditionFileAndLine)
{
    ReportCapture capture;
    CheckPositive(-1);
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("Assertion failed: value > 0"), std::string::npos) << text;
    EXPECT_NE(text.find("AssertTests.cpp:"), std::string::npos) << text;
}

TEST(Assert, PassingCheckReportsNothing)
{
    ReportCapture capture;
    CheckPositive(3);
    EXPECT_EQ(capture.Finish(), "");
}

TEST(Assert, HandlerReceivesFailuresAndIsRestored)
{
    {
        AssertCapture failures;
        CheckPositive(0);
        ORBEL_ASSERT_MSG(1 + 1 == 3, "arithmetic");
        EXPECT_EQ(failures.Conditions(), (std::vector<std::string>{"value > 0", "1 + 1 == 3"}));
    }
    ReportCapture capture;
    CheckPositive(0);
    EXPECT_TRUE(capture.Contains("Assertion failed")) << "the handler stayed installed after the capture ended";
}

TEST(Assert, SlowCheckEvaluatesOnlyWhereEnabled)
{
    int evaluations = 0;
    AssertCapture failures;
    ORBEL_SLOW_ASSERT(++evaluations < 0);
#if defined(ORBEL_SLOW_CHECKS)
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(failures.Conditions().size(), 1u);
#else
    EXPECT_EQ(evaluations, 0);
    EXPECT_TRUE(failures.Conditions().empty());
#endif
}
