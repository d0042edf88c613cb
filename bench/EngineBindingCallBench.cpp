// One million Transform.localPosition get/set pairs and one million Time.deltaTime reads from C#, each against a
// loop over empty internal calls of the same signatures, and 100,000 Quaternion.Slerp calls against a C# loop
// running the same slerp on the same values, in one run. Prints the figures and their ratios (targets: at most 2x
// for the member access, at most 1.5x for the slerp).
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/ScriptTimeSource.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerScriptSource.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
constexpr int kCallCount = 1000000;
constexpr int kSlerpCount = 100000;

TimeManagerScriptSource g_TimeSource;
MonoObject* g_Transform = nullptr;

void EmptyGet(MonoObject*, Vector3f*) {}
void EmptySet(MonoObject*, const Vector3f*) {}
float EmptyFloat()
{
    return 0.0f;
}

void RunLoop(benchmark::State& state, const char* method, bool withTransform, int count = kCallCount)
{
    ManagedCall call(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "BindingCallLoops", method));
    if (!call.HasMethod()) {
        state.SkipWithError("bench script method missing");
        return;
    }
    if (withTransform)
        call.AddObject(g_Transform);
    call.AddInt(count);
    for (auto _ : state)
        call.Invoke(nullptr);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_LocalPositionPairs(benchmark::State& state)
{
    RunLoop(state, "LocalPositionPairs", true);
}
void BM_EmptyPairs(benchmark::State& state)
{
    RunLoop(state, "EmptyPairs", true);
}
void BM_DeltaTimeReads(benchmark::State& state)
{
    RunLoop(state, "DeltaTimeReads", false);
}
void BM_EmptyReads(benchmark::State& state)
{
    RunLoop(state, "EmptyReads", false);
}

void BM_EngineSlerps(benchmark::State& state)
{
    RunLoop(state, "EngineSlerps", false, kSlerpCount);
}
void BM_ManagedSlerps(benchmark::State& state)
{
    RunLoop(state, "ManagedSlerps", false, kSlerpCount);
}

BENCHMARK(BM_EmptyPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalPositionPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaTimeReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagedSlerps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSlerps)->Unit(benchmark::kMillisecond);

// The game's time manager as the scripts' clock, a transform to move and the empty calls.
bool Prepare()
{
    AddInternalCall("Bench.BindingCallLoops::EmptyGet", reinterpret_cast<const void*>(&EmptyGet));
    AddInternalCall("Bench.BindingCallLoops::EmptySet", reinterpret_cast<const void*>(&EmptySet));
    AddInternalCall("Bench.BindingCallLoops::EmptyFloat", reinterpret_cast<const void*>(&EmptyFloat));
    // The time manager is a player class: registered with the object model already running, as the scope does.
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterAllClasses();
    TimeManager* time = static_cast<TimeManager*>(
        ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!time)
        return false;
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, time);
    SetScriptTimeSource(&g_TimeSource);
    MonoBehaviour* behaviour = ScriptBench::MakeScriptedGameObject(ScriptBench::MakeScript("Spinner"));
    g_Transform = ScriptingWrapperFor(behaviour->GetGameObjectPtr()->QueryTransform());
    return g_Transform != nullptr;
}

void Release()
{
    SetScriptTimeSource(nullptr);
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\nPer %d calls: localPosition get/set pairs %.2f ms, empty pairs %.2f ms; Time.deltaTime "
                        "%.2f ms, empty reads %.2f ms\n",
                        kCallCount, reporter.TimeOf("BM_LocalPositionPairs"), reporter.TimeOf("BM_EmptyPairs"),
                        reporter.TimeOf("BM_DeltaTimeReads"), reporter.TimeOf("BM_EmptyReads"));
            std::printf("localPosition pairs / empty pairs: %.2fx (target at most 2x)\n",
                        reporter.Ratio("BM_LocalPositionPairs", "BM_EmptyPairs"));
            std::printf("Time.deltaTime / empty reads: %.2fx (target at most 2x)\n",
                        reporter.Ratio("BM_DeltaTimeReads", "BM_EmptyReads"));
            std::printf("Per %d slerps: Quaternion.Slerp %.2f ms, the same slerp in C# %.2f ms\n", kSlerpCount,
                        reporter.TimeOf("BM_EngineSlerps"), reporter.TimeOf("BM_ManagedSlerps"));
            std::printf("Quaternion.Slerp / C# slerp: %.2fx (target at most 1.5x)\n",
                        reporter.Ratio("BM_EngineSlerps", "BM_ManagedSlerps"));
            PrintLoadAverage();
        },
        &Prepare, &Release);
}
