// Per-frame Update of 10,000 script behaviours through the Update list, against a plain C# loop that calls the same
// Update on the same 10,000 objects inside the runtime; and a whole Update pass of 10,000 behaviours that each move
// their transform through the engine's position entry points. Prints the figures and the ratio to the plain loop.
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {
constexpr int kBehaviourCount = 10000;
using ScriptBench::kScriptAssembly;
using ScriptBench::MakeScript;
using ScriptBench::StartRuntime;

// count active game objects, each with a transform and one behaviour of the script.
std::vector<MonoBehaviour*> MakeBehaviours(MonoScript* script, int count)
{
    std::vector<MonoBehaviour*> behaviours;
    behaviours.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index)
        behaviours.push_back(ScriptBench::MakeScriptedGameObject(script));
    // Joiners wait for the next pass: one pass makes them members (and runs Start).
    GetUpdateBehaviourManager()->Update();
    return behaviours;
}

void DeleteBehaviours()
{
    ObjectModelBenchScope::DeleteAll();
}

float XOf(MonoBehaviour* behaviour)
{
    return behaviour->GetGameObjectPtr()->QueryTransform()->GetPosition().x;
}

// One Update pass per iteration over behaviours of the script class; answers how far the passes moved the first
// and the last behaviour's transform along x.
std::pair<float, float> RunUpdateList(benchmark::State& state, const char* className)
{
    std::vector<MonoBehaviour*> behaviours = MakeBehaviours(MakeScript(className), kBehaviourCount);
    const float first = XOf(behaviours.front());
    const float last = XOf(behaviours.back());
    ScriptBench::TakeManagedCalls();
    for (auto _ : state)
        GetUpdateBehaviourManager()->Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    return {XOf(behaviours.front()) - first, XOf(behaviours.back()) - last};
}

void BM_UpdateListScriptUpdate(benchmark::State& state)
{
    RunUpdateList(state, "Spinner");
    CheckEqual(state, ScriptBench::TakeManagedCalls(), int(state.iterations()) * kBehaviourCount, "the Update calls");
    DeleteBehaviours();
}

void BM_PlainManagedLoop(benchmark::State& state)
{
    MonoScript* script = MakeScript("Spinner");
    std::vector<MonoBehaviour*> behaviours = MakeBehaviours(script, kBehaviourCount);
    ManagedCall(GetScriptingMethod(kScriptAssembly, "Bench", "PlainLoop", "Clear")).Invoke(nullptr);
    ScriptingMethod add = GetScriptingMethod(kScriptAssembly, "Bench", "PlainLoop", "Add");
    for (MonoBehaviour* behaviour : behaviours) {
        ManagedCall call(add);
        call.AddObject(behaviour->GetInstance());
        call.Invoke(nullptr);
    }
    ManagedCall frame(GetScriptingMethod(kScriptAssembly, "Bench", "PlainLoop", "RunFrame"));
    ScriptBench::TakeManagedCalls();
    for (auto _ : state)
        frame.Invoke(nullptr);
    CheckEqual(state, ScriptBench::TakeManagedCalls(), int(state.iterations()) * kBehaviourCount, "the Update calls");
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    DeleteBehaviours();
}

void BM_UpdateListMovingTransforms(benchmark::State& state)
{
    const auto [first, last] = RunUpdateList(state, "Mover");
    // Each pass moves every transform 0.01 along x.
    const float expected = 0.01f * float(state.iterations());
    CheckWork(state, std::fabs(first - expected) <= 0.01f * expected && std::fabs(last - expected) <= 0.01f * expected,
              "the first and the last transform moved with every pass");
    DeleteBehaviours();
}

BENCHMARK(BM_PlainManagedLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateListScriptUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateListMovingTransforms)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return ScriptBench::RunScriptBenchmarks(argc, argv, [](const TimingReporter& reporter) {
        const double plain = reporter.TimeOf("BM_PlainManagedLoop");
        std::printf("\nPer frame of %d behaviours: plain C# loop %.1f us, Update list %.1f us, moving transforms "
                    "%.1f us\n",
                    kBehaviourCount, plain, reporter.TimeOf("BM_UpdateListScriptUpdate"),
                    reporter.TimeOf("BM_UpdateListMovingTransforms"));
        std::printf("Update list / plain loop: %.2fx; moving transforms / plain loop: %.2fx\n",
                    reporter.Ratio("BM_UpdateListScriptUpdate", "BM_PlainManagedLoop"),
                    reporter.Ratio("BM_UpdateListMovingTransforms", "BM_PlainManagedLoop"));
    });
}
