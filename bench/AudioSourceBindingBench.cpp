// 10,000 AudioSource.volume sets and gets from C#, against AudioSource::SetVolume and its getter called as often
// from C++ plus the transitions the script pays: its loop over empty internal calls of the same two signatures.
// Each side checks the last volume (the source's and what the loop read back; the empty side what its setter was
// last given). Prints the medians of five interleaved rounds, the ratio (target at most 1.2x) and the load average.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Scripting/AudioScriptBindings.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
constexpr int kCallCount = 10000;
// The loops' last volume: (count - 1) / count.
constexpr float kLastVolume = float(kCallCount - 1) / float(kCallCount);

AudioSource* g_ScriptSource = nullptr;
AudioSource* g_DirectSource = nullptr;
float g_EmptyVolume = -1.0f;

void EmptySetVolume(MonoObject*, float volume)
{
    g_EmptyVolume = volume;
}
float EmptyGetVolume(MonoObject*)
{
    return g_EmptyVolume;
}

ManagedCall LoopCall(benchmark::State& state, const char* method)
{
    ManagedCall call(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "AudioSourceLoops", method));
    if (!call.HasMethod())
        state.SkipWithError("bench script method missing");
    call.AddObject(ScriptingWrapperFor(g_ScriptSource));
    call.AddInt(kCallCount);
    return call;
}

void BM_VolumeFromScript(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "SetAndGetVolumes");
    for (auto _ : state) {
        g_ScriptSource->SetVolume(0.0f);
        const float last = ScriptBench::UnboxFloat(call.Invoke(nullptr));
        if (!CheckEqual(state, last, kLastVolume, "the script read back the last volume") ||
            !CheckEqual(state, g_ScriptSource->GetVolume(), kLastVolume, "the source holds the last volume"))
            return;
    }
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

void BM_VolumeDirect(benchmark::State& state)
{
    for (auto _ : state) {
        g_DirectSource->SetVolume(0.0f);
        float last = -1.0f;
        for (int i = 0; i < kCallCount; ++i) {
            g_DirectSource->SetVolume(float(i) / float(kCallCount));
            last = g_DirectSource->GetVolume();
        }
        KeepInMemory(last);
        if (!CheckEqual(state, last, kLastVolume, "the direct loop read back the last volume"))
            return;
    }
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

void BM_EmptyCallsFromScript(benchmark::State& state)
{
    ManagedCall call = LoopCall(state, "EmptyCalls");
    for (auto _ : state) {
        g_EmptyVolume = -1.0f;
        const float last = ScriptBench::UnboxFloat(call.Invoke(nullptr));
        if (!CheckEqual(state, last, kLastVolume, "the empty calls passed the last volume"))
            return;
    }
    state.SetItemsProcessed(state.iterations() * kCallCount);
}

BENCHMARK(BM_VolumeDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyCallsFromScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VolumeFromScript)->Unit(benchmark::kMicrosecond);

// A source on a game object left inactive: it plays nothing; its volume is all the bench touches.
AudioSource* MakeSource()
{
    auto* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject->Reset();
    gameObject->AddComponentInternal(
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemTransform, ObjectCreationMode::Default)));
    auto* source =
        static_cast<AudioSource*>(ProduceObject(AudioSource::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    source->Reset();
    gameObject->AddComponentInternal(source);
    gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
    return source;
}

bool Prepare()
{
    RegisterAudioScriptBindings();
    AddInternalCall("Bench.AudioSourceLoops::EmptySetVolume", InternalCallEntry(&EmptySetVolume));
    AddInternalCall("Bench.AudioSourceLoops::EmptyGetVolume", InternalCallEntry(&EmptyGetVolume));
    g_ScriptSource = MakeSource();
    g_DirectSource = MakeSource();
    return ScriptingWrapperFor(g_ScriptSource) != nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    ScriptBench::ExtraScriptClasses() = &RegisterAudioClassCallbacks;
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            const double script = reporter.TimeOf("BM_VolumeFromScript");
            const double direct = reporter.TimeOf("BM_VolumeDirect");
            const double empty = reporter.TimeOf("BM_EmptyCallsFromScript");
            std::printf("\nPer %d set-and-get pairs (medians of the rounds): AudioSource.volume from C# %.1f us; "
                        "SetVolume and the getter from C++ %.1f us plus the script loop's empty calls %.1f us\n",
                        kCallCount, script, direct, empty);
            std::printf("from C# / (C++ + empty calls): %.2fx (target at most 1.2x)\n",
                        direct + empty > 0.0 ? script / (direct + empty) : 0.0);
        },
        &Prepare, nullptr);
}
