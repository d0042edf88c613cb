#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/LogFile.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Tests/Support/RecordingOpener.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

struct FileIdentity
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(int descriptor)
{
    struct stat status
    {
    };
    fstat(descriptor, &status);
    return {status.st_dev, status.st_ino};
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class LogFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "orbel-log-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        if (const char* path = std::getenv("PATH"))
            m_SavedPath = path;
        unsetenv("ORBEL_LOG_FILE");
    }

    void TearDown() override
    {
        CloseLogFile();
        SetPlayerLogSettingQuery(nullptr);
        SetupCommandLine(0, nullptr);
        unsetenv("ORBEL_LOG_FILE");
        setenv("PATH", m_SavedPath.c_str(), 1);
        fs::remove_all(m_Folder);
    }

    void SetupArguments(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }

    fs::path m_Folder;
    std::string m_SavedPath;
    std::vector<const char*> m_Arguments;
};

TEST_F(LogFileTest, EnvironmentOverridesOnlyANonEmptyPath)
{
    struct Case
    {
        const char* path;
        const char* environment; // null: unset
        const char* expected;
    };
    const Case cases[] = {
        {"", "override.txt", ""},
        {"given.txt", nullptr, "given.txt"},
        {"given.txt", "", "given.txt"},
        {"given.txt", "override.txt", "override.txt"},
    };
    for (const Case& c : cases) {
        if (c.environment)
            setenv("ORBEL_LOG_FILE", c.environment, 1);
        else
            unsetenv("ORBEL_LOG_FILE");
        EXPECT_EQ(SetLogFilePath(c.path).c_str(), std::string(c.expected)) << c.path;
        EXPECT_EQ(GetLogFilePath().c_str(), std::string(c.expected)) << c.path;
    }
}

TEST_F(LogFileTest, StartUpPathComesFromNologLogfileOrTheDataFolder)
{
    std::string custom = (m_Folder / "custom.txt").string();
    std::string data = m_Folder.string();
    struct Case
    {
        std::vector<const char*> arguments;
        std::string dataFolder;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"player"}, data, data + "/output_log.txt"},
        {{"player"}, data + "/", data + "/output_log.txt"},
        {{"player", "-logFile", custom.c_str()}, data, custom},
        {{"player", "-logfile"}, data, data + "/output_log.txt"},
        {{"player", "-logfile", "-batchmode"}, data, data + "/output_log.txt"},
        {{"player", "-nolog"}, data, ""},
        {{"player", "-nolog", "-logfile", custom.c_str()}, data, ""},
    };
    for (const Case& c : cases) {
        SetupArguments(c.arguments);
        EXPECT_EQ(SetupLogFilePath(c.dataFolder.c_str()).c_str(), c.expected) << c.arguments.back();
    }

    std::string overridePath = (m_Folder / "override.txt").string();
    setenv("ORBEL_LOG_FILE", overridePath.c_str(), 1);
    SetupArguments({"player"});
    EXPECT_EQ(SetupLogFilePath(data.c_str()).c_str(), overridePath);
}

TEST_F(LogFileTest, StartUpDeletesAnOldRegularFileOnly)
{
    fs::path log = m_Folder / "log.txt";
    std::string logText = log.string();
    SetupArguments({"player", "-logfile", logText.c_str()});

    WriteFile(log, "old run\n");
    {
        ReportCapture capture;
        SetupLogFilePath(m_Folder.c_str());
        EXPECT_EQ(capture.Finish(), "");
    }
    EXPECT_FALSE(fs::exists(log));

    fs::create_directory(log);
    WriteFile(log / "keep.txt", "keep");
    {
        ReportCapture capture;
        SetupLogFilePath(m_Folder.c_str());
        EXPECT_TRUE(capture.Contains("'" + logText + "' is not a regular file"));
    }
    EXPECT_TRUE(fs::exists(log / "keep.txt"));
    fs::remove_all(log);

    fs::path target = m_Folder / "target.txt";
    WriteFile(target, "someone else's file");
    fs::create_symlink(target, log);
    {
        ReportCapture capture;
        SetupLogFilePath(m_Folder.c_str());
        EXPECT_TRUE(capture.Contains("is not a regular file"));
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(log)));
    EXPECT_EQ(ReadFile(target), "someone else's file");
}

// A link or a pipe at the log path gets nothing: the log is never appended to a link's target, and opening a
// pipe would wait for a reader for ever. The log then goes to standard output.
TEST_F(LogFileTest, OpenRefusesALinkOrAPipeAtThePath)
{
    const fs::path target = m_Folder / "target.txt";
    WriteFile(target, "someone else's file\n");
    const fs::path link = m_Folder / "output_log.txt";
    fs::create_symlink(target, link);
    const fs::path pipe = m_Folder / "pipe.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const FileIdentity standardOutput = IdentityOf(STDOUT_FILENO);

    alarm(30); // without the fix the pipe's open never returns; the alarm ends the test program instead
    for (const fs::path& path : {link, pipe}) {
        SCOPED_TRACE(path.string());
        SetLogFilePath(path.c_str());
        EXPECT_FALSE(OpenLogFile());
        PrintToLog("a line for the log\n");
        EXPECT_EQ(IdentityOf(STDOUT_FILENO), standardOutput);
        EXPECT_EQ(GetChosenLogOutput(), stdout);
        CloseLogFile();
    }
    alarm(0);
    EXPECT_EQ(ReadFile(target), "someone else's file\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
}

TEST_F(LogFileTest, OpenSendsBothStandardStreamsIntoTheFileAndCloseRestoresThem)
{
    fs::path log = m_Folder / "log.txt";
    WriteFile(log, "earlier\n");
    FileIdentity standardOutput = IdentityOf(STDOUT_FILENO);
    FileIdentity standardError = IdentityOf(STDERR_FILENO);

    SetLogFilePath(log.c_str());
    bool opened = OpenLogFile();
    PrintToLog("printed %d\n", 1);
    (void)!write(STDOUT_FILENO, "raw out\n", 8);
    (void)!write(STDERR_FILENO, "raw err\n", 8);
    std::fprintf(stderr, "stream err\n");
    bool chosenWhileOpen = GetChosenLogOutput() == stdout;
    CloseLogFile();

    EXPECT_TRUE(opened);
    EXPECT_TRUE(chosenWhileOpen);
    EXPECT_EQ(ReadFile(log), "earlier\nprinted 1\nraw out\nraw err\nstream err\n");
    EXPECT_EQ(IdentityOf(STDOUT_FILENO), standardOutput);
    EXPECT_EQ(IdentityOf(STDERR_FILENO), standardError);
    EXPECT_EQ(GetLogFilePath(), "");
    EXPECT_EQ(GetChosenLogOutput(), nullptr);

    // The path is forgotten: opening again leaves the streams alone.
    EXPECT_FALSE(OpenLogFile());
    EXPECT_EQ(IdentityOf(STDOUT_FILENO), standardOutput);
}

TEST_F(LogFileTest, UnopenableFileLeavesTheStreamsAndLogsToStandardOutput)
{
    FileIdentity standardOutput = IdentityOf(STDOUT_FILENO);
    FileIdentity standardError = IdentityOf(STDERR_FILENO);
    SetLogFilePath((m_Folder / "missing" / "log.txt").c_str());

    EXPECT_FALSE(OpenLogFile());
    EXPECT_EQ(GetChosenLogOutput(), stdout);
    EXPECT_EQ(IdentityOf(STDOUT_FILENO), standardOutput);
    EXPECT_EQ(IdentityOf(STDERR_FILENO), standardError);
    EXPECT_EQ(GetLogFilePath(), "");
    ReportCapture capture;
    PrintToLog("still visible\n");
    EXPECT_EQ(capture.Finish(), "still visible\n");
}

PlayerLogSetting g_PlayerLogSetting = kPlayerSettingsAbsent;

PlayerLogSetting CurrentPlayerLogSetting()
{
    return g_PlayerLogSetting;
}

TEST_F(LogFileTest, FirstPrintChoosesTheOutputThatThePlayerSettingsAsk)
{
    fs::path log = m_Folder / "log.txt";
    SetPlayerLogSettingQuery(CurrentPlayerLogSetting);

    g_PlayerLogSetting = kPlayerSettingsAbsent;
    SetLogFilePath(log.c_str());
    {
        ReportCapture capture;
        PrintToLog("before the settings\n");
        EXPECT_EQ(capture.Finish(), "before the settings\n");
    }
    EXPECT_EQ(GetChosenLogOutput(), nullptr);

    g_PlayerLogSetting = kPlayerLogToFile;
    PrintToLog("into the file\n");
    bool chosen = GetChosenLogOutput() == stdout;
    CloseLogFile();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(ReadFile(log), "into the file\n");

    g_PlayerLogSetting = kPlayerLogToStandardOutput;
    SetLogFilePath(log.c_str());
    {
        ReportCapture capture;
        PrintToLog("to standard output\n");
        EXPECT_EQ(capture.Finish(), "to standard output\n");
    }
    EXPECT_EQ(GetChosenLogOutput(), stdout);
    EXPECT_EQ(ReadFile(log), "into the file\n");
}

TEST_F(LogFileTest, CleanedLogReceivesEveryReport)
{
    fs::path cleaned = m_Folder / "cleaned.txt";
    FILE* file = std::fopen(cleaned.c_str(), "w");
    ASSERT_NE(file, nullptr);
    SetCleanedLogFile(file);
    {
        ReportCapture capture;
        ReportMessage("first", 0, "", 1, kReportError);
        ReportMessage("second", 3, "", 1, kReportWarning);
    }
    CleanupLogOutput();
    {
        ReportCapture capture;
        ReportMessage("after clean-up", 0, "", 1, kReportError);
    }
    std::fclose(file);
    EXPECT_EQ(ReadFile(cleaned), "first\n\nsecond (Error: 3)\n\n");
}

TEST_F(LogFileTest, OpenConsoleFileHandsTheLogPathToTheViewerAsOneArgument)
{
    EXPECT_FALSE(OpenConsoleFile()); // no log file

    fs::path bin = InstallRecordingOpener(m_Folder);
    setenv("PATH", (bin.string() + ":" + m_SavedPath).c_str(), 1);
    std::string log = (m_Folder / "log; touch injected $(id).txt").string();
    SetLogFilePath(log.c_str());
    ASSERT_TRUE(OpenConsoleFile());
    EXPECT_EQ(WaitForOpenedRecord(bin), "1|" + log + "|");

    fs::remove(bin / "opened");
    SetLogFilePath("-log.txt");
    ASSERT_TRUE(OpenConsoleFile());
    EXPECT_EQ(WaitForOpenedRecord(bin), "1|./-log.txt|");
}
} // namespace
