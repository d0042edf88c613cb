#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class CommandLineTest : public testing::Test
{
protected:
    void TearDown() override
    {
        SetupCommandLine(0, nullptr);
        SetStackTraceLogType(kStackTraceLogScriptOnly);
    }

    // The store keeps the pointers, so the vector lives as long as the fixture.
    void UseArguments(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }

    static std::vector<std::string> Values(const char* name)
    {
        std::vector<std::string> values;
        for (const EngineString& value : GetCommandLineArgumentValues(name))
            values.emplace_back(value.c_str());
        return values;
    }

    std::vector<const char*> m_Arguments;
};

TEST_F(CommandLineTest, OptionsMatchDashAndNameIgnoringAsciiCase)
{
    UseArguments({"-nolog", "-BATCHMODE", "--automated", "-logFile", "-runnativetests", "-screen-width5"});
    EXPECT_TRUE(HasCommandLineArgument("nolog")); // argument 0 counts too
    EXPECT_TRUE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(HasCommandLineArgument("logfile"));
    EXPECT_FALSE(HasCommandLineArgument("automated"));
    EXPECT_FALSE(HasCommandLineArgument("screen-width"));
    EXPECT_FALSE(HasCommandLineArgument("single-instance"));

    EXPECT_TRUE(IsBatchMode());
    EXPECT_TRUE(IsRunningNativeTests());
    EXPECT_FALSE(IsInteractiveSession());
}

TEST_F(CommandLineTest, FlagsFollowTheStoredArguments)
{
    UseArguments({"player"});
    EXPECT_FALSE(IsBatchMode());
    EXPECT_FALSE(IsRunningNativeTests());
    EXPECT_TRUE(IsInteractiveSession());
    UseArguments({"player", "-Automated"});
    EXPECT_FALSE(IsBatchMode());
    EXPECT_FALSE(IsInteractiveSession());
}

TEST_F(CommandLineTest, ValuesRunFromTheFirstMatchToTheNextDashArgument)
{
    struct Case
    {
        std::vector<const char*> arguments;
        const char* name;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases = {
        {{"player", "-screen-width", "800", "-screen-height", "600"}, "screen-width", {"800"}},
        {{"player", "-x", "-1"}, "x", {}},
        {{"player", "-x", "a", "b", "", "c"}, "x", {"a", "b", "", "c"}},
        {{"player", "-x"}, "x", {}},
        {{"player", "-x", "a", "-x", "b"}, "x", {"a"}},
        {{"player", "-X", "a"}, "x", {"a"}},
        {{"player", "x", "a"}, "x", {}},
        {{"player", "--x", "a"}, "x", {}},
    };
    for (const Case& c : cases) {
        UseArguments(c.arguments);
        EXPECT_EQ(Values(c.name), c.values) << c.arguments[1];
        EXPECT_EQ(GetCommandLineArgumentValue(c.name).c_str(), c.values.empty() ? "" : c.values.front())
            << c.arguments[1];
    }
}

TEST_F(CommandLineTest, StackTraceLogTypeOptionTakesOnlyTheExactNames)
{
    struct Case
    {
        std::vector<const char*> arguments;
        StackTraceLogType expected;
    };
    const std::vector<Case> cases = {
        {{"player", "-stackTraceLogType", "None"}, kStackTraceLogNone},
        {{"player", "-stacktracelogtype", "Full"}, kStackTraceLogFull},
        {{"player", "-stackTraceLogType", "ScriptOnly"}, kStackTraceLogScriptOnly},
        {{"player", "-stackTraceLogType", "full"}, kStackTraceLogNone},
        {{"player", "-stackTraceLogType"}, kStackTraceLogNone},
        {{"player", "-stackTraceLogType", "-batchmode"}, kStackTraceLogNone},
    };
    for (const Case& c : cases) {
        SetStackTraceLogType(kStackTraceLogNone);
        UseArguments(c.arguments);
        EXPECT_EQ(GetStackTraceLogType(), c.expected) << c.arguments.size() << " " << c.arguments.back();
    }
}
} // namespace
