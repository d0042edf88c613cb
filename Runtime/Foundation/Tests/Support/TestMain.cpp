#include "Runtime/Foundation/Tests/Support/OwnProcess.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {
bool g_SharedProcess = false;
std::vector<std::string> g_AloneTests;

// Takes the flag out of the arguments; true when it was there.
bool TakeSharedProcessFlag(int& argc, char** argv)
{
    char** end = std::remove_if(argv + 1, argv + argc,
                                [](const char* argument) { return std::strcmp(argument, kSharedProcessFlag) == 0; });
    const bool found = end != argv + argc;
    argc = static_cast<int>(end - argv);
    argv[argc] = nullptr;
    return found;
}

// This program again, filtered to the one test; its output joins ours. True when it passed.
bool RunInOwnProcess(const char* program, const std::string& test)
{
    std::string filter = "--gtest_filter=" + test;
    char* arguments[] = {const_cast<char*>(program), filter.data(), nullptr};
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environ) != 0) {
        std::printf("[  FAILED  ] %s: its own process did not start\n", test.c_str());
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The tests that asked for a process of their own, one after the other; the failures are named at the end.
int RunAloneTests(const char* program)
{
    std::printf("[==========] %zu tests that need a process of their own run alone.\n", g_AloneTests.size());
    std::vector<std::string> failed;
    for (const std::string& test : g_AloneTests)
        if (!RunInOwnProcess(program, test))
            failed.push_back(test);
    if (failed.empty())
        return 0;
    std::printf("[  FAILED  ] %zu tests in processes of their own, listed below:\n", failed.size());
    for (const std::string& test : failed)
        std::printf("[  FAILED  ] %s\n", test.c_str());
    return 1;
}
} // namespace

bool TestsShareTheProcess()
{
    return g_SharedProcess;
}

bool RunAloneLater()
{
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info()) {
        const std::string name = std::string(test->test_suite_name()) + "." + test->name();
        if (std::find(g_AloneTests.begin(), g_AloneTests.end(), name) == g_AloneTests.end())
            g_AloneTests.push_back(name);
    }
    return true;
}

int main(int argc, char** argv)
{
    // The engine sets its main thread up before anything else; tests run on it.
    RecordMainThread();
    testing::InitGoogleTest(&argc, argv);
    g_SharedProcess = TakeSharedProcessFlag(argc, argv);
    int result = RUN_ALL_TESTS();
    if (!g_AloneTests.empty() && RunAloneTests(argv[0]) != 0)
        result = 1;
    return result;
}
