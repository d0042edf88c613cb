// 10,000 renderer.SetPropertyBlock(block) calls from C#, a float of the block changed before each (so every call
// copies), against the same sheet changes and Renderer::SetPropertyBlock calls made from C++ plus the transitions
// the script pays: its loop over empty internal calls of the same two signatures. Each side checks the renderer's
// final sheet (its hash and float) and the empty side its call count. Prints the medians of five interleaved rounds,
// the ratio (target at most 1.3x) and the load average.
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/Scripting/GraphicsScriptBindings.h"
#include "Runtime/Renderers/Scripting/RendererScriptBindings.h"
#include "Runtime/Shaders/Scripting/ScriptingPropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace {
constexpr int kCallCount = 10000;

Renderer* g_ScriptRenderer = nullptr;
Renderer* g_DirectRenderer = nullptr;
MonoObject* g_Block = nullptr;
uint32_t g_BlockHandle = 0;
ShaderPropertySheet* g_DirectSheet = nullptr;
FastPropertyName g_Glow;
// The hash of a sheet holding only the loop's last float: where both sides must leave their renderer.
uint32_t g_ExpectedHash = 0;
int64_t g_EmptyCalls = 0;

void EmptySetFloat(MonoObject*, int32_t, float)
{
    ++g_EmptyCalls;
}
void EmptySetPropertyBlock(MonoObject*, MonoObject*)
{
    ++g_EmptyCalls;
}

// The renderer's sheet holds the loop's last float and hashes as the reference does.
bool EndedAsExpected(const Renderer& renderer)
{
    const ShaderPropertySheet* sheet = renderer.GetPropertyBlock();
    if (!sheet || sheet->GetHash() != g_ExpectedHash)
        return false;
    const int index = sheet->FindProperty(g_Glow, kShaderPropFloat);
    return index >= 0 && sheet->GetFloatAt(index) == static_cast<float>(kCallCount - 1);
}

ManagedCall LoopCall(benchmark::State& state, const char* method, MonoObject* renderer)
{
    ManagedCall call(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "RendererLoops", method));
    if (!call.HasMethod())
        state.SkipWithError("bench script method missing");
    call.AddObject(renderer);
    call.AddObject(g_Block);
    call.AddInt(g_Glow.GetIndex());
    call.AddInt(kCallCount);
    return call;
}

void BM_SetPropertyBlockFromScript(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "SetPropertyBlocks", ScriptingWrapperFor(g_ScriptRenderer));
    for (auto _ : state) {
        g_ScriptRenderer->ClearPropertyBlock();
        call.Invoke(nullptr);
        if (!EndedAsExpected(*g_ScriptRenderer)) {
            state.SkipWithError("the renderer's sheet is not the block's last one");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

// What the binding does per call: the float changed, the block's hash brought up to date, the renderer's copy.
void BM_SetPropertyBlockDirect(benchmark::State& state)
{
    for (auto _ : state) {
        g_DirectRenderer->ClearPropertyBlock();
        for (int i = 0; i < kCallCount; ++i) {
            g_DirectSheet->SetFloat(g_Glow, static_cast<float>(i));
            g_DirectSheet->ComputeHash();
            g_DirectRenderer->SetPropertyBlock(*g_DirectSheet);
        }
        benchmark::ClobberMemory();
        if (!EndedAsExpected(*g_DirectRenderer)) {
            state.SkipWithError("the renderer's sheet is not the direct sheet's last one");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

void BM_EmptyCallsFromScript(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "EmptyCalls", ScriptingWrapperFor(g_ScriptRenderer));
    for (auto _ : state) {
        g_EmptyCalls = 0;
        call.Invoke(nullptr);
        if (g_EmptyCalls != 2 * kCallCount) {
            state.SkipWithError("the empty calls did not all run");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

BENCHMARK(BM_SetPropertyBlockDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyCallsFromScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetPropertyBlockFromScript)->Unit(benchmark::kMicrosecond);

void RegisterRendererClasses()
{
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterMeshRendererClassCallbacks();
}

// A mesh renderer on a game object left inactive: it joins no scene, its property block is all the bench touches.
Renderer* MakeRenderer()
{
    auto* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject->Reset();
    gameObject->AddComponentInternal(
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemTransform, ObjectCreationMode::Default)));
    auto* renderer = static_cast<MeshRenderer*>(
        ProduceObject(MeshRenderer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    renderer->Reset();
    gameObject->AddComponentInternal(renderer);
    gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
    return renderer;
}

bool Prepare()
{
    RegisterRendererScriptBindings();
    RegisterGraphicsScriptBindings();
    AddInternalCall("Bench.RendererLoops::EmptySetFloat", InternalCallEntry(&EmptySetFloat));
    AddInternalCall("Bench.RendererLoops::EmptySetPropertyBlock", InternalCallEntry(&EmptySetPropertyBlock));
    g_ScriptRenderer = MakeRenderer();
    g_DirectRenderer = MakeRenderer();
    g_Glow.Init("_Glow");
    ShaderPropertySheet reference(kMemShader);
    reference.SetFloat(g_Glow, static_cast<float>(kCallCount - 1));
    g_ExpectedHash = reference.ComputeHash();
    g_DirectSheet = ShaderPropertySheet::Create(kMemShader);
    ManagedCall make(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "RendererLoops", "MakeBlock"));
    g_Block = make.HasMethod() ? make.Invoke(nullptr) : nullptr;
    // Only this global holds the block: kept from the collector, and in place.
    if (g_Block)
        g_BlockHandle = Mono().mono_gchandle_new(g_Block, 1);
    return ScriptingWrapperFor(g_ScriptRenderer) && ScriptingPropertyBlockOf(g_Block) && g_ExpectedHash != 0;
}

void Release()
{
    if (g_BlockHandle)
        Mono().mono_gchandle_free(g_BlockHandle);
    if (g_DirectSheet)
        g_DirectSheet->Release();
}
} // namespace

int main(int argc, char** argv)
{
    ScriptBench::ExtraScriptClasses() = &RegisterRendererClasses;
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            const double script = reporter.TimeOf("BM_SetPropertyBlockFromScript");
            const double direct = reporter.TimeOf("BM_SetPropertyBlockDirect");
            const double empty = reporter.TimeOf("BM_EmptyCallsFromScript");
            std::printf(
                "\nPer %d calls (medians of the rounds): renderer.SetPropertyBlock after block.SetFloat from C# "
                "%.1f us; the same from C++ %.1f us plus the script loop's empty calls %.1f us\n",
                kCallCount, script, direct, empty);
            std::printf("from C# / (C++ + empty calls): %.2fx (target at most 1.3x)\n",
                        direct + empty > 0.0 ? script / (direct + empty) : 0.0);
        },
        &Prepare, &Release);
}
