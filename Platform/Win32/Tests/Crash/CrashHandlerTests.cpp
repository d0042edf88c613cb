#include "Platform/DbgHelp/DbgHelp.h"
#include "Platform/Win32/CrashHandler.h"
#include "Platform/Win32/CrashHandling.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace crash_handler_tests {
namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void CollectLine(const char* text, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(text);
}

TEST(CrashReport, StackWordsGoFourToALineWithTheirBytesAsCharacters)
{
    const uint32_t words[10] = {0x64636261, 1, 2, 3, 4, 5, 6, 7, 0x7F414243, 0x20000000};
    std::vector<std::string> lines;
    FormatStackWords(words, 10, 0x7FFC00001000, &CollectLine, &lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "0x00007ffc00001000: 64636261 00000001 00000002 00000003 abcd............\r\n");
    EXPECT_EQ(lines[1], "0x00007ffc00001010: 00000004 00000005 00000006 00000007 ................\r\n");
    // Two words and nine blanks for each of the two missing ones; byte 127 shows as a dot, a blank as itself.
    EXPECT_EQ(lines[2], "0x00007ffc00001020: 7f414243 20000000 " + std::string(18, ' ') + "CBA.... \r\n");
}

TEST(CrashReport, DateTextDropsTheOddSecond)
{
    tm local = {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 9;
    local.tm_hour = 15;
    local.tm_min = 4;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    char text[64];
    FormatCrashDateText(mktime(&local), text, sizeof(text));
    EXPECT_STREQ(text, "2026-03-09_150406");
    local.tm_sec = 8;
    FormatCrashDateText(mktime(&local), text, sizeof(text));
    EXPECT_STREQ(text, "2026-03-09_150408");
}

TEST(CrashReport, SignalsStandForTheirExceptionCodesAndTexts)
{
    struct Case
    {
        int signal;
        int code;
        uint32_t exception;
        const char* text;
    };
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005, "an Access Violation"},
        {SIGBUS, BUS_ADRERR, 0xC0000005, "an Access Violation"},
        {SIGBUS, BUS_ADRALN, 0x80000002, "a Datatype Misalignment"},
        {SIGILL, ILL_ILLOPC, 0xC000001D, "an Illegal Instruction"},
        {SIGFPE, FPE_INTDIV, 0xC0000094, "an Integer Divide by Zero"},
        {SIGFPE, FPE_FLTDIV, 0, "an Unknown exception type"},
        {SIGABRT, SI_TKILL, 0, "an Unknown exception type"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.signal);
        EXPECT_EQ(ExceptionCodeForSignal(entry.signal, entry.code), entry.exception);
        EXPECT_STREQ(DescribeExceptionCode(ExceptionCodeForSignal(entry.signal, entry.code)), entry.text);
    }
    EXPECT_STREQ(DescribeExceptionCode(0xE06D7363), "a Microsoft C++ Exception");
}

// Keeps every call in order.
class RecordingReporter : public orbel::CrashReporter
{
public:
    std::vector<std::string> calls;
    void SetProperty(const char* key, const char* value) override
    {
        calls.push_back(std::string("property ") + key + "=" + value);
    }
    void AttachFile(const char* description, const char* path) override
    {
        calls.push_back(std::string("file ") + description + "=" + path);
    }
    bool Send(EngineString*) override
    {
        calls.push_back("send");
        return true;
    }
};

class FixedEnvironment : public orbel::ExecutionEnvironment
{
public:
    bool attached = false;
    bool IsDebuggerAttached() override { return attached; }
};

std::vector<std::string> g_CallbackFolders;
void RememberFolder(const char* folder)
{
    g_CallbackFolders.push_back(folder);
}

class CrashHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orbel-crash-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Base = pattern;
        g_CallbackFolders.clear();
        m_Handler = CrashHandler::Create(nullptr, "Orbel Player", "5.0.0.a1", m_Base.c_str());
        m_Handler->SetServices(&m_Environment, &m_Reporter, nullptr);
        m_Handler->SetCrashCallback(&RememberFolder, true);
    }
    void TearDown() override
    {
        delete m_Handler;
        fs::remove_all(m_Base);
    }

    // A crash record of this very spot: a read of address 16.
    EXCEPTION_POINTERS Pointers()
    {
        getcontext(&m_Context);
        m_Record = {};
        m_Record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        m_Record.NumberParameters = 2;
        m_Record.ExceptionInformation[1] = 16;
        return EXCEPTION_POINTERS{&m_Record, &m_Context};
    }

    fs::path m_Base;
    CrashHandler* m_Handler = nullptr;
    RecordingReporter m_Reporter;
    FixedEnvironment m_Environment;
    ucontext_t m_Context = {};
    EXCEPTION_RECORD m_Record = {};
};

TEST_F(CrashHandlerTest, FirstCrashWritesAPrivateFolderWithTheErrorLogAndTellsTheReporter)
{
    m_Handler->AddFile("/somewhere/output_log.txt", "Output log file");
    EXCEPTION_POINTERS pointers = Pointers();
    ASSERT_TRUE(m_Handler->HandleCrash(&pointers));
    const fs::path folder = m_Base / m_Handler->GetFolderName();
    EXPECT_EQ(m_Handler->GetFolderPath(), folder.string() + "/");
    ASSERT_EQ(g_CallbackFolders.size(), 1u);
    EXPECT_EQ(g_CallbackFolders[0], folder.string() + "/");
    struct stat status = {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    const std::string log = ReadWhole(folder / "error.log");
    EXPECT_EQ(log.rfind("Orbel Player [version: 5.0.0.a1]\r\n\r\n", 0), 0u) << log;
    EXPECT_NE(
        log.find("PlatformWin32Tests caused an Access Violation (0xc0000005)\r\n  in module PlatformWin32Tests at "),
        std::string::npos)
        << log.substr(0, 300);
    EXPECT_NE(log.find("Read from location 0000000000000010 caused an access violation.\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nContext:\r\nRDI:    0x"), std::string::npos);
    EXPECT_NE(log.find("\r\nBytes at CS:EIP:\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\n\r\nStack:\r\n0x"), std::string::npos);
    EXPECT_NE(log.find("Module 1\r\n"), std::string::npos);
    EXPECT_NE(log.find("   FileVer:    0.0.0.0\r\n"), std::string::npos);
    const std::string end = "\r\n== [end of error.log] ==\r\n";
    ASSERT_GT(log.size(), end.size());
    EXPECT_EQ(log.substr(log.size() - end.size()), end);

    const std::string path = folder.string() + "/";
    // Nothing is sent without a report name.
    ASSERT_EQ(m_Reporter.calls.size(), 6u);
    EXPECT_EQ(m_Reporter.calls[0], "property AppName=Orbel Player");
    EXPECT_EQ(m_Reporter.calls[1], "property Info=5.0.0.a1");
    EXPECT_EQ(m_Reporter.calls[2], "property FilesPath=" + path);
    EXPECT_EQ(m_Reporter.calls[3], "file Error log=" + path + "error.log");
    EXPECT_EQ(m_Reporter.calls[4].rfind("property Time=", 0), 0u);
    EXPECT_EQ(m_Reporter.calls[5], "file Output log file=/somewhere/output_log.txt");

    // Only the first crash is handled.
    EXPECT_FALSE(m_Handler->ProcessCrash(&pointers));
}

TEST_F(CrashHandlerTest, DebuggerAttachedLeavesTheCrashAlone)
{
    m_Environment.attached = true;
    EXCEPTION_POINTERS pointers = Pointers();
    EXPECT_FALSE(m_Handler->HandleCrash(&pointers));
    EXPECT_TRUE(g_CallbackFolders.empty());
    EXPECT_FALSE(fs::exists(m_Base / m_Handler->GetFolderName()));
}

TEST_F(CrashHandlerTest, InstallingIsOncePerProcessAndRemovingPutsThePreviousFilterBack)
{
    ASSERT_TRUE(m_Handler->Install());
    EXPECT_TRUE(m_Handler->IsInstalled());
    EXPECT_EQ(GetInstalledCrashHandler(), m_Handler);
    CrashHandler* second = CrashHandler::Create(nullptr, "Other", "1", m_Base.c_str());
    EXPECT_FALSE(second->Install());
    EXPECT_TRUE(m_Handler->Install());
    delete second;
    m_Handler->Remove();
    EXPECT_EQ(GetInstalledCrashHandler(), nullptr);
    EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), nullptr);
}

// The crash handling that a real crash reaches is once per process: these run in a child each.
class CrashProcessingDeathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!AreCrashSignalsHandled())
            GTEST_SKIP() << "the sanitizer flavours keep their own fault reports";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

void CrashAgain(const char*)
{
    raise(SIGSEGV);
}

void CrashTwice()
{
    // The log is standard output; the death test reads standard error.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    CrashHandler* handler = CrashHandler::Create(nullptr, "Orbel Player", "5.0.0.a1", "/nonexistent");
    handler->SetCrashCallback(&CrashAgain, true);
    handler->Install();
    InstallUnhandledExceptionFilter();
    raise(SIGSEGV);
}

// Exits with 0 when the three entries wrote what they should.
void EnterThreeTimes()
{
    char path[] = "/tmp/orbel-crash-log-XXXXXX";
    const int log = mkstemp(path);
    dup2(log, STDOUT_FILENO);
    ucontext_t context;
    getcontext(&context);
    EXCEPTION_RECORD record = {};
    EXCEPTION_POINTERS pointers = {&record, &context};
    long answers = 0;
    for (int entry = 0; entry < 3; ++entry)
        answers += winutils::ProcessInternalCrash(&pointers, false);
    const std::string text = ReadWhole(path);
    unlink(path);
    const std::string nested = "Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)\n";
    // The first writes the trace, the second its one line, the third nothing.
    const bool right = answers == 0 && Occurrences(text, "Crash!!!\n") == 1 && Occurrences(text, "Crash in ") == 1 &&
                       text.size() > nested.size() && text.substr(text.size() - nested.size()) == nested;
    std::fprintf(stderr, "%s", text.c_str());
    std::exit(right ? 0 : 1);
}

TEST_F(CrashProcessingDeathTest, CrashInsideCrashProcessingIsReportedOnceAndEndsTheProcess)
{
    EXPECT_EXIT(CrashTwice(), testing::KilledBySignal(SIGSEGV),
                "^Crash!!!\n.*========== END OF STACKTRACE ===========\n\nCrash in "
                "winutils::ProcessInternalCrash\\(PEXCEPTION_POINTERS pExInfo\\)\n$");
}

TEST_F(CrashProcessingDeathTest, ThirdEntryIsSilent)
{
    EXPECT_EXIT(EnterThreeTimes(), testing::ExitedWithCode(0), "");
}

// Installing reads no module or symbol (the symbol handler is not even started); the crash reads them and its
// stack still names the functions. Exits with 3 when installing started the handler.
__attribute__((noinline)) void CrashAfterAQuietStart()
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    CrashHandler* handler = CrashHandler::Create(nullptr, "Orbel Player", "5.0.0.a1", "/nonexistent");
    handler->SetCrashCallback(nullptr, true);
    handler->Install();
    InstallUnhandledExceptionFilter();
    char path[256];
    if (SymGetSearchPath(path, sizeof(path)) || SymGetLastError() != kDbgErrorDllInitFailed)
        std::_Exit(3);
    raise(SIGSEGV);
    // Not reached; keeps the call above from being the function's last.
    std::fprintf(stderr, "survived\n");
}

TEST_F(CrashProcessingDeathTest, StartReadsNoSymbolsAndTheCrashStillNamesItsFunctions)
{
    EXPECT_EXIT(CrashAfterAQuietStart(), testing::KilledBySignal(SIGSEGV),
                "^Crash!!!\nSymInit: Symbol-SearchPath: .*\n========== OUTPUTING STACK TRACE =+\n\n"
                ".*crash_handler_tests::CrashAfterAQuietStart\\(\\).*========== END OF STACKTRACE");
}
} // namespace crash_handler_tests
