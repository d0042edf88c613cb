#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/StackTrace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::vector<int> g_Calls;

template <int Id> void Record(int value)
{
    g_Calls.push_back(Id * 100 + value);
}

using IntCallback = void (*)(int);

class CallbackArrayTest : public testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
    CallbackArray<IntCallback> m_Callbacks;
};

TEST_F(CallbackArrayTest, InvokesInRegistrationOrderIncludingDuplicates)
{
    m_Callbacks.Invoke(7); // empty: nothing happens
    m_Callbacks.Register(Record<1>);
    m_Callbacks.Register(Record<2>);
    m_Callbacks.Register(Record<1>);
    m_Callbacks.Invoke(7);
    EXPECT_EQ(g_Calls, (std::vector<int>{107, 207, 107}));
}

TEST_F(CallbackArrayTest, UnregisterRemovesTheFirstMatchAndKeepsTheOrder)
{
    m_Callbacks.Register(Record<1>);
    m_Callbacks.Register(Record<2>);
    m_Callbacks.Register(Record<3>);
    m_Callbacks.Register(Record<2>);
    m_Callbacks.Unregister(Record<2>);
    m_Callbacks.Unregister(Record<4>); // not registered: no change
    m_Callbacks.Invoke(0);
    EXPECT_EQ(g_Calls, (std::vector<int>{100, 300, 200}));
    EXPECT_EQ(m_Callbacks.GetCount(), 3);
}

TEST_F(CallbackArrayTest, SixtyFifthRegistrationIsReportedAndDropped)
{
    for (int index = 0; index < kMaxCallback; ++index)
        ASSERT_TRUE(m_Callbacks.Register(index == 0 ? Record<1> : Record<2>));
    ReportCapture capture;
    EXPECT_FALSE(m_Callbacks.Register(Record<3>));
    EXPECT_TRUE(capture.Contains("Callback registration failed. Increase kMaxCallback.\n"));
    EXPECT_EQ(m_Callbacks.GetCount(), kMaxCallback);
    EXPECT_EQ(m_Callbacks[0], Record<1>);
    EXPECT_EQ(m_Callbacks[kMaxCallback - 1], Record<2>);
}

TEST(EngineEventCallbacks, RecordIsOneProcessWideSetOfRegistries)
{
    EngineEventCallbacks& record = EngineEventCallbacks::Get();
    EXPECT_EQ(&record, &EngineEventCallbacks::Get());
    g_Calls.clear();
    record.graphicsDeviceEvent.Register(Record<5>);
    EngineEventCallbacks::Get().graphicsDeviceEvent.Invoke(1);
    record.graphicsDeviceEvent.Unregister(Record<5>);
    EXPECT_EQ(g_Calls, (std::vector<int>{501}));
    EXPECT_EQ(record.pauseStateChanged.GetCount(), 0);
}

std::vector<std::string> Lines(const EngineString& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text.c_str());
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

TEST(StackTrace, OneLinePerFrameAndSkippedFramesAreLeftOut)
{
    EngineString traces[3];
    for (int skip = 0; skip < 3; skip += 2)
        GetStackTrace(traces[skip], skip);
    std::vector<std::string> full = Lines(traces[0]);
    std::vector<std::string> skipped = Lines(traces[2]);
    ASSERT_GT(full.size(), 2u);
    for (const std::string& line : full)
        EXPECT_EQ(line.rfind("0x", 0), 0u) << line;
    EXPECT_EQ(std::vector<std::string>(full.begin() + 2, full.end()), skipped);
    EXPECT_EQ(traces[0].back(), '\n');
}

TEST(StackTrace, NamesEachFrameByItsModuleFileNameOnly)
{
    EngineString trace;
    GetStackTrace(trace, 0);
    const std::string program = std::filesystem::path(program_invocation_name).filename().string();
    bool programSeen = false;
    for (const std::string& line : Lines(trace)) {
        // "0x<address> (<module>) <symbol>"
        size_t open = line.find(" (");
        size_t close = line.find(") ", open);
        ASSERT_NE(close, std::string::npos) << line;
        std::string module = line.substr(open + 2, close - open - 2);
        EXPECT_EQ(module.find('/'), std::string::npos) << line;
        programSeen = programSeen || module == program;
    }
    EXPECT_TRUE(programSeen) << trace.c_str();
}
} // namespace
