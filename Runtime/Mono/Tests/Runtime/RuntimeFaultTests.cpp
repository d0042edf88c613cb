#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace {
// A static method of the fault fixture, called without arguments; null when it threw.
MonoObject* CallFault(MonoImage* image, const char* method)
{
    MonoClass* faults = ClassIn(image, "ThreadFaults", "Faults");
    MonoMethod* found = faults ? Mono().mono_class_get_method_from_name(faults, method, 0) : nullptr;
    if (!found)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = Mono().mono_runtime_invoke(found, nullptr, nullptr, &exception);
    return exception ? nullptr : result;
}

bool Unboxed(MonoObject* boxed)
{
    return boxed && *static_cast<mono_bool*>(Mono().mono_object_unbox(boxed));
}

int UnboxedInt(MonoObject* boxed)
{
    return boxed ? *static_cast<int32_t*>(Mono().mono_object_unbox(boxed)) : -1;
}

bool HasThreadNamed(const std::string& name)
{
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

// The runtime started on a fresh data folder, with the fault fixture's image.
class MonoRuntimeFaultTest : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_FRESH_RUNTIME();
        ASSERT_TRUE(m_Data.Load());
        m_Image = OpenAssemblyImage(ORBEL_THREAD_FAULTS_ASSEMBLY);
        ASSERT_NE(m_Image, nullptr);
    }

    TestDataFolder m_Data;
    MonoImage* m_Image = nullptr;
};
} // namespace

// An exception nothing catches on a script's own thread ends that thread only: it is logged and the runtime runs on.
TEST_F(MonoRuntimeFaultTest, ScriptThreadExceptionIsLoggedAndTheRuntimeRunsOn)
{
    std::string output;
    {
        ReportCapture capture;
        EXPECT_TRUE(Unboxed(CallFault(m_Image, "RunThrowingThread")));
        EXPECT_TRUE(Unboxed(CallFault(m_Image, "RunThrowingThread")));
        output = capture.Finish();
    }
    const std::string logged = "An unhandled exception ended a script thread: ";
    const size_t first = output.find(logged);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find("script thread fault", first), std::string::npos) << output;
    EXPECT_NE(output.find(logged, first + logged.size()), std::string::npos) << output;
    EXPECT_EQ(UnboxedInt(CallFault(m_Image, "Answer")), 42);

    CleanupMonoRuntime();
    EXPECT_FALSE(IsMonoRuntimeRunning());
    UnloadMono();
}

// An exception thrown by a finalizer is logged and the process goes on; the runtime's shutdown, which would wait for
// the ended finalizer thread, is skipped.
TEST_F(MonoRuntimeFaultTest, FinalizerExceptionIsLoggedAndTheProcessGoesOn)
{
    std::string output;
    {
        ReportCapture capture;
        CallFault(m_Image, "DropThrowingFinalizable");
        Mono().mono_gc_collect(Mono().mono_gc_max_generation());
        // The finalizer thread ends once the exception is logged; on a loaded machine that can take many seconds,
        // so the wait is bounded only by what no run would need (the test's own time limit is 300 s). A finalizer
        // thread not yet named also shows no thread of that name, so the ended mark is awaited too.
        for (int attempt = 0; attempt < 2400 && (!HasMonoFinalizerThreadEnded() || HasThreadNamed("Finalizer"));
             ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(UnboxedInt(CallFault(m_Image, "Answer")), 42);
        CleanupMonoRuntime();
        output = capture.Finish();
    }
    const size_t logged =
        output.find("An unhandled exception in a finalizer ended the finalizer thread; no further finalizers run: ");
    ASSERT_NE(logged, std::string::npos) << output;
    EXPECT_NE(output.find("finalizer fault", logged), std::string::npos) << output;
    EXPECT_NE(output.find("The runtime's finalizer thread has ended: its shutdown is skipped\n"), std::string::npos)
        << output;
    EXPECT_FALSE(IsMonoRuntimeRunning());
    UnloadMono();
}

// A native crash never starts a program: neither a watchdog found beside the data folder's runtime configuration
// nor a debugger (whose command file would be left in the temporary folder).
TEST(MonoRuntimeCrashTest, NativeCrashStartsNoWatchdogAndNoDebugger)
{
    REQUIRE_FRESH_RUNTIME();
    TestDataFolder data;
    const fs::path marker = data.Root() / "program-ran";
    fs::create_directories(data.MonoFolder() / "etc");
    fs::create_directories(data.MonoFolder() / "bin");
    const fs::path watchdog = data.MonoFolder() / "bin" / "mono-hang-watchdog";
    std::ofstream(watchdog) << "#!/bin/sh\necho ran >> '" << marker.string() << "'\n";
    fs::permissions(watchdog, fs::perms::owner_all);

    constexpr int kStartFailed = 3;
    constexpr int kNoCrash = 4;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The crash report is long: keep it out of the test's output.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        if (!data.Load())
            _exit(kStartFailed);
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        _exit(kNoCrash);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The crash happened. The runtime's report ends in an abort; a sanitizer that takes the crash first exits.
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_NE(exitCode, kStartFailed);
    EXPECT_NE(exitCode, kNoCrash);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists("/tmp/mono-gdb-commands." + std::to_string(child)));
}
