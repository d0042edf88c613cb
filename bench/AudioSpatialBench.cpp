// 32 mono 3D voices placed around a listener, mixed by the kit stand-in into 1,024-frame stereo blocks: each
// block the kit's update works out every voice's level through a rolloff callback and its pan from the
// listener's orientation, then the mixer applies them. Against a plain float loop adding the same voices into a
// stereo block with per-voice left and right gains worked out beforehand.
#include "BenchTimings.h"

#include "Platform/AudioKit/AudioKitStandIn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kVoices = 32;
constexpr unsigned kFrames = 1024;
constexpr int kBlocks = 64;
constexpr unsigned kVoiceFrames = kFrames * 4;
constexpr float kPi = 3.14159265358979f;

std::vector<float> VoiceData(int voice)
{
    std::vector<float> data(kVoiceFrames);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<float>((i * 7 + size_t(voice) * 13) % 100) * 0.001f;
    return data;
}

// Voices on a ring around the listener at 2 to 10 units.
AudioKit::Vector VoicePosition(int voice)
{
    const float angle = 2.0f * kPi * float(voice) / float(kVoices);
    const float distance = 2.0f + 8.0f * float(voice % 5) / 4.0f;
    return {distance * std::sin(angle), 0.0f, distance * std::cos(angle)};
}

// The level an engine's rolloff would give: inverse distance beyond 1 unit, read through the channel's user
// data as the engine reads its sources.
struct VoiceRecord
{
    float minDistance = 1.0f;
};

float Rolloff(AudioKit::Channel* channel, float distance)
{
    void* data = nullptr;
    channel->getUserData(&data);
    const float minDistance = data ? static_cast<VoiceRecord*>(data)->minDistance : 1.0f;
    return distance > minDistance ? minDistance / distance : 1.0f;
}

float Peak(const std::vector<float>& block)
{
    float peak = 0.0f;
    for (float sample : block)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

void CountVoices(benchmark::State& state)
{
    state.counters["voices/s"] =
        benchmark::Counter(double(kVoices) * kBlocks * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_KitSpatialMix(benchmark::State& state)
{
    ResetAudioKitStandIn();
    SetAudioKitManualMixing(true);
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    system->setDSPBufferSize(kFrames, 4);
    system->init(64, 0, nullptr);
    system->set3DRolloffCallback(&Rolloff);
    const AudioKit::Vector origin, forward{0, 0, 1}, up{0, 1, 0};
    system->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
    std::vector<AudioKit::Sound*> sounds;
    std::vector<VoiceRecord> records(kVoices);
    for (int voice = 0; voice < kVoices; ++voice) {
        const std::vector<float> data = VoiceData(voice);
        AudioKit::Sound* sound = nullptr;
        AudioKit::Channel* channel = nullptr;
        system->createSound(data.data(), kVoiceFrames, 1, 48000, true, &sound);
        system->playSound(sound, nullptr, true, &channel);
        const AudioKit::Vector at = VoicePosition(voice);
        channel->setMode(AudioKit::kMode3D);
        channel->set3DAttributes(&at, nullptr);
        channel->setUserData(&records[size_t(voice)]);
        channel->setPaused(false);
        sounds.push_back(sound);
    }
    const uint64_t mixedBefore = GetAudioKitBlocksMixed();
    bool mixed = true;
    for (auto _ : state) {
        for (int block = 0; block < kBlocks; ++block) {
            system->update();
            mixed = MixAudioKitBlocks(1) && mixed;
        }
        ClearAudioKitJournal();
    }
    // The blocks were mixed, and the voices reach both sides of the output (one block more, untimed, read back).
    std::vector<float> out;
    CheckWork(state, mixed, "every block mixed") &&
        CheckEqual(state, GetAudioKitBlocksMixed() - mixedBefore, uint64_t(kBlocks) * state.iterations(),
                   "the blocks mixed") &&
        CheckWork(state, MixAudioKitBlocks(1, &out) && Peak(out) > 0.01f, "the voices reach the output");
    CountVoices(state);
    for (AudioKit::Sound* sound : sounds)
        sound->release();
    system->release();
    ResetAudioKitStandIn();
}

void BM_PlainLoop(benchmark::State& state)
{
    std::vector<std::vector<float>> voices;
    std::vector<float> left, right;
    for (int voice = 0; voice < kVoices; ++voice) {
        voices.push_back(VoiceData(voice));
        // The same levels, worked out once: inverse distance and the pan of the bearing.
        const AudioKit::Vector at = VoicePosition(voice);
        const float distance = std::sqrt(at.x * at.x + at.z * at.z);
        const float level = distance > 1.0f ? 1.0f / distance : 1.0f;
        const float pan = at.x / distance;
        left.push_back(level * std::min(1.0f, 1.0f - pan));
        right.push_back(level * std::min(1.0f, 1.0f + pan));
    }
    const auto mix = [&](std::vector<float>& out, unsigned position) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int voice = 0; voice < kVoices; ++voice) {
            const float l = left[size_t(voice)];
            const float r = right[size_t(voice)];
            const float* in = voices[size_t(voice)].data() + position;
            for (size_t frame = 0; frame < kFrames; ++frame) {
                out[2 * frame] += in[frame] * l;
                out[2 * frame + 1] += in[frame] * r;
            }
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
    CheckWork(state, out == expected && Peak(out) > 0.01f, "the last block holds the mixed voices");
    CountVoices(state);
}

BENCHMARK(BM_KitSpatialMix)->Name("Audio/KitSpatialMix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Name("Audio/PlainSpatialLoop")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio kit 3D mix / plain loop = %.2f (target at most 2)\n",
                    reporter.Ratio("Audio/KitSpatialMix", "Audio/PlainSpatialLoop"));
    });
}
