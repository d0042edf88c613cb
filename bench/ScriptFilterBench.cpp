// 1,000 stereo 1,024-frame blocks through one script's OnAudioFilterRead, played by a clip-less source and mixed by
// the kit stand-in on a thread other than the main one (so each block attaches it to the runtime), against the same
// method called 1,000 times in a plain loop on such a thread through ManagedCall, with the same copies in and out
// of the registry's array and the same attachment. Both check that the method ran once a block and that the last
// block holds what it wrote.
#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptFilterRegistry.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/ManagerContext.h"
#include "bench/ScriptBenchSupport.h"

#include <cstring>
#include <thread>
#include <vector>

namespace {
constexpr int kBlocks = 1000;
constexpr unsigned kFrames = 1024;
constexpr int kChannels = 2;

AudioManager* g_Audio = nullptr;
MonoBehaviour* g_Filter = nullptr;
AudioSource* g_Source = nullptr;

bool Prepare()
{
    ModuleCallbacks::RunInitialize();
    ModuleCallbacks::Get().initialize.Invoke();
    ResetAudioKitStandIn();
    SetAudioKitManualMixing(true);
    g_Audio = static_cast<AudioManager*>(
        ProduceObject(AudioManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kAudioManager, g_Audio);
    g_Audio->SetSettings({2, int(kFrames), 48000, 64, 512});
    g_Audio->AwakeAfterLoad(0);
    g_Filter = ScriptBench::MakeScriptedGameObject(ScriptBench::MakeScript("QuarterFilter"));
    if (!g_Audio->GetFMODSystem() || !g_Filter || !g_Filter->GetOrCreateAudioFilterDSP())
        return false;
    g_Source = static_cast<AudioSource*>(AddComponentByName(g_Filter->GetGameObject(), "AudioSource"));
    if (!g_Source)
        return false;
    g_Source->SetSpatialBlend(0.0f);
    g_Source->Play();
    g_Audio->Update();
    return g_Source->GetPlayingDSP() != nullptr;
}

void Release()
{
    g_Source->Stop(true);
    ObjectModelBenchScope::DeleteAll();
    ManagerContext::Get().SetManager(ManagerContext::kAudioManager, nullptr);
    g_Audio = nullptr;
    ModuleCallbacks::Get().cleanup.Invoke();
    ResetAudioKitStandIn();
}

bool AllQuarters(const std::vector<float>& block)
{
    if (block.size() != size_t(kFrames) * kChannels)
        return false;
    for (float sample : block)
        if (sample != 0.25f)
            return false;
    return true;
}

// On a thread of its own: the kit's mixing as its own thread does it.
void BM_ScriptFilterThroughTheKit(benchmark::State& state)
{
    ScriptBench::TakeManagedCalls();
    std::vector<float> last;
    bool mixed = true;
    for (auto _ : state) {
        std::thread mixer([&] { mixed = MixAudioKitBlocks(kBlocks - 1) && MixAudioKitBlocks(1, &last) && mixed; });
        mixer.join();
        ClearAudioKitJournal();
    }
    CheckWork(state, mixed, "every block mixed") &&
        CheckEqual(state, ScriptBench::TakeManagedCalls(), kBlocks * int(state.iterations()), "the filter's calls") &&
        CheckWork(state, AllQuarters(last), "the last block holds what the filter wrote");
}

// The same method on the same instance: attached, the block copied into the registry's array, called, copied out.
void BM_ScriptFilterPlainLoop(benchmark::State& state)
{
    ScriptFilterRegistry& registry = g_Audio->GetScriptFilterRegistry();
    MonoDomain* domain = GetScriptingDomain();
    const ScriptingMethod method = g_Filter->GetScriptCache()->GetMethod(kSlotAudioFilterRead);
    MonoObject* instance = g_Filter->GetInstance();
    const size_t floats = size_t(kFrames) * kChannels;
    std::vector<float> in(floats, 0.0f), out(floats, 0.0f);
    ScriptBench::TakeManagedCalls();
    for (auto _ : state) {
        std::thread caller([&] {
            for (int block = 0; block < kBlocks; ++block) {
                AttachCurrentThreadToDomain(domain);
                {
                    MutexLock lock(registry.GetFilterLock());
                    MonoArray* array = registry.GetFilterBuffer(floats);
                    std::memcpy(registry.GetFilterData(), in.data(), floats * sizeof(float));
                    ManagedCall call(method);
                    call.SetTarget(instance);
                    call.SetLogExceptions(false);
                    call.AddArray(array);
                    call.AddInt(kChannels);
                    MonoObject* exception = nullptr;
                    call.Invoke(&exception);
                    if (!exception)
                        std::memcpy(out.data(), registry.GetFilterData(), floats * sizeof(float));
                }
                DetachCurrentThreadFromDomain();
            }
        });
        caller.join();
    }
    CheckEqual(state, ScriptBench::TakeManagedCalls(), kBlocks * int(state.iterations()), "the method's calls") &&
        CheckWork(state, AllQuarters(out), "the last block holds what the method wrote");
}

BENCHMARK(BM_ScriptFilterThroughTheKit)->Name("ScriptFilter/ThroughTheKit")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFilterPlainLoop)->Name("ScriptFilter/PlainLoop")->Unit(benchmark::kMillisecond);

void Report(const TimingReporter& reporter)
{
    std::printf("\nratio script filter through the kit / plain loop = %.2f (target at most 1.2)\n",
                reporter.Ratio("ScriptFilter/ThroughTheKit", "ScriptFilter/PlainLoop"));
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    ScriptBench::ExtraScriptClasses() = &RegisterAudioClassCallbacks;
    return ScriptBench::RunScriptBenchmarks(argc, argv, &Report, &Prepare, &Release);
}
