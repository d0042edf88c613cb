#include "Runtime/Foundation/Logging/LogFile.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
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

private:
    std::string m_Path;
};

void BM_ReportMessageFileAndLineLayout(benchmark::State& state)
{
    ScratchLog log;
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    for (auto _ : state)
        ReportMessage("Something went wrong while loading the level", 0, "", 42, kReportError);
}
BENCHMARK(BM_ReportMessageFileAndLineLayout);

void BM_ReportMessageBareLayout(benchmark::State& state)
{
    ScratchLog log;
    SetStackTraceLogType(kStackTraceLogNone);
    for (auto _ : state)
        ReportMessage("Something went wrong while loading the level", 0, "", 42, kReportLog);
    SetStackTraceLogType(kStackTraceLogScriptOnly);
}
BENCHMARK(BM_ReportMessageBareLayout);

void BM_ReportMessageOnceAlreadyReported(benchmark::State& state)
{
    ScratchLog log;
    RunStartupCreateCallbacks();
    EngineString message("A message that was reported before");
    ReportMessageOnce(message, kReportWarning, 7);
    for (auto _ : state)
        ReportMessageOnce(message, kReportWarning, 7);
}
BENCHMARK(BM_ReportMessageOnceAlreadyReported);

void BM_PrintToLog(benchmark::State& state)
{
    ScratchLog log;
    for (auto _ : state)
        PrintToLog("frame %d took %.3f ms\n", 120, 16.667);
}
BENCHMARK(BM_PrintToLog);
} // namespace

BENCHMARK_MAIN();
