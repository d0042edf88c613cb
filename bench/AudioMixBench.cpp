// 32 stereo float voices through the audio manager's channel-group tree and master DSP into 1,024-frame blocks
// (kit stand-in, mixed on this thread), against a plain float loop adding the same buffers with the same gains.
// The voices play at the output rate (taken straight from their sounds), and again at 44.1 kHz (each resampled
// to the 48 kHz output), the second for reference.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/ManagerContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kVoices = 32;
constexpr unsigned kFrames = 1024;
constexpr int kBlocks = 64;
// Long enough that no voice wraps within a run's blocks more than the plain loop does.
constexpr unsigned kVoiceFrames = kFrames * 4;

float VoiceGain(int voice)
{
    return 0.25f + 0.01f * static_cast<float>(voice);
}

std::vector<float> VoiceData(int voice)
{
    std::vector<float> data(size_t(kVoiceFrames) * 2);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<float>((i * 7 + size_t(voice) * 13) % 100) * 0.001f;
    return data;
}

float Peak(const std::vector<float>& block)
{
    float peak = 0.0f;
    for (float sample : block)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

void MixVoices(benchmark::State& state, int voiceRate)
{
    ObjectModelBenchScope scope(&RegisterAudioClassCallbacks);
    ResetAudioKitStandIn();
    SetAudioKitManualMixing(true);
    auto* manager = static_cast<AudioManager*>(
        ProduceObject(AudioManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kAudioManager, manager);
    manager->SetSettings({2, static_cast<int>(kFrames), 48000, 64, 512});
    manager->AwakeAfterLoad(0);
    AudioKit::System* system = manager->GetFMODSystem();
    AudioKit::ChannelGroup* groups[] = {manager->GetChannelGroupFXUseVolume(), manager->GetChannelGroupNoFXUseVolume(),
                                        manager->GetChannelGroupFXIgnoreVolume(),
                                        manager->GetChannelGroupNoFXIgnoreVolume()};
    std::vector<AudioKit::Sound*> sounds;
    for (int voice = 0; voice < kVoices; ++voice) {
        const std::vector<float> data = VoiceData(voice);
        AudioKit::Sound* sound = nullptr;
        AudioKit::Channel* channel = nullptr;
        system->createSound(data.data(), kVoiceFrames, 2, voiceRate, true, &sound);
        system->playSound(sound, groups[voice % 4], false, &channel);
        channel->setVolume(VoiceGain(voice));
        sounds.push_back(sound);
    }
    const uint64_t mixedBefore = GetAudioKitBlocksMixed();
    bool mixed = true;
    for (auto _ : state) {
        mixed = MixAudioKitBlocks(kBlocks) && mixed;
        ClearAudioKitJournal();
    }
    // The blocks were mixed, and the voices reach the output (one block more, untimed, read back).
    std::vector<float> out;
    CheckWork(state, mixed, "every block mixed") &&
        CheckEqual(state, GetAudioKitBlocksMixed() - mixedBefore, uint64_t(kBlocks) * state.iterations(),
                   "the blocks mixed") &&
        CheckWork(state, MixAudioKitBlocks(1, &out) && Peak(out) > 0.1f, "the voices reach the output");
    state.counters["voices/s"] =
        benchmark::Counter(double(kVoices) * kBlocks * state.iterations(), benchmark::Counter::kIsRate);
    DeleteObject(manager);
    ManagerContext::Get().SetManager(ManagerContext::kAudioManager, nullptr);
    for (AudioKit::Sound* sound : sounds)
        sound->release();
    ResetAudioKitStandIn();
}

void BM_ManagerMix(benchmark::State& state)
{
    MixVoices(state, 48000);
}

void BM_ManagerMixResampled(benchmark::State& state)
{
    MixVoices(state, 44100);
}

void BM_PlainLoop(benchmark::State& state)
{
    std::vector<std::vector<float>> voices;
    for (int voice = 0; voice < kVoices; ++voice)
        voices.push_back(VoiceData(voice));
    const auto mix = [&](std::vector<float>& out, unsigned position) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int voice = 0; voice < kVoices; ++voice) {
            const float gain = VoiceGain(voice);
            const float* in = voices[size_t(voice)].data() + size_t(position) * 2;
            for (size_t i = 0; i < out.size(); ++i)
                out[i] += in[i] * gain;
        }
    };
    std::vector<float> out(size_t(kFrames) * 2);
    unsigned position = 0;
    unsigned lastPosition = 0;
    for (auto _ : state) {
        for (int block = 0; block < kBlocks; ++block) {
            mix(out, position);
            lastPosition = position;
            position = (position + kFrames) % kVoiceFrames;
            benchmark::DoNotOptimize(out.data());
        }
    }
    // The last block as the same mix gives it again, untimed.
    std::vector<float> expected(out.size());
    mix(expected, lastPosition);
    CheckWork(state, out == expected && Peak(out) > 0.1f, "the last block holds the mixed voices");
    state.counters["voices/s"] =
        benchmark::Counter(double(kVoices) * kBlocks * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ManagerMix)->Name("Audio/ManagerMix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagerMixResampled)->Name("Audio/ManagerMixResampled")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Name("Audio/PlainLoop")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio manager mix / plain loop = %.2f (target at most 1.5)\n",
                    reporter.Ratio("Audio/ManagerMix", "Audio/PlainLoop"));
        std::printf("ratio resampled manager mix / plain loop = %.2f (for reference)\n",
                    reporter.Ratio("Audio/ManagerMixResampled", "Audio/PlainLoop"));
    });
}
