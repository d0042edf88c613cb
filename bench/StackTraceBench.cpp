#include "BenchTimings.h"

#include "Runtime/Foundation/Utilities/StackTrace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <string>
#include <unistd.h>

// GetStackTrace of a stack 20 frames deep against the plain steps that give the same text: glibc's backtrace,
// dladdr, demangling and libdw's line lookup of the same frames, with libdw's session kept between traces as the
// walker keeps its symbols.
namespace {
constexpr int kFrames = 20;

// Calls the work below a chain of frames, so that the stack holds about kFrames frames.
template <typename Work>
__attribute__((noinline)) void Descend(int depth, Work& work)
{
    if (depth <= 0)
        work();
    else
        Descend(depth - 1, work);
    asm volatile("" ::: "memory");
}

int StackDepthHere()
{
    void* frames[256];
    return backtrace(frames, 256);
}

int ChainDepth()
{
    // The frames the benchmark's own callers add; the chain makes up the rest.
    return kFrames - StackDepthHere() > 1 ? kFrames - StackDepthHere() : 1;
}

class PlainSession
{
public:
    PlainSession()
    {
        m_Callbacks.find_elf = dwfl_linux_proc_find_elf;
        m_Callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
        m_Dwfl = dwfl_begin(&m_Callbacks);
        dwfl_report_begin(m_Dwfl);
        dwfl_linux_proc_report(m_Dwfl, getpid());
        dwfl_report_end(m_Dwfl, nullptr, nullptr);
    }
    ~PlainSession() { dwfl_end(m_Dwfl); }

    void Trace(std::string& out)
    {
        out.clear();
        void* frames[64];
        const int count = backtrace(frames, 64);
        for (int index = 1; index < count; ++index) {
            const uintptr_t address = reinterpret_cast<uintptr_t>(frames[index]);
            Dl_info info{};
            dladdr(frames[index], &info);
            // dladdr sees the dynamic symbols only: the others (the program's own functions) from the module's
            // symbol table, as the engine's walker names them.
            const char* symbol = info.dli_sname;
            if (!symbol)
                if (Dwfl_Module* module = dwfl_addrmodule(m_Dwfl, address - 1))
                    symbol = dwfl_module_addrname(module, address - 1);
            char* demangled = nullptr;
            if (symbol) {
                int status = 0;
                demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
            }
            int line = 0;
            const char* file = nullptr;
            if (Dwfl_Line* found = dwfl_getsrc(m_Dwfl, address - 1))
                file = dwfl_lineinfo(found, nullptr, &line, nullptr, nullptr, nullptr);
            char text[64];
            std::snprintf(text, sizeof(text), "0x%016" PRIxPTR " (", address);
            out += text;
            const char* module = info.dli_fname ? info.dli_fname : "";
            const char* slash = std::strrchr(module, '/');
            out += slash ? slash + 1 : module;
            out += ") ";
            if (file) {
                const char* fileSlash = std::strrchr(file, '/');
                out += "[";
                out += fileSlash ? fileSlash + 1 : file;
                out += ":" + std::to_string(line) + "] ";
            }
            out += demangled ? demangled : (symbol ? symbol : "(function-name not available)");
            out += "\n";
            std::free(demangled);
        }
    }

private:
    Dwfl_Callbacks m_Callbacks = {};
    Dwfl* m_Dwfl = nullptr;
};

// A trace of the chain: a line per frame, the chain's function named (its symbols were looked up).
template <typename Text> void CheckTrace(benchmark::State& state, const Text& trace)
{
    const long lines = long(std::count(trace.begin(), trace.end(), '\n'));
    CheckWork(state, lines >= kFrames - 2 && std::string(trace.c_str()).find("Descend") != std::string::npos,
              "the last trace names the chain's frames (" + std::to_string(lines) + " lines)");
}

void BM_GetStackTrace(benchmark::State& state)
{
    EngineString trace;
    auto work = [&trace] { GetStackTrace(trace, 0); };
    const int depth = ChainDepth();
    Descend(depth, work);
    for (auto _ : state) {
        Descend(depth, work);
        benchmark::DoNotOptimize(trace.data());
    }
    CheckTrace(state, trace);
    state.counters["frames"] = static_cast<double>(std::count(trace.begin(), trace.end(), '\n'));
}
BENCHMARK(BM_GetStackTrace);

void BM_BacktraceDladdrDemangleLines(benchmark::State& state)
{
    PlainSession session;
    std::string trace;
    auto work = [&] { session.Trace(trace); };
    const int depth = ChainDepth();
    Descend(depth, work);
    for (auto _ : state) {
        Descend(depth, work);
        benchmark::DoNotOptimize(trace.data());
    }
    CheckTrace(state, trace);
    state.counters["frames"] = static_cast<double>(std::count(trace.begin(), trace.end(), '\n'));
}
BENCHMARK(BM_BacktraceDladdrDemangleLines);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nGetStackTrace against backtrace, dladdr, demangling and line lookups: %.2fx (within 1.3x)\n",
                    reporter.Ratio("BM_GetStackTrace", "BM_BacktraceDladdrDemangleLines"));
    });
}
