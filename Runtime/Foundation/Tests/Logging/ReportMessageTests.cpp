#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Logging/ScriptingLogForwarder.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {
struct LoggedMessage
{
    std::string message;
    std::string stackTrace;
    LogType type;
    bool isMainThread;
};

std::vector<LoggedMessage> g_LoggedMessages;
std::vector<std::string> g_LogOutputTexts;

void RecordLogMessage(const EngineString& message, const EngineString& stackTrace, LogType type, bool isMainThread)
{
    g_LoggedMessages.push_back({message.c_str(), stackTrace.c_str(), type, isMainThread});
}

void ReportFromInsideCallback(const EngineString&, const EngineString&, LogType, bool)
{
    ReportMessage("nested report", 0, "", 1, kReportError);
}

bool RecordLogOutput(LogType, const char* format, va_list args)
{
    char text[256];
    std::vsnprintf(text, sizeof(text), format, args);
    g_LogOutputTexts.push_back(text);
    return true;
}

class ReportMessageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_LoggedMessages.clear();
        g_LogOutputTexts.clear();
    }

    void TearDown() override
    {
        CallbackArray<LogMessageCallback>& callbacks = EngineEventCallbacks::Get().logMessage;
        callbacks.Unregister(RecordLogMessage);
        callbacks.Unregister(ReportFromInsideCallback);
        CleanupLogOutput();
        SetStackTraceLogType(kStackTraceLogScriptOnly);
    }

    static std::string Report(const char* message, int errorNumber, const char* file, unsigned int mode)
    {
        ReportCapture capture;
        ReportMessage(message, errorNumber, file, 42, mode);
        return capture.Finish();
    }
};

TEST_F(ReportMessageTest, ModeBitsGiveTheLogTypeOfTheFirstMatchingMask)
{
    struct Case
    {
        unsigned int mode;
        LogType type;
    };
    const Case cases[] = {
        {0, kLogTypeLog},          {4, kLogTypeLog},
        {1, kLogTypeError},        {256, kLogTypeError},
        {512, kLogTypeWarning},    {17, kLogTypeError},
        {32785, kLogTypeError},    {262145, kLogTypeError},
        {68, kLogTypeError},       {2052, kLogTypeError},
        {262656, kLogTypeWarning}, {131332, kLogTypeException},
        {2, kLogTypeAssert},       {0x200000, kLogTypeAssert},
        {0x80, kLogTypeWarning},   {0x200002 | 0x1280, kLogTypeAssert},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << "mode " << c.mode;
}

TEST_F(ReportMessageTest, PrintsTheLayoutThatErrorNumberModeAndStackTraceSettingChoose)
{
    struct Case
    {
        const char* name;
        StackTraceLogType setting;
        const char* message;
        int errorNumber;
        const char* file;
        unsigned int mode;
        const char* expected;
    };
    const Case cases[] = {
        {"error, script only", kStackTraceLogScriptOnly, "Foo", 0, "", kReportError,
         "Foo\n \n(Filename:  Line: 42)\n\n"},
        {"error, none", kStackTraceLogNone, "Foo", 0, "", kReportError, "Foo\n"},
        {"warning, none", kStackTraceLogNone, "Foo", 0, "", kReportWarning, "Foo\n \n(Filename:  Line: 42)\n\n"},
        {"error once, none", kStackTraceLogNone, "Foo", 0, "", kReportErrorOnce, "Foo\n \n(Filename:  Line: 42)\n\n"},
        {"log, none", kStackTraceLogNone, "Foo", 0, "", 0, "Foo\n"},
        {"log, script only", kStackTraceLogScriptOnly, "Foo", 0, "a.cpp", kReportLog,
         "Foo\n \n(Filename: a.cpp Line: 42)\n\n"},
        {"error number, none", kStackTraceLogNone, "Foo", 5, "a.cpp", kReportError,
         "Foo\n \n(Error: 5 Filename: a.cpp Line: 42)\n\n"},
        {"error number, log mode", kStackTraceLogScriptOnly, "Foo", 5, "", 0,
         "Foo\n \n(Error: 5 Filename:  Line: 42)\n\n"},
        {"CR LF, bare layout", kStackTraceLogNone, "a\r\nb", 0, "", kReportError, "a\r\nb\n"},
        {"CR LF, file and line", kStackTraceLogNone, "a\r\nb", 0, "", kReportWarning,
         "a\nb\n \n(Filename:  Line: 42)\n\n"},
        {"CR LF, error number", kStackTraceLogNone, "a\r\nb\r\n", 7, "", kReportError,
         "a\nb\n\n \n(Error: 7 Filename:  Line: 42)\n\n"},
    };
    for (const Case& c : cases) {
        SetStackTraceLogType(c.setting);
        EXPECT_EQ(Report(c.message, c.errorNumber, c.file, c.mode), c.expected) << c.name;
    }
}

TEST_F(ReportMessageTest, FullSettingPrintsAndHandsOverTheNativeStackTrace)
{
    EngineEventCallbacks::Get().logMessage.Register(RecordLogMessage);
    SetStackTraceLogType(kStackTraceLogFull);
    std::string printed = Report("Foo", 0, "", kReportError);

    ASSERT_EQ(g_LoggedMessages.size(), 1u);
    const std::string& trace = g_LoggedMessages[0].stackTrace;
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    EXPECT_EQ(trace.compare(0, 2, "0x"), 0);
    EXPECT_EQ(printed, "Foo\n" + trace + " \n(Filename:  Line: 42)\n\n");
}

TEST_F(ReportMessageTest, LogMessageCallbacksReceiveTheUnchangedMessageTypeAndThread)
{
    RecordMainThread();
    EngineEventCallbacks::Get().logMessage.Register(RecordLogMessage);
    {
        ReportCapture capture;
        ReportMessage("line one\r\nline two", 0, "", 1, kReportWarning);
        ReportMessageWithStackTrace("Boom", "at Script.Update()\n", "at Script.Update()\n", 0, "", 1,
                                    kReportScriptException);
        std::thread([] { ReportMessage("from a worker", 0, "", 1, kReportLog); }).join();
    }
    ASSERT_EQ(g_LoggedMessages.size(), 3u);
    EXPECT_EQ(g_LoggedMessages[0].message, "line one\r\nline two");
    EXPECT_EQ(g_LoggedMessages[0].stackTrace, "");
    EXPECT_EQ(g_LoggedMessages[0].type, kLogTypeWarning);
    EXPECT_TRUE(g_LoggedMessages[0].isMainThread);
    EXPECT_EQ(g_LoggedMessages[1].stackTrace, "at Script.Update()\n");
    EXPECT_EQ(g_LoggedMessages[1].type, kLogTypeException);
    EXPECT_EQ(g_LoggedMessages[2].type, kLogTypeLog);
    EXPECT_FALSE(g_LoggedMessages[2].isMainThread);
}

TEST_F(ReportMessageTest, LogOutputCallbacksReceiveTheMessageWithTheirOwnLayout)
{
    RegisterLogOutputCallback(RecordLogOutput);
    {
        ReportCapture capture;
        ReportMessage("Foo", 5, "a.cpp", 1, kReportError);
        ReportMessage("a\r\nb", 0, "", 1, kReportLog);
    }
    EXPECT_EQ(g_LogOutputTexts, (std::vector<std::string>{"Foo (Error: 5)\n\n", "a\r\nb\n\n"}));
}

TEST_F(ReportMessageTest, ReportFromInsideALogCallbackIsDropped)
{
    CallbackArray<LogMessageCallback>& callbacks = EngineEventCallbacks::Get().logMessage;
    callbacks.Register(ReportFromInsideCallback);
    callbacks.Register(RecordLogMessage);
    SetStackTraceLogType(kStackTraceLogNone);
    std::string printed = Report("outer", 0, "", kReportError);
    EXPECT_EQ(printed, "outer\n");
    ASSERT_EQ(g_LoggedMessages.size(), 1u);
    EXPECT_EQ(g_LoggedMessages[0].message, "outer");

    // The flag is cleared afterwards: the next report on this thread goes through.
    callbacks.Unregister(ReportFromInsideCallback);
    EXPECT_EQ(Report("again", 0, "", kReportError), "again\n");
}

TEST_F(ReportMessageTest, ReportMessageOnceReportsEachTripleOnceUntilCleared)
{
    RunStartupCreateCallbacks();
    ClearReportedMessagesOnce();
    SetStackTraceLogType(kStackTraceLogNone);
    ReportCapture capture;
    ReportMessageOnce("once", kReportError, 10);
    ReportMessageOnce("once", kReportError, 10);
    ReportMessageOnce("once", kReportError, 11);
    ReportMessageOnce("once", kReportLog, 10);
    ClearReportedMessagesOnce();
    ReportMessageOnce("once", kReportError, 10);
    ReportMessageOnce("once", kReportError, 10);
    EXPECT_EQ(capture.Finish(), "once\nonce\nonce\nonce\n");
    RunStartupDestroyCallbacks();
}

TEST_F(ReportMessageTest, PrintLongTextCutsLongLinesAndSkipsLineBreakRuns)
{
    struct Case
    {
        const char* text;
        int maximum;
        const char* expected;
    };
    const Case cases[] = {
        {"\r\nabcdef", 4, "abcd\nef\n"},
        {"one\r\n\r\ntwo\n", -1, "one\ntwo\n"},
        {"abcdefgh\nij", 4, "abcd\nefgh\nij\n"},
        {"\r\n\n", 4, ""},
        {"", 4, ""},
        {"abc", 0, "abc\n"},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        PrintLongText(c.text, c.maximum);
        EXPECT_EQ(capture.Finish(), c.expected) << c.text;
    }
}

TEST_F(ReportMessageTest, PrintLongTextUses1023CharactersByDefault)
{
    std::string text(1030, 'x');
    ReportCapture capture;
    PrintLongText(text.c_str());
    EXPECT_EQ(capture.Finish(), std::string(1023, 'x') + "\n" + std::string(7, 'x') + "\n");
}

namespace {
bool g_ScriptsReady = false;
std::vector<std::string> g_ForwardedMessages;

bool ScriptsReady()
{
    return g_ScriptsReady;
}

void InvokeScriptLogHandler(const EngineString& message, const EngineString&, LogType type)
{
    g_ForwardedMessages.push_back(std::string(message.c_str()) + "/" + std::to_string(type));
}

const ScriptingLogHandler kScriptingLogHandler{ScriptsReady, InvokeScriptLogHandler};
} // namespace

TEST_F(ReportMessageTest, LogForwarderRegistersOnceAndForwardsWhileTheScriptsAreReady)
{
    g_ScriptsReady = false;
    g_ForwardedMessages.clear();
    CallbackArray<LogMessageCallback>& callbacks = EngineEventCallbacks::Get().logMessage;
    int before = callbacks.GetCount();
    SetLogCallbackDefined(true);
    SetLogCallbackDefined(true);
    EXPECT_EQ(callbacks.GetCount(), before + 1);

    {
        ReportCapture capture;
        ReportMessage("no handler yet", 0, "", 1, kReportLog);
        SetScriptingLogHandler(&kScriptingLogHandler);
        ReportMessage("not ready", 0, "", 1, kReportLog);
        g_ScriptsReady = true;
        ReportMessage("forwarded", 0, "", 1, kReportWarning);
        SetLogCallbackDefined(false);
        ReportMessage("after removal", 0, "", 1, kReportLog);
        SetScriptingLogHandler(nullptr);
    }

    EXPECT_EQ(callbacks.GetCount(), before);
    EXPECT_EQ(g_ForwardedMessages, (std::vector<std::string>{"forwarded/2"}));
}
} // namespace
