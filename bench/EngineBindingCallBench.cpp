// One million Transform.localPosition get/set pairs and one million Time.deltaTime reads from C#, each against a
// loop over empty internal calls of the same signatures, and 100,000 Quaternion.Slerp calls against a C# loop
// running the same slerp on the same values, in one run. Prints the figures and their ratios (targets: at most 2x
// for the member access, at most 1.5x for the slerp). The graphics rows: 100,000 Material.SetFloat and SetColor
// pairs and 10,000 CommandBuffer.DrawMesh calls from C#, each against the same native operations called directly
// on the same objects (target at most 2x).
// Further graphics rows: 100,000 GL.Vertex3 between Begin and End
// against GfxDevice::ImmediateVertex called directly (at most 2x), and a mesh's 10,000 vertices read and written
// through mesh.vertices against the mesh's own strided copy to and from a managed array of that length (at most
// 1.3x). The particle row: 10,000 ForceOverLifetimeModule.x set and get pairs from C# against as many empty internal
// calls of the same signatures plus the native setter and getter called directly (target at most 1.3x).
#include "Runtime/Camera/Scripting/CommandBufferScriptBindings.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Scripting/MeshScriptBindings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptTimeSource.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Scripting/MinMaxCurveScripting.h"
#include "Runtime/Particles/Scripting/ParticleScriptCallTable.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerScriptSource.h"
#include "Runtime/Renderers/Scripting/GraphicsScriptBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Scripting/ShaderScriptBindings.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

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
// Costs what an empty call costs; its one answers let a loop count its calls.
float EmptyFloat()
{
    return 1.0f;
}

// What a bench script loop must answer after its last run, within the tolerance.
struct Answer
{
    float expected;
    float tolerance = 0.0f;
};

// The loop's objects come first, then its integers, then the count it runs. Every loop answers what its calls left
// behind (a loop that threw answers nothing).
void RunLoop(benchmark::State& state, const char* method, std::initializer_list<MonoObject*> objects,
             std::initializer_list<int> values, int count, Answer answer)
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
    float answered = 0.0f;
    for (auto _ : state)
        answered = ScriptBench::UnboxFloat(call.Invoke(nullptr));
    CheckWork(state, std::fabs(answered - answer.expected) <= answer.tolerance,
              std::string(method) + " answered " + std::to_string(answered) + ", not " +
                  std::to_string(answer.expected));
    state.SetItemsProcessed(state.iterations() * count);
}

void RunLoop(benchmark::State& state, const char* method, bool withTransform, Answer answer, int count = kCallCount)
{
    if (withTransform)
        RunLoop(state, method, {g_Transform}, {}, count, answer);
    else
        RunLoop(state, method, {}, {}, count, answer);
}

// The slerps' sum of y as the engine's own slerp gives it.
float SlerpSum()
{
    const Quaternionf from(0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternionf to(0.0f, 0.76604444f, 0.0f, 0.64278761f);
    const float step = 1.0f / kSlerpCount;
    float sum = 0.0f;
    for (int i = 0; i < kSlerpCount; ++i)
        sum += Slerp(from, to, float(i) * step).y;
    return sum;
}

void BM_LocalPositionPairs(benchmark::State& state)
{
    RunLoop(state, "LocalPositionPairs", true, {float(kCallCount)});
}
void BM_EmptyPairs(benchmark::State& state)
{
    RunLoop(state, "EmptyPairs", true, {float(kCallCount)});
}
// The time manager's delta is the default step: summed in floats, within a quarter of the exact sum.
void BM_DeltaTimeReads(benchmark::State& state)
{
    RunLoop(state, "DeltaTimeReads", false, {0.02f * kCallCount, 0.005f * kCallCount});
}
void BM_EmptyReads(benchmark::State& state)
{
    RunLoop(state, "EmptyReads", false, {float(kCallCount)});
}

void BM_EngineSlerps(benchmark::State& state)
{
    const float sum = SlerpSum();
    RunLoop(state, "EngineSlerps", false, {sum, 1e-3f * sum}, kSlerpCount);
}
void BM_ManagedSlerps(benchmark::State& state)
{
    const float sum = SlerpSum();
    RunLoop(state, "ManagedSlerps", false, {sum, 1e-3f * sum}, kSlerpCount);
}

// The material holds the last pair's values: the float and the colour's green are the last index.
void CheckMaterialSets(benchmark::State& state)
{
    FastPropertyName floatName;
    floatName.SetIndex(g_FloatID);
    FastPropertyName colorName;
    colorName.SetIndex(g_ColorID);
    CheckWork(state,
              g_Material->GetFloat(floatName) == float(kMaterialSetCount - 1) &&
                  g_Material->GetColor(colorName).y == float(kMaterialSetCount - 1),
              "the material holds the last float and colour set");
    g_Material->SetFloat(floatName, -1.0f);
    g_Material->SetColor(colorName, Vector4f(0, 0, 0, 0));
}

void BM_MaterialSetsFromScript(benchmark::State& state)
{
    RunLoop(state, "MaterialFloatColorSets", {ScriptingWrapperFor(g_Material)}, {g_FloatID, g_ColorID},
            kMaterialSetCount, {float(kMaterialSetCount)});
    CheckMaterialSets(state);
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
    CheckMaterialSets(state);
    state.SetItemsProcessed(state.iterations() * kMaterialSetCount);
}

// The buffer holds every draw's record and nothing else: as many bytes as the same draws recorded afresh.
void CheckDrawRecords(benchmark::State& state)
{
    RenderingCommandBuffer& buffer = *GetWrappedNative<RenderingCommandBuffer>(g_Buffer);
    RenderingCommandBuffer* reference = new RenderingCommandBuffer();
    Matrix4x4f matrix;
    matrix.SetIdentity();
    for (int i = 0; i < kDrawMeshCount; ++i)
        reference->DrawMesh(matrix, g_Mesh->GetInstanceID(), g_Material->GetInstanceID(), 0, 0, nullptr);
    CheckEqual(state, buffer.GetSizeInBytes(), reference->GetSizeInBytes(), "the bytes of the recorded draws");
    reference->Release();
    buffer.Clear();
}

void BM_DrawMeshFromScript(benchmark::State& state)
{
    RunLoop(state, "CommandBufferDrawMeshes", {g_Buffer, ScriptingWrapperFor(g_Mesh), ScriptingWrapperFor(g_Material)},
            {}, kDrawMeshCount, {float(kDrawMeshCount)});
    CheckDrawRecords(state);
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
    CheckDrawRecords(state);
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

// ---- Graphics rows: immediate-mode vertices and a mesh's vertex channel ----
constexpr int kImmediateVertexCount = 100000;
constexpr int kMeshVertexCount = 10000;

RecordingGfxDevice* g_GraphicsDevice = nullptr;
Mesh* g_VertexMesh = nullptr;
MonoObject* g_MeshObject = nullptr;
MonoArray* g_ManagedVertices = nullptr;
uint32_t g_ManagedVerticesHandle = 0;
uint32_t g_MeshHandle = 0;

// One iteration is one frame's worth of vertices: the frame ends as the player loop ends it, so the device's
// dynamic geometry is reused instead of a fresh buffer taken (and cleared) for every batch, and the recording
// device forgets the frame's draws. Without it every batch took a new buffer and a chunk record past all earlier
// ones, so each run grew the heap and the records and slowed every row after it.
int64_t g_DrawnVertices = 0;

void EndBenchFrame()
{
    for (const RecordingGfxDevice::DrawRecord& draw : g_GraphicsDevice->draws)
        for (const DrawBufferRange& range : draw.ranges)
            g_DrawnVertices += range.vertexCount;
    BeginDynamicGeometryFrame();
    g_GraphicsDevice->ResetDynamicGeometryForFrame(static_cast<int>(GetDynamicGeometryFrame()));
    g_GraphicsDevice->draws.clear();
}

// Every frame drew all its vertices.
bool CheckImmediateDraws(benchmark::State& state)
{
    const int64_t perFrame = state.iterations() ? g_DrawnVertices / int64_t(state.iterations()) : 0;
    g_DrawnVertices = 0;
    return CheckEqual(state, perFrame, int64_t(kImmediateVertexCount), "the vertices drawn per frame");
}

void BM_GLVertex3(benchmark::State& state)
{
    ManagedCall call(
        GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "GraphicsCallLoops", "ImmediateVertices"));
    if (!call.HasMethod() || !g_GraphicsDevice) {
        state.SkipWithError("bench script method or device missing");
        return;
    }
    call.AddInt(kImmediateVertexCount);
    g_DrawnVertices = 0;
    float answered = 0.0f;
    for (auto _ : state) {
        answered = ScriptBench::UnboxFloat(call.Invoke(nullptr));
        EndBenchFrame();
    }
    CheckEqual(state, answered, float(kImmediateVertexCount), "the script's vertices") && CheckImmediateDraws(state);
    state.SetItemsProcessed(state.iterations() * kImmediateVertexCount);
}

void BM_DeviceImmediateVertex(benchmark::State& state)
{
    GfxDevice* device = GetGfxDevice();
    g_DrawnVertices = 0;
    for (auto _ : state) {
        device->ImmediateBegin(0, nullptr);
        for (int i = 0; i < kImmediateVertexCount; ++i)
            device->ImmediateVertex(static_cast<float>(i), 1.0f, 2.0f);
        device->ImmediateEnd();
        EndBenchFrame();
    }
    CheckImmediateDraws(state);
    state.SetItemsProcessed(state.iterations() * kImmediateVertexCount);
}

void BM_MeshVerticesGetSet(benchmark::State& state)
{
    ManagedCall call(
        GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "GraphicsCallLoops", "MeshVerticesGetSet"));
    if (!call.HasMethod() || !g_MeshObject) {
        state.SkipWithError("bench script method or mesh missing");
        return;
    }
    call.AddObject(g_MeshObject);
    call.AddInt(1);
    float answered = 0.0f;
    for (auto _ : state)
        answered = ScriptBench::UnboxFloat(call.Invoke(nullptr));
    CheckEqual(state, answered, float(kMeshVertexCount - 1), "the last vertex's x as the script got it");
    state.SetItemsProcessed(state.iterations() * kMeshVertexCount);
}

// The mesh was made with vertex i at x = i: the copy's last vertex must show it.
void CheckCopiedVertices(benchmark::State& state, const Vector3f* elements)
{
    CheckEqual(state, elements[kMeshVertexCount - 1].x, float(kMeshVertexCount - 1), "the last vertex's x copied");
}

void BM_MeshStridedCopy(benchmark::State& state)
{
    Vector3f* elements = reinterpret_cast<Vector3f*>(ScriptingArrayElements(g_ManagedVertices));
    elements[kMeshVertexCount - 1].x = -1.0f;
    for (auto _ : state) {
        g_VertexMesh->GetVertices(elements);
        g_VertexMesh->SetVertices(elements, kMeshVertexCount);
        benchmark::ClobberMemory();
    }
    CheckCopiedVertices(state, elements);
    state.SetItemsProcessed(state.iterations() * kMeshVertexCount);
}

// The same copies with the new managed array the getter must hand out each time: what the binding adds beyond the
// runtime's allocation.
void BM_MeshStridedCopyNewArray(benchmark::State& state)
{
    float lastX = -1.0f;
    for (auto _ : state) {
        MonoArray* array = NewScriptingArray(GetCommonScriptingClasses().vector3, kMeshVertexCount);
        Vector3f* elements = reinterpret_cast<Vector3f*>(ScriptingArrayElements(array));
        g_VertexMesh->GetVertices(elements);
        g_VertexMesh->SetVertices(elements, kMeshVertexCount);
        benchmark::DoNotOptimize(array);
        lastX = elements[kMeshVertexCount - 1].x;
    }
    CheckEqual(state, lastX, float(kMeshVertexCount - 1), "the last vertex's x copied");
    state.SetItemsProcessed(state.iterations() * kMeshVertexCount);
}

BENCHMARK(BM_DeviceImmediateVertex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLVertex3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshStridedCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshVerticesGetSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshStridedCopyNewArray)->Unit(benchmark::kMicrosecond);

// A recording device (its log off) with the engine's own immediate batch, and a readable mesh of 10,000 vertices
// with its wrapper and a managed array of that length held for the direct copy.
bool PrepareGraphicsRows()
{
    RegisterMeshScriptBindings();
    RegisterGraphicsScriptBindings();
    g_GraphicsDevice = new RecordingGfxDevice();
    g_GraphicsDevice->logCalls = false;
    SetGfxDevice(g_GraphicsDevice);
    // Made by the script, as scripts make meshes: the wrapper comes with it.
    ManagedCall make(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "GraphicsCallLoops", "MakeMesh"));
    make.AddInt(kMeshVertexCount);
    g_MeshObject = make.HasMethod() ? make.Invoke(nullptr) : nullptr;
    g_VertexMesh = static_cast<Mesh*>(ScriptingObjectGetCachedPtr(g_MeshObject));
    if (!g_VertexMesh || g_VertexMesh->GetVertexCount() != kMeshVertexCount)
        return false;
    g_ManagedVertices = NewScriptingArray(GetCommonScriptingClasses().vector3, kMeshVertexCount);
    if (!g_ManagedVertices)
        return false;
    // Both stay put while the benchmarks run.
    g_ManagedVerticesHandle = g_MonoEntryPoints.mono_gchandle_new(reinterpret_cast<MonoObject*>(g_ManagedVertices), 1);
    g_MeshHandle = g_MonoEntryPoints.mono_gchandle_new(g_MeshObject, 1);
    return true;
}

void ReleaseGraphicsRows()
{
    for (uint32_t handle : {g_ManagedVerticesHandle, g_MeshHandle})
        if (handle)
            g_MonoEntryPoints.mono_gchandle_free(handle);
    SetGfxDevice(nullptr);
    delete g_GraphicsDevice;
    g_GraphicsDevice = nullptr;
}

void PrintGraphicsRatios(const TimingReporter& reporter)
{
    std::printf("Per %d vertices: GL.Vertex3 %.3f ms, GfxDevice::ImmediateVertex %.3f ms\n", kImmediateVertexCount,
                reporter.TimeOf("BM_GLVertex3"), reporter.TimeOf("BM_DeviceImmediateVertex"));
    std::printf("GL.Vertex3 / ImmediateVertex: %.2fx (target at most 2x)\n",
                reporter.Ratio("BM_GLVertex3", "BM_DeviceImmediateVertex"));
    std::printf("Per %d vertices: mesh.vertices get and set %.1f us, strided copy to and from an array %.1f us\n",
                kMeshVertexCount, reporter.TimeOf("BM_MeshVerticesGetSet"), reporter.TimeOf("BM_MeshStridedCopy"));
    std::printf("mesh.vertices get and set / strided copy: %.2fx (target at most 1.3x)\n",
                reporter.Ratio("BM_MeshVerticesGetSet", "BM_MeshStridedCopy"));
    std::printf("mesh.vertices get and set / strided copy into a new managed array: %.2fx\n",
                reporter.Ratio("BM_MeshVerticesGetSet", "BM_MeshStridedCopyNewArray"));
}

// ---- Particle row: a module curve set and read back ----
constexpr int kModulePairCount = 10000;
ParticleSystem* g_ParticleSystem = nullptr;
MonoObject* g_ParticleSystemObject = nullptr;
using CurveCall = void (*)(MonoObject*, MinMaxCurveScriptForm*);
CurveCall g_SetForceX = nullptr;
CurveCall g_GetForceX = nullptr;

void EmptyCurveSet(MonoObject*, MinMaxCurveScriptForm*)
{
}
// Answers as a constant read back would, so that the loop counts its calls.
void EmptyCurveGet(MonoObject*, MinMaxCurveScriptForm* curve)
{
    curve->maxConstant = 1.5f;
}

// Both sides end with the last pair's constant, 2, in the module.
void CheckForceX(benchmark::State& state)
{
    MinMaxCurve& x = g_ParticleSystem->GetForceModule().x;
    CheckEqual(state, x.scalar, 2.0f, "the force module's x after the last pair");
    x.scalar = -1.0f;
}

void BM_ForceCurvePairsFromScript(benchmark::State& state)
{
    RunLoop(state, "ForceCurvePairs", {g_ParticleSystemObject}, {}, kModulePairCount, {1.5f * kModulePairCount});
    CheckForceX(state);
}

void BM_EmptyCurvePairs(benchmark::State& state)
{
    RunLoop(state, "EmptyCurvePairs", {g_ParticleSystemObject}, {}, kModulePairCount, {1.5f * kModulePairCount});
}

// The module's own setter and getter, called from native code with the same system and forms.
void BM_ForceCurvePairsDirect(benchmark::State& state)
{
    float sum = 0.0f;
    for (auto _ : state) {
        sum = 0.0f;
        for (int i = 0; i < kModulePairCount; ++i) {
            MinMaxCurveScriptForm curve;
            curve.maxConstant = float(i & 1) + 1.0f;
            g_SetForceX(g_ParticleSystemObject, &curve);
            MinMaxCurveScriptForm read;
            g_GetForceX(g_ParticleSystemObject, &read);
            sum += read.maxConstant;
        }
        KeepInMemory(sum);
    }
    CheckEqual(state, sum, 1.5f * kModulePairCount, "the constants read back directly");
    CheckForceX(state);
    state.SetItemsProcessed(state.iterations() * kModulePairCount);
}

BENCHMARK(BM_ForceCurvePairsDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyCurvePairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForceCurvePairsFromScript)->Unit(benchmark::kMicrosecond);

// A particle system on a game object with its managed wrapper, the module's two calls found in its table.
bool PrepareParticleRow()
{
    RegisterParticleSystemScriptBindings();
    AddInternalCall("Bench.BindingCallLoops::EmptyCurveSet", reinterpret_cast<const void*>(&EmptyCurveSet));
    AddInternalCall("Bench.BindingCallLoops::EmptyCurveGet", reinterpret_cast<const void*>(&EmptyCurveGet));
    for (const ParticleScriptCall& call : ParticleModuleScriptCalls()) {
        if (std::strcmp(call.name, "OrbelEngine.ParticleSystem/ForceOverLifetimeModule::SetX") == 0)
            g_SetForceX = reinterpret_cast<CurveCall>(const_cast<void*>(call.function));
        if (std::strcmp(call.name, "OrbelEngine.ParticleSystem/ForceOverLifetimeModule::GetX") == 0)
            g_GetForceX = reinterpret_cast<CurveCall>(const_cast<void*>(call.function));
    }
    MonoBehaviour* behaviour = ScriptBench::MakeScriptedGameObject(ScriptBench::MakeScript("Spinner"));
    g_ParticleSystem = static_cast<ParticleSystem*>(
        ProduceObject(ParticleSystem::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    behaviour->GetGameObjectPtr()->AddComponentInternal(g_ParticleSystem);
    g_ParticleSystemObject = ScriptingWrapperFor(g_ParticleSystem);
    return g_SetForceX && g_GetForceX && g_ParticleSystemObject;
}

// The game's time manager as the scripts' clock, a transform to move and the empty calls.
bool Prepare()
{
    AddInternalCall("Bench.BindingCallLoops::EmptyGet", reinterpret_cast<const void*>(&EmptyGet));
    AddInternalCall("Bench.BindingCallLoops::EmptySet", reinterpret_cast<const void*>(&EmptySet));
    AddInternalCall("Bench.BindingCallLoops::EmptyFloat", reinterpret_cast<const void*>(&EmptyFloat));
    // The time manager is a player class: registered with the object model already running, as the scope does.
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterMeshClassCallbacks();
    RegisterParticlesClassCallbacks();
    RegisterAllClasses();
    TimeManager* time =
        static_cast<TimeManager*>(ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!time)
        return false;
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, time);
    // Playing: the delta the scripts read is the default step, not the zero of a stopped clock.
    time->ResetTime(true);
    SetScriptTimeSource(&g_TimeSource);
    MonoBehaviour* behaviour = ScriptBench::MakeScriptedGameObject(ScriptBench::MakeScript("Spinner"));
    g_Transform = ScriptingWrapperFor(behaviour->GetGameObjectPtr()->QueryTransform());
    return g_Transform != nullptr && PrepareGraphics() && PrepareGraphicsRows() && PrepareParticleRow();
}

void Release()
{
    if (g_BufferHandle)
        Mono().mono_gchandle_free(g_BufferHandle);
    ReleaseGraphicsRows();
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
            PrintGraphicsRatios(reporter);
            const double empty = reporter.TimeOf("BM_EmptyCurvePairs");
            const double direct = reporter.TimeOf("BM_ForceCurvePairsDirect");
            const double script = reporter.TimeOf("BM_ForceCurvePairsFromScript");
            std::printf(
                "Per %d pairs: ForceOverLifetimeModule.x from C# %.1f us, empty calls %.1f us + direct %.1f us\n",
                kModulePairCount, script, empty, direct);
            std::printf("Module pairs from C# / (empty calls + direct): %.2fx (target at most 1.3x)\n",
                        script / (empty + direct));
        },
        &Prepare, &Release);
}
