#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {
// The report-once set comes from the process-wide start-up table; the table is destroyed again afterwards so that
// the objects it makes (the global event queue among them) do not outlive the test for later tests of the program.
class ConcurrentReports : public testing::Test
{
protected:
    void SetUp() override { RunStartupCreateCallbacks(); }
    void TearDown() override { RunStartupDestroyCallbacks(); }
};

TEST_F(ConcurrentReports, PrintWholeBlocksAndReportOnceOnlyOnce)
{
    ClearReportedMessagesOnce();
    constexpr int kThreads = 8;
    constexpr int kReportsPerThread = 50;
    ReportCapture capture;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([thread] {
            for (int report = 0; report < kReportsPerThread; ++report) {
                std::string message = "thread " + std::to_string(thread) + " report " + std::to_string(report);
                ReportMessage(message.c_str(), 0, "", 7, kReportError);
                ReportMessageOnce("shared once", kReportWarning, 0);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::string& printed = capture.Finish();

    for (int thread = 0; thread < kThreads; ++thread) {
        for (int report = 0; report < kReportsPerThread; ++report) {
            std::string block = "thread " + std::to_string(thread) + " report " + std::to_string(report) +
                                "\n \n(Filename:  Line: 7)\n\n";
            EXPECT_NE(printed.find(block), std::string::npos) << block;
        }
    }
    size_t first = printed.find("shared once\n \n(Filename:  Line: 0)\n\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(printed.find("shared once", first + 1), std::string::npos);
}
} // namespace
