// CanvasRenderer.CreateUIVertexStream then SplitUIVertexStreams of 1,200 vertices from C# against a C# loop making
// the same element copies between the same lists. Both answer a checksum of the output lists, checked against the
// one worked out here. Prints the figures and their ratio (target at most 1.2x) with the load average.
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/UI/Scripting/UIScriptBindings.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
constexpr int kSourceVertices = 800;
constexpr int kCallsPerIteration = 10;

// Positions' x and colours' red of the picked source vertices, the indices 0 to 1,199, and the six floats' list
// counts that the checksum adds.
int ExpectedChecksum()
{
    const int corners[] = {0, 1, 2, 2, 3, 0};
    int sum = 0, output = 0;
    for (int quad = 0; quad < kSourceVertices / 4; ++quad)
        for (int corner : corners) {
            const int e = quad * 4 + corner;
            sum += e + e % 256 + output++;
        }
    return sum + 2 * output;
}

void RunLoop(benchmark::State& state, const char* method)
{
    ManagedCall call(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "UIStreamLoops", method));
    if (!call.HasMethod()) {
        state.SkipWithError("bench script method missing");
        return;
    }
    call.AddInt(kCallsPerIteration);
    int checksum = 0;
    for (auto _ : state)
        checksum = call.InvokeInt(nullptr);
    CheckEqual(state, checksum, ExpectedChecksum(), "the output lists' checksum");
}

void BM_StreamCalls(benchmark::State& state)
{
    RunLoop(state, "Engine");
}

void BM_ScriptLoop(benchmark::State& state)
{
    RunLoop(state, "Loop");
}

BENCHMARK(BM_StreamCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMicrosecond);

bool Prepare()
{
    RegisterUIScriptBindings();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\nCreateUIVertexStream + SplitUIVertexStreams of 1,200 vertices, %d calls: %.1f us, C# loop "
                        "%.1f us: %.2fx (target at most 1.2x)\n",
                        kCallsPerIteration, reporter.TimeOf("BM_StreamCalls"), reporter.TimeOf("BM_ScriptLoop"),
                        reporter.Ratio("BM_StreamCalls", "BM_ScriptLoop"));
        },
        &Prepare);
}
