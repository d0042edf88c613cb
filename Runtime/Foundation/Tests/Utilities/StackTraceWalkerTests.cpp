#include "Runtime/Foundation/Utilities/StackTrace.h"
#include "Runtime/Foundation/Utilities/StackTraceWalker.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stack_trace_walker_tests {
// Keeps the walker's lines and the kinds of its entries.
class RecordingWalker : public StackTraceWalker
{
public:
    RecordingWalker() : StackTraceWalker(kOptionsAll, nullptr, getpid()) {}

    std::vector<std::string> lines;
    std::vector<StackEntryKind> kinds;
    std::vector<std::string> functions;
    std::vector<std::string> modules;
    std::vector<std::string> moduleLines;

protected:
    void OnOutput(const char* text) override { lines.push_back(text); }
    void OnModuleLoaded(const char* imagePath, const char* moduleName, uint64_t base, uint64_t size, uint32_t result,
                        const char* symbolTypeText, const char* debugFileName, uint64_t fileVersion) override
    {
        const size_t before = lines.size();
        StackTraceWalker::OnModuleLoaded(imagePath, moduleName, base, size, result, symbolTypeText, debugFileName,
                                         fileVersion);
        if (lines.size() > before)
            moduleLines.push_back(lines.back());
    }
    void OnStackEntry(StackEntryKind kind, const StackEntry& entry) override
    {
        kinds.push_back(kind);
        if (kind != kLastStackEntry) {
            functions.push_back(StackEntryFunctionName(entry));
            modules.push_back(entry.moduleName);
        }
        StackTraceWalker::OnStackEntry(kind, entry);
    }
};

std::vector<std::string> Lines(const EngineString& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(std::string(text.c_str()));
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line + "\n");
    return lines;
}

int g_TraceLine = 0;

__attribute__((noinline)) void InnermostTrace(EngineString& out, int framesToSkip)
{
    // clang-format off
    g_TraceLine = __LINE__; GetStackTrace(out, framesToSkip);
    // clang-format on
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void MiddleTrace(EngineString& out, int framesToSkip)
{
    InnermostTrace(out, framesToSkip);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void OuterTrace(EngineString& out, int framesToSkip)
{
    MiddleTrace(out, framesToSkip);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) bool ShowOwnStack(RecordingWalker& walker, int maximumFrames)
{
    const bool shown = walker.ShowCallstack(pthread_self(), nullptr, maximumFrames);
    asm volatile("" ::: "memory");
    return shown;
}

TEST(StackTraceWalker, CaptureLimitGivesExactlyThatManyEntriesThenTheLastPseudoEntry)
{
    RecordingWalker walker;
    ASSERT_TRUE(ShowOwnStack(walker, 3));
    ASSERT_EQ(walker.kinds.size(), 4u);
    EXPECT_EQ(walker.kinds[0], kFirstStackEntry);
    EXPECT_EQ(walker.kinds[1], kNextStackEntry);
    EXPECT_EQ(walker.kinds[2], kNextStackEntry);
    EXPECT_EQ(walker.kinds[3], kLastStackEntry);
    // The pseudo-entry gives no line; the first frame is the caller of ShowCallstack.
    int stackLines = 0;
    for (const std::string& line : walker.lines)
        stackLines += line.rfind("0x", 0) == 0 ? 1 : 0;
    EXPECT_EQ(stackLines, 3);
    EXPECT_NE(walker.functions[0].find("ShowOwnStack("), std::string::npos) << walker.functions[0];
}

// Run only as the child of the test below: loads every module and walks a stack with debug-info servers named.
TEST(StackTraceWalker, WalksWithDebugInfoServersNamedWhenAsked)
{
    if (!std::getenv("ORBEL_WALKER_SERVER_CHILD"))
        GTEST_SKIP() << "run by NeverAsksDebugInfoServers";
    RecordingWalker walker;
    ASSERT_TRUE(walker.LoadModules());
    ASSERT_TRUE(ShowOwnStack(walker, 8));
}

// Symbols and lines come from this machine only: a debug-info server named in the environment is never contacted,
// even for the system's libraries that carry no debug information of their own.
TEST(StackTraceWalker, NeverAsksDebugInfoServers)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(server, 16), 0);
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DEBUGINFOD_URLS", url.c_str(), 1);
        setenv("DEBUGINFOD_TIMEOUT", "2", 1);
        setenv("ORBEL_WALKER_SERVER_CHILD", "1", 1);
        execl("/proc/self/exe", "FoundationTests",
              "--gtest_filter=StackTraceWalker.WalksWithDebugInfoServersNamedWhenAsked", static_cast<char*>(nullptr));
        _exit(127);
    }
    // A connection ends the wait at once (the child would wait for an answer); else the child's own end.
    bool connected = false;
    int status = 0;
    pid_t ended = 0;
    for (int step = 0; step < 1200 && ended == 0 && !connected; ++step) {
        pollfd pending{server, POLLIN, 0};
        connected = poll(&pending, 1, 50) > 0;
        ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_FALSE(connected) << "the walker connected to " << url;
    EXPECT_TRUE(ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(server);
}

TEST(StackTraceWalker, LoadsEveryModuleOnceWithItsSymbolKind)
{
    RecordingWalker walker;
    ASSERT_TRUE(walker.LoadModules());
    ASSERT_FALSE(walker.moduleLines.empty());
    const size_t loaded = walker.moduleLines.size();
    ASSERT_TRUE(walker.LoadModules());
    walker.LoadNewModules();
    EXPECT_EQ(walker.moduleLines.size(), loaded) << "modules known already are not loaded again";
    // The test program carries its line tables; the first line is the symbol handler's.
    EXPECT_EQ(walker.lines[0].rfind("SymInit: Symbol-SearchPath: '", 0), 0u) << walker.lines[0];
    bool program = false;
    for (const std::string& line : walker.moduleLines)
        program = program || (line.find(":FoundationTests (0x") != std::string::npos &&
                              line.find("SymType: 'PDB'") != std::string::npos);
    EXPECT_TRUE(program) << walker.moduleLines[0];
}

TEST(StackTrace, LinesNameTheFunctionItsFileAndLine)
{
    EngineString trace;
    OuterTrace(trace, 0);
    const std::vector<std::string> lines = Lines(trace);
    ASSERT_GE(lines.size(), 4u) << trace.c_str();
    const std::regex layout(
        "0x[0-9a-f]{16} \\(FoundationTests\\) \\[StackTraceWalkerTests\\.cpp:" + std::to_string(g_TraceLine) +
        "\\] stack_trace_walker_tests::InnermostTrace\\(std::.*&, int\\) \n");
    EXPECT_TRUE(std::regex_match(lines[0], layout)) << lines[0];
    EXPECT_NE(lines[1].find("] stack_trace_walker_tests::MiddleTrace("), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("] stack_trace_walker_tests::OuterTrace("), std::string::npos) << lines[2];
}

TEST(StackTrace, SkippedFramesAreTheInnermostOnes)
{
    EngineString whole;
    EngineString skipped;
    OuterTrace(whole, 0);
    OuterTrace(skipped, 2);
    const std::vector<std::string> all = Lines(whole);
    const std::vector<std::string> rest = Lines(skipped);
    ASSERT_EQ(rest.size() + 2, all.size()) << whole.c_str() << "\n" << skipped.c_str();
    // The same frame at the same address; the test's own frame and those beyond come from a second call.
    EXPECT_NE(rest[0].find("OuterTrace("), std::string::npos) << rest[0];
    EXPECT_EQ(rest[0], all[2]);
}

struct StrippedCall
{
    EngineString trace;
};

void TraceInsideStrippedLibrary(void* user)
{
    GetStackTrace(static_cast<StrippedCall*>(user)->trace, 0);
}

TEST(StackTrace, FunctionOfAStrippedLibraryHasNoName)
{
    void* library = dlopen(ORBEL_STRIPPED_FRAMES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Call = void (*)(void (*)(void*), void*);
    const Call call = reinterpret_cast<Call>(dlsym(library, "CallThroughStrippedFrame"));
    ASSERT_NE(call, nullptr);
    StrippedCall result;
    call(&TraceInsideStrippedLibrary, &result);
    const std::vector<std::string> lines = Lines(result.trace);
    ASSERT_GE(lines.size(), 3u) << result.trace.c_str();
    // The callback, then the hidden function, then the exported one that only the dynamic symbols name.
    const std::regex hidden("0x[0-9a-f]{16} \\(libStrippedFrames\\.so\\) \\(function-name not available\\)\n");
    EXPECT_TRUE(std::regex_match(lines[1], hidden)) << result.trace.c_str();
    const std::regex exported("0x[0-9a-f]{16} \\(libStrippedFrames\\.so\\) CallThroughStrippedFrame\n");
    EXPECT_TRUE(std::regex_match(lines[2], exported)) << result.trace.c_str();
    dlclose(library);
}

__attribute__((noinline)) void WaitInOtherThread(std::atomic<int>& state)
{
    state = 1;
    while (state.load() == 1)
        usleep(1000);
    asm volatile("" ::: "memory");
}

TEST(StackTraceWalker, AnotherThreadsStackIsCapturedThroughItsAnswer)
{
    std::atomic<int> state{0};
    std::thread other([&state] { WaitInOtherThread(state); });
    while (state.load() == 0)
        usleep(1000);
    RecordingWalker walker;
    const bool shown = walker.ShowCallstack(other.native_handle(), nullptr, StackTraceWalker::kMaximumFrames);
    state = 2;
    other.join();
    ASSERT_TRUE(shown);
    bool found = false;
    for (const std::string& function : walker.functions)
        found = found || function.find("WaitInOtherThread(") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(StackTraceWalker, ThreadThatDoesNotAnswerGivesTheMissingText)
{
    std::atomic<int> state{0};
    std::thread deaf([&state] {
        // Every signal blocked: the request waits unanswered until its time is up.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        WaitInOtherThread(state);
    });
    while (state.load() == 0)
        usleep(1000);
    RecordingWalker walker;
    const bool shown = walker.ShowCallstack(deaf.native_handle(), nullptr, StackTraceWalker::kMaximumFrames);
    state = 2;
    deaf.join();
    EXPECT_FALSE(shown);
    ASSERT_EQ(walker.lines.size(), 1u);
    EXPECT_EQ(walker.lines[0], "<Missing stacktrace information>\n");
    EXPECT_TRUE(walker.kinds.empty());
}
} // namespace stack_trace_walker_tests
