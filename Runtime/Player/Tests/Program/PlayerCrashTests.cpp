#include "Platform/Win32/CrashHandling.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace player_crash_tests {
// The fixture game catches a null reference in its third frame and then crashes through Application.ForceCrash(0).
class PlayerCrashTest : public PlayerProgramTest
{
protected:
    void SetUp() override
    {
        if (!AreCrashSignalsHandled())
            GTEST_SKIP() << "the sanitizer flavours keep their own fault reports";
        PlayerProgramTest::SetUp();
        CopySampleDataWithFixtureScene(ORBEL_CRASH_DATA);
    }

    std::vector<fs::path> CrashFolders() const
    {
        std::vector<fs::path> folders;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder)) {
            if (entry.is_directory() && entry.path().filename().string().rfind("Crash_", 0) == 0)
                folders.push_back(entry.path());
        }
        return folders;
    }

    std::string Log() const { return ReadFile(m_Folder / "log.txt"); }
};

// A shell reports a child ended by a signal as 128 + the signal.
constexpr int kEndedBySegmentationFault = 128 + SIGSEGV;

std::string DateText(time_t time)
{
    tm local = {};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &local);
    return text;
}

TEST_F(PlayerCrashTest, CrashWritesTheFolderBesideTheProgramAndTheStackToTheLog)
{
    const time_t before = time(nullptr);
    const RunResult result = RunToItsEnd("-batchmode -logfile log.txt");
    const time_t after = time(nullptr);
    const std::string log = Log();
    EXPECT_EQ(result.exitCode, kEndedBySegmentationFault) << result.output << log;

    // The managed runtime still turns a null reference in script code into its exception.
    const size_t caught = log.find("Crasher caught a null reference");
    EXPECT_NE(caught, std::string::npos) << log;
    EXPECT_EQ(log.find("Crasher survived the crash"), std::string::npos) << log;
    const size_t crash = log.find("Crash!!!\n");
    ASSERT_NE(crash, std::string::npos) << log;
    EXPECT_LT(caught, crash);
    const size_t stack = log.find("\n========== OUTPUTING STACK TRACE ==================\n\n", crash);
    const size_t stackEnd = log.find("\n========== END OF STACKTRACE ===========\n\n", crash);
    ASSERT_NE(stack, std::string::npos) << log;
    ASSERT_NE(stackEnd, std::string::npos) << log;
    const std::string trace = log.substr(stack, stackEnd - stack);
    EXPECT_TRUE(std::regex_search(trace, std::regex("\n0x[0-9a-f]{16} \\(orbel-player\\) \\[[^\n]*ApplicationBindings"
                                                    "\\.cpp:[0-9]+\\] [^\n]*Application_ForceCrash\\(int\\) \n")))
        << trace;
    // Below it the runtime's compiled code, named by the runtime (the unwinder goes no further than its first frame).
    EXPECT_NE(trace.find(" (Mono JIT Code) (wrapper managed-to-native) OrbelEngine.Application:ForceCrash (int)\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(log.find("**** Crash! ****\n", stackEnd), std::string::npos) << log;
    EXPECT_NE(log.find("Oops!\nThe game crashed.\nThe crash report folder named \"Crash_"), std::string::npos) << log;

    const std::vector<fs::path> folders = CrashFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::string name = folders[0].filename().string();
    // The folder is named when the reporter is set up, with the seconds rounded down to even.
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(name, parts, std::regex("Crash_(\\d{4}-\\d{2}-\\d{2})_\\d{4}(\\d{2})"))) << name;
    EXPECT_TRUE(parts[1] == DateText(before) || parts[1] == DateText(after)) << name;
    EXPECT_EQ(std::stoi(parts[2]) % 2, 0) << name;
    struct stat status = {};
    ASSERT_EQ(stat(folders[0].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((folders[0] / "error.log").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const std::string errorLog = ReadFile(folders[0] / "error.log");
    EXPECT_EQ(errorLog.rfind("Orbel Player [version: 5.0.0.a1]\r\n\r\n", 0), 0u) << errorLog;
    EXPECT_NE(errorLog.find(" caused an Access Violation (0xc0000005)\r\n  in module "), std::string::npos) << errorLog;
    EXPECT_TRUE(std::regex_search(errorLog, std::regex("\r\nRIP:    0x[0-9a-f]{16}  RBP: 0x[0-9a-f]{16}  ")))
        << errorLog;
    EXPECT_NE(errorLog.find("\r\n\r\nStack:\r\n0x"), std::string::npos) << errorLog;
    EXPECT_NE(errorLog.find("orbel-player\r\nImage Base: 0x"), std::string::npos) << errorLog;
    const std::string end = "\r\n== [end of error.log] ==\r\n";
    ASSERT_GE(errorLog.size(), end.size());
    EXPECT_EQ(errorLog.substr(errorLog.size() - end.size()), end);
    // The log in use, copied as it was when the crash came.
    const std::string copied = ReadFile(folders[0] / "log.txt");
    EXPECT_NE(copied.find("**** Crash! ****"), std::string::npos) << copied;
}

TEST_F(PlayerCrashTest, SilentCrashWritesTheFolderWithoutTheMessage)
{
    const RunResult result = RunToItsEnd("-batchmode -logfile log.txt -silent-crashes");
    const std::string log = Log();
    EXPECT_EQ(result.exitCode, kEndedBySegmentationFault) << result.output << log;
    EXPECT_NE(log.find("**** Crash! ****"), std::string::npos) << log;
    EXPECT_EQ(log.find("Oops!"), std::string::npos) << log;
    EXPECT_EQ(result.output.find("Oops!"), std::string::npos) << result.output;
    EXPECT_EQ(CrashFolders().size(), 1u);
}

// Runs the program as the child of a tracer that passes every signal on, as a debugger would.
int RunTraced(const fs::path& folder, const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int output = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        std::vector<char*> argv;
        std::string program = "./orbel-player";
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        unsetenv("ORBEL_LOG_FILE");
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (true) {
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child && (WIFEXITED(status) || WIFSIGNALED(status)))
            return status;
        if (waited == child && WIFSTOPPED(status)) {
            // The stop at the start of the program is the tracer's own; every other signal goes on.
            const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(PlayerCrashTest, TracedCrashIsLeftToTheTracer)
{
    const int status = RunTraced(m_Folder, {"-batchmode", "-logfile", "log.txt"});
    const std::string log = Log();
    ASSERT_TRUE(WIFSIGNALED(status)) << status << log;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(log.find("Crasher caught a null reference"), std::string::npos) << log;
    EXPECT_EQ(log.find("Crash!!!"), std::string::npos) << log;
    EXPECT_EQ(log.find("**** Crash! ****"), std::string::npos) << log;
    EXPECT_TRUE(CrashFolders().empty());
}
} // namespace player_crash_tests
