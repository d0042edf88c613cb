// 10,000 Physics.OverlapSphereNonAlloc calls from C# over 1,000 boxes (a 10 x 10 x 10 grid, one box per cell, each
// sphere touching one box) against the same queries made from C++ into the same managed result array, its
// elements stored as the binding stores them, plus the transitions the script pays: its loop over an empty
// internal call of the same signature. Each side checks the total hit count. Prints the medians of five
// interleaved rounds, the ratio (target at most 1.3x) and the load average.
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSceneQueries.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace {
constexpr int kCallCount = 10000;
constexpr int kSide = 10;
constexpr float kSpacing = 2.0f;
constexpr int kResultLength = 16;

PhysicsManager* g_Physics = nullptr;
MonoArray* g_Results = nullptr;
uint32_t g_ResultsHandle = 0;
int64_t g_EmptyCalls = 0;

int32_t EmptyOverlap(const Vector3f*, float, MonoArray*, int32_t, int32_t)
{
    ++g_EmptyCalls;
    return 1;
}

ManagedCall LoopCall(benchmark::State& state, const char* method)
{
    ManagedCall call(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "PhysicsLoops", method));
    if (!call.HasMethod())
        state.SkipWithError("bench script method missing");
    call.AddObject(reinterpret_cast<MonoObject*>(g_Results));
    call.AddInt(kCallCount);
    call.AddInt(kSide);
    call.AddFloat(kSpacing);
    return call;
}

void BM_OverlapsFromScript(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "Overlaps");
    int hits = 0;
    for (auto _ : state)
        hits = call.InvokeInt(nullptr);
    CheckEqual(state, size_t(hits), size_t(kCallCount), "one box per query");
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

// What the binding does per call: the query into the array's memory, then each element made its managed object.
void BM_OverlapsDirect(benchmark::State& state)
{
    PhysicsSceneQueries& queries = g_Physics->GetSceneQueries();
    auto** slots = reinterpret_cast<Collider**>(ScriptingArrayElements(g_Results));
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < kCallCount; ++i) {
            const Vector3f centre(float(i % kSide) * kSpacing, 0, float((i / kSide) % kSide) * kSpacing);
            const int count = queries.OverlapSphereNonAlloc(centre, 0.6f, slots, kResultLength, ~0u, 0);
            for (int c = 0; c < count; ++c) {
                Collider* collider = slots[c];
                StoreScriptingReference(&slots[c], ScriptingWrapperFor(collider));
            }
            hits += count;
        }
        benchmark::ClobberMemory();
    }
    CheckEqual(state, size_t(hits), size_t(kCallCount), "one box per query");
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

void BM_EmptyCallsFromScript(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "EmptyCalls");
    for (auto _ : state) {
        g_EmptyCalls = 0;
        benchmark::DoNotOptimize(call.InvokeInt(nullptr));
        if (g_EmptyCalls != kCallCount) {
            state.SkipWithError("the empty calls did not all run");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

BENCHMARK(BM_OverlapsDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyCallsFromScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapsFromScript)->Unit(benchmark::kMicrosecond);

bool Prepare()
{
    RegisterPhysicsBindings();
    AddInternalCall("Bench.PhysicsLoops::EmptyOverlap", InternalCallEntry(&EmptyOverlap));
    g_Physics = static_cast<PhysicsManager*>(
        ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, g_Physics);
    g_Physics->AwakeAfterLoad(0);
    // Unit boxes 2 apart: a sphere of radius 0.6 at a cell's centre touches its box only.
    for (int i = 0; i < kSide * kSide * kSide; ++i) {
        GameObject* box = CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr);
        if (!box)
            return false;
        box->QueryTransform()->SetPosition(Vector3f(float(i % kSide) * kSpacing, float(i / (kSide * kSide)) * kSpacing,
                                                    float((i / kSide) % kSide) * kSpacing));
    }
    ManagedCall make(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "PhysicsLoops", "MakeResults"));
    make.AddInt(kResultLength);
    g_Results = make.HasMethod() ? reinterpret_cast<MonoArray*>(make.Invoke(nullptr)) : nullptr;
    // Only this global holds the array: kept from the collector, and in place.
    if (g_Results)
        g_ResultsHandle = Mono().mono_gchandle_new(reinterpret_cast<MonoObject*>(g_Results), 1);
    return g_Results && GetDynamicsScene();
}

void Release()
{
    if (g_ResultsHandle)
        Mono().mono_gchandle_free(g_ResultsHandle);
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    ScriptBench::ExtraScriptClasses() = &RegisterPhysicsClassCallbacks;
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            const double script = reporter.TimeOf("BM_OverlapsFromScript");
            const double direct = reporter.TimeOf("BM_OverlapsDirect");
            const double empty = reporter.TimeOf("BM_EmptyCallsFromScript");
            std::printf("\nPer %d calls (medians of the rounds): Physics.OverlapSphereNonAlloc from C# %.1f us; the "
                        "same from C++ %.1f us plus the script loop's empty calls %.1f us\n",
                        kCallCount, script, direct, empty);
            std::printf("from C# / (C++ + empty calls): %.2fx (target at most 1.3x)\n",
                        direct + empty > 0.0 ? script / (direct + empty) : 0.0);
        },
        &Prepare, &Release);
}
