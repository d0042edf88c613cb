// 10,000 coroutines that yield null every frame, stepped through the delayed calls of one frame, against a plain C#
// loop that calls MoveNext (and reads Current) on 10,000 such enumerators inside the runtime. Prints both figures
// and their ratio (target: at most 3x).
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
constexpr int kCoroutineCount = 10000;

// Each iteration is a new frame, so that a step scheduled "not before the next frame" is due.
TestClock g_Clock;

void AdvanceFrame()
{
    ++g_Clock.frameCount;
    g_Clock.SetAll(g_Clock.frameTime + 0.02);
}

MonoBehaviour* MakeYielder()
{
    return ScriptBench::MakeScriptedGameObject(ScriptBench::MakeScript("Yielder"));
}

MonoObject* NewSpin(MonoBehaviour& behaviour)
{
    ManagedCall call(behaviour.GetInstance(), "Spin");
    return call.Invoke(nullptr);
}

// Each run deletes every object, the manager included: a run makes its own.
DelayedCallManager* MakeDelayedCallManager()
{
    DelayedCallManager* calls = static_cast<DelayedCallManager*>(
        ProduceObject(DelayedCallManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kDelayedCallManager, calls);
    return calls;
}

void BM_CoroutinesYieldingNull(benchmark::State& state)
{
    DelayedCallManager* calls = MakeDelayedCallManager();
    MonoBehaviour* behaviour = MakeYielder();
    for (int index = 0; index < kCoroutineCount; ++index)
        behaviour->StartCoroutine(NewSpin(*behaviour), ScriptingMethod());
    ScriptBench::TakeManagedCalls();
    for (auto _ : state) {
        AdvanceFrame();
        calls->Update(kDelayedCallAfterUpdate);
    }
    CheckEqual(state, ScriptBench::TakeManagedCalls(), int(state.iterations()) * kCoroutineCount,
               "the coroutine steps");
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
    behaviour->StopAllCoroutines();
    ObjectModelBenchScope::DeleteAll();
}

void BM_PlainMoveNextLoop(benchmark::State& state)
{
    MonoBehaviour* behaviour = MakeYielder();
    ManagedCall(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "PlainEnumeratorLoop", "Clear"))
        .Invoke(nullptr);
    ScriptingMethod add = GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "PlainEnumeratorLoop", "Add");
    for (int index = 0; index < kCoroutineCount; ++index) {
        ManagedCall call(add);
        call.AddObject(NewSpin(*behaviour));
        call.Invoke(nullptr);
    }
    ManagedCall frame(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "PlainEnumeratorLoop", "RunFrame"));
    ScriptBench::TakeManagedCalls();
    for (auto _ : state)
        frame.Invoke(nullptr);
    CheckEqual(state, ScriptBench::TakeManagedCalls(), int(state.iterations()) * kCoroutineCount,
               "the enumerator steps");
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
    ObjectModelBenchScope::DeleteAll();
}

BENCHMARK(BM_PlainMoveNextLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoroutinesYieldingNull)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    SetTimeManagerView(&g_Clock);
    const int result = ScriptBench::RunScriptBenchmarks(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nPer frame of %d coroutines yielding null: plain MoveNext loop %.1f us, coroutines %.1f us\n",
                    kCoroutineCount, reporter.TimeOf("BM_PlainMoveNextLoop"),
                    reporter.TimeOf("BM_CoroutinesYieldingNull"));
        std::printf("coroutines / plain loop: %.2fx (target at most 3x)\n",
                    reporter.Ratio("BM_CoroutinesYieldingNull", "BM_PlainMoveNextLoop"));
    });
    ManagerContext::Get().SetManager(ManagerContext::kDelayedCallManager, nullptr);
    SetTimeManagerView(nullptr);
    return result;
}
