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
#include "Runtime/Objects/TimeManagerView.h"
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
class FrameClock : public TimeManagerView
{
public:
    double GetFixedTime() const override { return time; }
    double GetFrameTime() const override { return time; }
    double GetCurTime() const override { return time; }
    int GetFrameCount() const override { return frame; }
    void Advance()
    {
        ++frame;
        time += 0.02;
    }
    double time = 0.0;
    int frame = 0;
};

FrameClock g_Clock;

MonoBehaviour* MakeYielder()
{
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject->Reset();
    gameObject->AddComponentInternal(
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemTransform, ObjectCreationMode::Default)));
    gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
    gameObject->Activate();
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        ProduceObject(MonoBehaviour::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    behaviour->Reset();
    gameObject->AddComponentInternal(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(ScriptBench::MakeScript("Yielder")));
    behaviour->AwakeAfterLoad(kAwakeActivation);
    return behaviour;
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
    for (auto _ : state) {
        g_Clock.Advance();
        calls->Update(kDelayedCallAfterUpdate);
    }
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
    behaviour->StopAllCoroutines();
    ObjectModelBenchScope::DeleteAll();
}

void BM_PlainMoveNextLoop(benchmark::State& state)
{
    MonoBehaviour* behaviour = MakeYielder();
    ScriptingMethod add = GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "PlainEnumeratorLoop", "Add");
    for (int index = 0; index < kCoroutineCount; ++index) {
        ManagedCall call(add);
        call.AddObject(NewSpin(*behaviour));
        call.Invoke(nullptr);
    }
    ManagedCall frame(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "PlainEnumeratorLoop", "RunFrame"));
    for (auto _ : state)
        frame.Invoke(nullptr);
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
    ObjectModelBenchScope::DeleteAll();
}

BENCHMARK(BM_PlainMoveNextLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoroutinesYieldingNull)->Unit(benchmark::kMicrosecond);

void RegisterScriptClasses()
{
    RegisterMonoClassCallbacks();
}
} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/orbel-coroutine-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path root(pattern);
    int result = 0;
    {
        ObjectModelBenchScope scope(&RegisterScriptClasses);
        SetTimeManagerView(&g_Clock);
        if (!ScriptBench::StartRuntime(root)) {
            std::fprintf(stderr, "the managed runtime did not start\n");
            result = 1;
        } else {
            TimingReporter reporter;
            if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
                result = 1;
            std::printf("\nPer frame of %d coroutines yielding null: plain MoveNext loop %.1f us, coroutines %.1f us\n",
                        kCoroutineCount, reporter.TimeOf("BM_PlainMoveNextLoop"),
                        reporter.TimeOf("BM_CoroutinesYieldingNull"));
            std::printf("coroutines / plain loop: %.2fx (target at most 3x)\n",
                        reporter.Ratio("BM_CoroutinesYieldingNull", "BM_PlainMoveNextLoop"));
            ObjectModelBenchScope::DeleteAll();
            ScriptBench::DeleteManager();
        }
        ManagerContext::Get().SetManager(ManagerContext::kDelayedCallManager, nullptr);
        SetTimeManagerView(nullptr);
        benchmark::Shutdown();
    }
    fs::remove_all(root);
    return result;
}
