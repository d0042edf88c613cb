#include "Runtime/Foundation/Logging/LogFile.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Reports go into a scratch log file while a benchmark runs, so that the benchmark's own output stays on the
// terminal.
namespace {
class ScratchLog
{
public:
    ScratchLog()
    {
        char pattern[] = "/tmp/orbel-bench-log-XXXXXX";
        int file = mkstemp(pattern);
        if (file >= 0)
            close(file);
        m_Path = pattern;
        SetLogFilePath(m_Path.c_str());
        OpenLogFile();
    }
    ~ScratchLog()
    {
        CloseLogFile();
        std::remove(m_Path.c_str());
    }

    // What the log holds once closed: a benchmark's evidence that its reports were written.
    size_t CloseAndMeasure()
    {
        CloseLogFile();
        struct stat info;
        return stat(m_Path.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
    }

private:
    std::string m_Path;
};

constexpr const char* kMessage = "Something went wrong while loading the level";

// Every report of the run reached the log: at least its text each time.
void CheckLogged(benchmark::State& state, ScratchLog& log, size_t perReport)
{
    const size_t written = log.CloseAndMeasure();
    CheckWork(state, written >= size_t(state.iterations()) * perReport,
              "the log holds every report (" + std::to_string(written) + " bytes)");
}

void BM_ReportMessageFileAndLineLayout(benchmark::State& state)
{
    ScratchLog log;
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    for (auto _ : state)
        ReportMessage(kMessage, 0, "", 42, kReportError);
    CheckLogged(state, log, std::strlen(kMessage));
}
BENCHMARK(BM_ReportMessageFileAndLineLayout);

void BM_ReportMessageBareLayout(benchmark::State& state)
{
    ScratchLog log;
    SetStackTraceLogType(kStackTraceLogNone);
    for (auto _ : state)
        ReportMessage(kMessage, 0, "", 42, kReportLog);
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    CheckLogged(state, log, std::strlen(kMessage));
}
BENCHMARK(BM_ReportMessageBareLayout);

int g_Reports = 0;

void CountReport(const char*, int, const char*, int, unsigned int, int)
{
    ++g_Reports;
}

void BM_ReportMessageOnceAlreadyReported(benchmark::State& state)
{
    ScratchLog log;
    RunStartupCreateCallbacks();
    ClearReportedMessagesOnce();
    EngineString message("A message that was reported before");
    g_Reports = 0;
    SetPreLogHook(&CountReport);
    ReportMessageOnce(message, kReportWarning, 7);
    for (auto _ : state)
        ReportMessageOnce(message, kReportWarning, 7);
    SetPreLogHook(nullptr);
    // The message went out once, before the timed calls, and never again.
    CheckEqual(state, g_Reports, 1, "the message's reports");
}
BENCHMARK(BM_ReportMessageOnceAlreadyReported);

void BM_PrintToLog(benchmark::State& state)
{
    ScratchLog log;
    for (auto _ : state)
        PrintToLog("frame %d took %.3f ms\n", 120, 16.667);
    CheckLogged(state, log, std::strlen("frame 120 took 16.667 ms\n"));
}
BENCHMARK(BM_PrintToLog);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv);
}
