// 10,000 Physics2D.RaycastNonAlloc calls from C# (a results array of 4, 8 boxes on the line) against 10,000 calls
// from C# of a bare internal call that runs the same Physics2DManager::Raycast straight into the same array,
// without the binding's conversions (no field-by-field copy, no wrappers). Each side checks the sum of the
// fractions its loop read back against the one cast made untimed. Prints the medians of five interleaved rounds,
// the ratio (target at most 1.2x) and the load average.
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
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Scripting/Physics2DScriptBindings.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {
constexpr int kCallCount = 10000;
constexpr int kResultLength = 4;
constexpr int kBoxes = 8;
constexpr float kDistance = 20.0f;
constexpr uint32_t kDefaultLayers = ~(1u << 2);

MonoArray* g_Results = nullptr;
uint32_t g_ResultsHandle = 0;
Physics2DSettings* g_Settings = nullptr;
// The sum of one cast's fractions, times the call count.
float g_ExpectedSum = 0.0f;

int32_t BareRaycast(const Vector2f* origin, const Vector2f* direction, MonoArray* results, float distance)
{
    auto* hits = reinterpret_cast<RaycastHit2D*>(ScriptingArrayElements(results));
    const float inf = std::numeric_limits<float>::infinity();
    const int count = GetPhysics2DManager()->Raycast(*origin, *direction, distance, kDefaultLayers, -inf, inf, hits,
                                                     int(ScriptingArrayLength(results)));
    // No native pointer may stay where the collector looks for references.
    for (int i = 0; i < count; ++i)
        hits[i].collider = nullptr;
    return count;
}

ManagedCall LoopCall(benchmark::State& state, const char* method)
{
    ManagedCall call(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "Physics2DLoops", method));
    if (!call.HasMethod())
        state.SkipWithError("bench script method missing");
    call.AddObject(reinterpret_cast<MonoObject*>(g_Results));
    call.AddInt(kCallCount);
    call.AddFloat(kDistance);
    return call;
}

template <const char* Method> void BM_Raycasts(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, Method);
    float sum = 0.0f;
    for (auto _ : state)
        sum = ScriptBench::UnboxFloat(call.Invoke(nullptr));
    CheckWork(state, std::fabs(sum - g_ExpectedSum) <= 1e-3f * g_ExpectedSum, "the sum of the four nearest fractions");
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

constexpr char kBinding[] = "Raycasts";
constexpr char kBare[] = "BareRaycasts";
BENCHMARK(BM_Raycasts<kBare>)->Name("BM_RaycastNonAllocBare")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raycasts<kBinding>)->Name("BM_RaycastNonAllocFromScript")->Unit(benchmark::kMicrosecond);

void RegisterClasses()
{
    RegisterPhysics2DClassCallbacks();
    InitializePhysics2DModule();
}

bool Prepare()
{
    RegisterPhysics2DScriptBindings();
    AddInternalCall("Bench.Physics2DLoops::BareRaycast", InternalCallEntry(&BareRaycast));
    g_Settings = static_cast<Physics2DSettings*>(
        ProduceObject(Physics2DSettings::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    g_Settings->Reset();
    ManagerContext::Get().SetManager(ManagerContext::kPhysics2DSettings, g_Settings);
    g_Settings->AwakeAfterLoad(0);
    // Half-unit boxes one apart along x: the ray from the origin meets all eight, the array keeps the four nearest.
    for (int i = 1; i <= kBoxes; ++i) {
        GameObject* box = CreateGameObjectWithComponents("Box", "Transform", "BoxCollider2D", nullptr);
        if (!box)
            return false;
        box->QueryTransform()->SetPosition(Vector3f(float(i), 0, 0));
    }
    ManagedCall make(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "Physics2DLoops", "MakeResults"));
    make.AddInt(kResultLength);
    g_Results = make.HasMethod() ? reinterpret_cast<MonoArray*>(make.Invoke(nullptr)) : nullptr;
    // Only this global holds the array: kept from the collector, and in place.
    if (g_Results)
        g_ResultsHandle = Mono().mono_gchandle_new(reinterpret_cast<MonoObject*>(g_Results), 1);
    // The bare side writes native records into the managed ones: they must be the same size.
    if (!g_Results || ScriptingArrayElementSize(g_Results) != sizeof(RaycastHit2D) || !GetPhysics2DManager())
        return false;
    RaycastHit2D hits[kResultLength];
    const float inf = std::numeric_limits<float>::infinity();
    const int count = GetPhysics2DManager()->Raycast(Vector2f(0, 0), Vector2f(1, 0), kDistance, kDefaultLayers, -inf,
                                                     inf, hits, kResultLength);
    double one = 0.0;
    for (int i = 0; i < count; ++i)
        one += hits[i].fraction;
    g_ExpectedSum = float(one * kCallCount);
    return count == kResultLength;
}

void Release()
{
    if (g_ResultsHandle)
        Mono().mono_gchandle_free(g_ResultsHandle);
    ManagerContext::Get().SetManager(ManagerContext::kPhysics2DSettings, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    ScriptBench::ExtraScriptClasses() = &RegisterClasses;
    const int result = ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            const double script = reporter.TimeOf("BM_RaycastNonAllocFromScript");
            const double bare = reporter.TimeOf("BM_RaycastNonAllocBare");
            std::printf("\nPer %d calls (medians of the rounds): Physics2D.RaycastNonAlloc from C# %.1f us; the bare "
                        "internal call into the same array %.1f us\n",
                        kCallCount, script, bare);
            std::printf("binding / bare: %.2fx (target at most 1.2x)\n", bare > 0.0 ? script / bare : 0.0);
        },
        &Prepare, &Release);
    CleanupPhysics2DModule();
    return result;
}
