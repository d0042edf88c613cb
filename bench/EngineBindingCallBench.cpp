// One million Transform.localPosition get/set pairs and one million Time.deltaTime reads from C#, each against a
// loop over empty internal calls of the same signatures, and 100,000 Quaternion.Slerp calls against a C# loop
// running the same slerp on the same values, in one run. Prints the figures and their ratios (targets: at most 2x
// for the member access, at most 1.5x for the slerp). The graphics rows: 100,000 Material.SetFloat and SetColor
// pairs and 10,000 CommandBuffer.DrawMesh calls from C#, each against the same native operations called directly
// on the same objects (target at most 2x).
#include "Runtime/Camera/Scripting/CommandBufferScriptBindings.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptTimeSource.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerScriptSource.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Scripting/ShaderScriptBindings.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>

namespace {
constexpr int kCallCount = 1000000;
constexpr int kSlerpCount = 100000;

constexpr int kMaterialSetCount = 100000;
constexpr int kDrawMeshCount = 10000;

TimeManagerScriptSource g_TimeSource;
MonoObject* g_Transform = nullptr;
Material* g_Material = nullptr;
Mesh* g_Mesh = nullptr;
MonoObject* g_Buffer = nullptr;
uint32_t g_BufferHandle = 0;
int g_FloatID = 0;
int g_ColorID = 0;

void EmptyGet(MonoObject*, Vector3f*)
{
}
void EmptySet(MonoObject*, const Vector3f*)
{
}
float EmptyFloat()
{
    return 0.0f;
}

// The loop's objects come first, then its integers, then the count it runs.
void RunLoop(benchmark::State& state, const char* method, std::initializer_list<MonoObject*> objects,
             std::initializer_list<int> values, int count)
{
    ManagedCall call(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "BindingCallLoops", method));
    if (!call.HasMethod()) {
        state.SkipWithError("bench script method missing");
        return;
    }
    for (MonoObject* object : objects)
        call.AddObject(object);
    for (int value : values)
        call.AddInt(value);
    call.AddInt(count);
    for (auto _ : state)
        call.Invoke(nullptr);
    state.SetItemsProcessed(state.iterations() * count);
}

void RunLoop(benchmark::State& state, const char* method, bool withTransform, int count = kCallCount)
{
    if (withTransform)
        RunLoop(state, method, {g_Transform}, {}, count);
    else
        RunLoop(state, method, {}, {}, count);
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

void BM_MaterialSetsFromScript(benchmark::State& state)
{
    RunLoop(state, "MaterialFloatColorSets", {ScriptingWrapperFor(g_Material)}, {g_FloatID, g_ColorID},
            kMaterialSetCount);
}

// The same sets as the script makes, on the same material.
void BM_MaterialSetsDirect(benchmark::State& state)
{
    FastPropertyName floatName;
    floatName.SetIndex(g_FloatID);
    FastPropertyName colorName;
    colorName.SetIndex(g_ColorID);
    for (auto _ : state) {
        Vector4f color(0.9f, 0.1f, 0.1f, 1.0f);
        for (int i = 0; i < kMaterialSetCount; ++i) {
            g_Material->SetFloat(floatName, static_cast<float>(i));
            color.y = static_cast<float>(i);
            g_Material->SetColor(colorName, color);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMaterialSetCount);
}

void BM_DrawMeshFromScript(benchmark::State& state)
{
    RunLoop(state, "CommandBufferDrawMeshes", {g_Buffer, ScriptingWrapperFor(g_Mesh), ScriptingWrapperFor(g_Material)},
            {}, kDrawMeshCount);
}

// The same records into the same buffer.
void BM_DrawMeshDirect(benchmark::State& state)
{
    RenderingCommandBuffer& buffer = *GetWrappedNative<RenderingCommandBuffer>(g_Buffer);
    const int meshID = g_Mesh->GetInstanceID();
    const int materialID = g_Material->GetInstanceID();
    for (auto _ : state) {
        buffer.Clear();
        Matrix4x4f matrix;
        matrix.SetIdentity();
        for (int i = 0; i < kDrawMeshCount; ++i) {
            matrix.Get(0, 3) = static_cast<float>(i);
            buffer.DrawMesh(matrix, meshID, materialID, 0, 0, nullptr);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDrawMeshCount);
}

BENCHMARK(BM_MaterialSetsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterialSetsFromScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMeshDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMeshFromScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalPositionPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaTimeReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagedSlerps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSlerps)->Unit(benchmark::kMillisecond);

// A material, a mesh and a command buffer for the graphics rows, and the graphics families' internal calls.
bool PrepareGraphics()
{
    RegisterShaderBindings();
    RegisterCommandBufferBindings();
    RegisterMaterialClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterAllClasses();
    // The classes came after the runtime loaded the assemblies: their managed classes are looked up again.
    ScriptBench::Manager()->RebuildClassIDToScriptingClass();
    Material::InitializeClass();
    g_Material = Material::CreateMaterial(0, 0);
    g_Mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    g_FloatID = GetFastPropertyIndex("_Glow");
    g_ColorID = GetFastPropertyIndex("_Color");
    ManagedCall make(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "BindingCallLoops", "MakeBuffer"));
    g_Buffer = make.HasMethod() ? make.Invoke(nullptr) : nullptr;
    // Only this global holds the buffer: kept from the collector, and in place.
    if (g_Buffer)
        g_BufferHandle = Mono().mono_gchandle_new(g_Buffer, 1);
    return g_Material && g_Mesh && g_Buffer && GetWrappedNative<RenderingCommandBuffer>(g_Buffer);
}

// The game's time manager as the scripts' clock, a transform to move and the empty calls.
bool Prepare()
{
    AddInternalCall("Bench.BindingCallLoops::EmptyGet", reinterpret_cast<const void*>(&EmptyGet));
    AddInternalCall("Bench.BindingCallLoops::EmptySet", reinterpret_cast<const void*>(&EmptySet));
    AddInternalCall("Bench.BindingCallLoops::EmptyFloat", reinterpret_cast<const void*>(&EmptyFloat));
    // The time manager is a player class: registered with the object model already running, as the scope does.
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterAllClasses();
    TimeManager* time =
        static_cast<TimeManager*>(ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!time)
        return false;
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, time);
    SetScriptTimeSource(&g_TimeSource);
    MonoBehaviour* behaviour = ScriptBench::MakeScriptedGameObject(ScriptBench::MakeScript("Spinner"));
    g_Transform = ScriptingWrapperFor(behaviour->GetGameObjectPtr()->QueryTransform());
    return g_Transform != nullptr && PrepareGraphics();
}

void Release()
{
    if (g_BufferHandle)
        Mono().mono_gchandle_free(g_BufferHandle);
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
            std::printf(
                "Per %d pairs: Material.SetFloat + SetColor from C# %.2f ms, the same natives directly %.2f ms\n",
                kMaterialSetCount, reporter.TimeOf("BM_MaterialSetsFromScript"),
                reporter.TimeOf("BM_MaterialSetsDirect"));
            std::printf("Material sets from C# / direct: %.2fx (target at most 2x)\n",
                        reporter.Ratio("BM_MaterialSetsFromScript", "BM_MaterialSetsDirect"));
            std::printf("Per %d draws: CommandBuffer.DrawMesh from C# %.2f ms, the same records directly %.2f ms\n",
                        kDrawMeshCount, reporter.TimeOf("BM_DrawMeshFromScript"), reporter.TimeOf("BM_DrawMeshDirect"));
            std::printf("CommandBuffer.DrawMesh from C# / direct: %.2fx (target at most 2x)\n",
                        reporter.Ratio("BM_DrawMeshFromScript", "BM_DrawMeshDirect"));
            PrintLoadAverage();
        },
        &Prepare, &Release);
}
