// 16 stereo voices, each through a low-pass, an echo and a chorus in its own group, all into one group with an SFX
// reverb (as the listener's filters sit), in 1,024-frame blocks on the kit stand-in mixed on this thread; against
// the same filters written plainly on the same voice buffers, with the same coefficients and delay lengths. Both
// check the checksum of their last block against the other's figure, computed untimed.
#include "BenchTimings.h"

#include "Platform/AudioKit/AudioKitStandIn.h"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace AudioKit;

namespace {
constexpr int kVoices = 16;
constexpr unsigned kFrames = 1024;
constexpr int kBlocks = 16;
constexpr int kRate = 48000;
constexpr unsigned kVoiceFrames = kFrames * 4;
constexpr double kPi = 3.14159265358979323846;
// The units' settings: what each side uses.
constexpr float kCutoff = 2000.0f, kResonance = 1.5f;
constexpr float kEchoDelayMs = 40.0f, kEchoDecay = 0.5f;
constexpr float kChorusDelayMs = 20.0f, kChorusRate = 0.8f, kChorusDepth = 0.03f;

std::vector<float> VoiceData(int voice)
{
    std::vector<float> data(size_t(kVoiceFrames) * 2);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = float((i * 7 + size_t(voice) * 13) % 100) * 0.001f - 0.05f;
    return data;
}

double Checksum(const std::vector<float>& block)
{
    double sum = 0;
    for (size_t i = 0; i < block.size(); ++i)
        sum += double(block[i]) * double(i % 97 + 1);
    return sum;
}

// The checksum each side's last block must give, within float rounding of a different order of work.
bool SameChecksum(double a, double b)
{
    return std::fabs(a - b) <= 1e-3 * std::max(1.0, std::fabs(b));
}

double g_KitChecksum = 0, g_PlainChecksum = 0;

// ---- The kit

struct KitScene
{
    System* system = nullptr;
    std::vector<Sound*> sounds;
    std::vector<ChannelGroup*> groups;
    std::vector<DSP*> units;

    DSP* Unit(int type, std::initializer_list<std::pair<int, float>> parameters)
    {
        DSP* dsp = nullptr;
        system->createDSPByType(type, &dsp);
        for (const auto& [index, value] : parameters)
            dsp->setParameter(index, value);
        units.push_back(dsp);
        return dsp;
    }

    KitScene()
    {
        ResetAudioKitStandIn();
        SetAudioKitManualMixing(true);
        System_Create(&system);
        system->setDSPBufferSize(kFrames, 2);
        system->setSoftwareFormat(kRate, kSoundFormatPCMFloat, 0, 8, kResamplerLinear);
        system->init(64, 0, nullptr);
        ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        ChannelGroup* listener = nullptr;
        system->createChannelGroup("listener", &listener);
        master->addGroup(listener);
        listener->addDSP(Unit(kDSPTypeSFXReverb, {{1, 0}, {5, -1000}, {3, 1.5f}}), nullptr);
        groups.push_back(listener);
        for (int voice = 0; voice < kVoices; ++voice) {
            ChannelGroup* group = nullptr;
            system->createChannelGroup("voice", &group);
            listener->addGroup(group);
            group->addDSP(Unit(kDSPTypeLowPass, {{0, kCutoff}, {1, kResonance}}), nullptr);
            group->addDSP(Unit(kDSPTypeEcho, {{0, kEchoDelayMs}, {1, kEchoDecay}}), nullptr);
            group->addDSP(Unit(kDSPTypeChorus, {{4, kChorusDelayMs}, {5, kChorusRate}, {6, kChorusDepth}}), nullptr);
            groups.push_back(group);
            const std::vector<float> data = VoiceData(voice);
            Sound* sound = nullptr;
            Channel* channel = nullptr;
            system->createSound(data.data(), kVoiceFrames, 2, kRate, true, &sound);
            system->playSound(sound, group, false, &channel);
            sounds.push_back(sound);
        }
    }
    ~KitScene()
    {
        for (ChannelGroup* group : groups)
            group->release();
        for (DSP* dsp : units)
            dsp->release();
        for (Sound* sound : sounds)
            sound->release();
        system->release();
        ResetAudioKitStandIn();
    }
};

double KitRun(int runs, std::vector<float>& last)
{
    KitScene scene;
    for (int run = 0; run < runs; ++run)
        MixAudioKitBlocks(kBlocks - 1);
    MixAudioKitBlocks(1, &last);
    return Checksum(last);
}

void BM_KitFilters(benchmark::State& state)
{
    bool mixed = true;
    {
        KitScene scene;
        for (auto _ : state) {
            mixed = MixAudioKitBlocks(kBlocks) && mixed;
            ClearAudioKitJournal();
        }
    }
    std::vector<float> last;
    CheckWork(state, mixed, "every block mixed");
    // The same scene afresh, mixed as far as the plain side's figure reaches.
    CheckWork(state, SameChecksum(KitRun(1, last), g_PlainChecksum), "the checksum of the plain side's last block");
    state.counters["voices/s"] =
        benchmark::Counter(double(kVoices) * kBlocks * state.iterations(), benchmark::Counter::kIsRate);
}

// ---- The same filters, plainly

struct PlainSection
{
    double b0, b1, b2, a1, a2;
    float z1[2] = {}, z2[2] = {};
};

PlainSection LowPassSection()
{
    const double w0 = 2 * kPi * kCutoff / kRate, alpha = std::sin(w0) / (2 * kResonance), c = std::cos(w0);
    const double a0 = 1 + alpha;
    return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

struct PlainVoice
{
    std::vector<float> data;
    PlainSection lowPass = LowPassSection();
    std::vector<float> echo = std::vector<float>(size_t(std::lround(kEchoDelayMs * kRate / 1000.0)) * 2, 0.0f);
    size_t echoAt = 0;
    std::vector<float> chorus = std::vector<float>((size_t(std::ceil(0.2 * kRate)) + 3) * 2, 0.0f);
    size_t chorusAt = 0;
    float sine = 0, cosine = 1;
};

void PlainLowPass(PlainSection& s, float* x)
{
    const float b0 = float(s.b0), b1 = float(s.b1), b2 = float(s.b2), a1 = float(s.a1), a2 = float(s.a2);
    for (unsigned f = 0; f < kFrames; ++f)
        for (int c = 0; c < 2; ++c) {
            const float in = x[f * 2 + c], out = b0 * in + s.z1[c];
            s.z1[c] = b1 * in - a1 * out + s.z2[c];
            s.z2[c] = b2 * in - a2 * out;
            x[f * 2 + c] = out;
        }
}

void PlainEcho(PlainVoice& v, float* x)
{
    const size_t frames = v.echo.size() / 2;
    for (unsigned f = 0; f < kFrames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const float in = x[f * 2 + c], delayed = v.echo[v.echoAt * 2 + c];
            v.echo[v.echoAt * 2 + c] = in + kEchoDecay * delayed;
            x[f * 2 + c] = in + delayed;
        }
        v.echoAt = (v.echoAt + 1) % frames;
    }
}

void PlainChorus(PlainVoice& v, float* x)
{
    const size_t capacity = v.chorus.size() / 2;
    const float delay = kChorusDelayMs * float(kRate) / 1000.0f;
    const double step = 2 * kPi * double(kChorusRate) / kRate;
    const float stepCos = float(std::cos(step)), stepSin = float(std::sin(step));
    const float norm = 1.0f / std::sqrt(v.sine * v.sine + v.cosine * v.cosine);
    v.sine *= norm;
    v.cosine *= norm;
    for (unsigned f = 0; f < kFrames; ++f) {
        const float sines[3] = {v.sine, v.sine * -0.5f + v.cosine * 0.8660254f, v.sine * -0.5f - v.cosine * 0.8660254f};
        for (int c = 0; c < 2; ++c) {
            const float in = x[f * 2 + c];
            float out = 0.5f * in;
            for (float s : sines) {
                const float at = std::clamp(delay * (1.0f + kChorusDepth * s), 1.0f, float(capacity - 3));
                const size_t back = size_t(at), near = (v.chorusAt + capacity - back) % capacity;
                const size_t far = (near + capacity - 1) % capacity;
                const float a = v.chorus[near * 2 + c], b = v.chorus[far * 2 + c];
                out += 0.5f * (a + (b - a) * (at - float(back)));
            }
            v.chorus[v.chorusAt * 2 + c] = in;
            x[f * 2 + c] = out;
        }
        v.chorusAt = (v.chorusAt + 1) % capacity;
        const float sine = v.sine * stepCos + v.cosine * stepSin;
        v.cosine = v.cosine * stepCos - v.sine * stepSin;
        v.sine = sine;
    }
}

// The reverb with room 0 mB, reflections -1000 mB, decay 1.5 s, the rest at the unit's defaults.
struct PlainReverb
{
    static constexpr double kLines[4] = {0.0297, 0.0371, 0.0411, 0.0437};
    std::vector<float> pre = std::vector<float>(size_t(std::lround(0.4 * kRate)) + 2, 0.0f);
    std::vector<float> diffusers[2] = {std::vector<float>(size_t(std::lround(0.0047 * kRate)) + 1, 0.0f),
                                       std::vector<float>(size_t(std::lround(0.0017 * kRate)) + 1, 0.0f)};
    std::vector<float> lines[4];
    size_t preAt = 0, diffuserAt[2] = {}, lineAt[4] = {};
    float gain[4], damping[4], damped[4] = {}, hf = 0, lf = 0;
    float hfCoefficient = float(1 - std::exp(-2 * kPi * 5000.0 / kRate));
    float lfCoefficient = float(1 - std::exp(-2 * kPi * 250.0 / kRate));
    float roomHF = 1.0f, early = float(std::pow(10.0, -1000.0 / 2000.0));
    size_t earlyDelay = size_t(std::lround(0.02 * kRate)), lateDelay = size_t(std::lround(0.06 * kRate));

    PlainReverb()
    {
        // Decay HF ratio 0.5 (the unit's default): the HF decay time is 0.75 s.
        for (int i = 0; i < 4; ++i) {
            const double length = double(std::lround(kLines[i] * kRate));
            lines[i].assign(size_t(length) + 1, 0.0f);
            const double g = std::pow(10.0, -3 * length / (1.5 * kRate));
            const double r = std::min(std::pow(10.0, -3 * length / (0.75 * kRate)) / g, 0.99 / g);
            gain[i] = float(g);
            damping[i] = float((1 - r) / (1 + r));
        }
    }

    static float& Back(std::vector<float>& ring, size_t at, size_t delay)
    {
        return ring[(at + ring.size() - delay) % ring.size()];
    }

    void Run(float* x)
    {
        for (unsigned f = 0; f < kFrames; ++f) {
            float in = (x[f * 2] + x[f * 2 + 1]) / 2;
            hf += hfCoefficient * (in - hf);
            in = hf + roomHF * (in - hf);
            lf += lfCoefficient * (in - lf);
            in = lf + (in - lf);
            pre[preAt] = in;
            const float reflection = Back(pre, preAt, earlyDelay);
            float late = Back(pre, preAt, lateDelay);
            preAt = (preAt + 1) % pre.size();
            for (int d = 0; d < 2; ++d) {
                std::vector<float>& ring = diffusers[d];
                const float delayed = Back(ring, diffuserAt[d], ring.size() - 1);
                const float v = late + 0.7f * delayed;
                ring[diffuserAt[d]] = v;
                diffuserAt[d] = (diffuserAt[d] + 1) % ring.size();
                late = delayed - 0.7f * v;
            }
            float taps[4], fed[4];
            for (int i = 0; i < 4; ++i) {
                taps[i] = Back(lines[i], lineAt[i], lines[i].size() - 1);
                damped[i] = (1 - damping[i]) * taps[i] + damping[i] * damped[i];
                fed[i] = gain[i] * damped[i];
            }
            const float mixed[4] = {
                0.5f * (fed[0] + fed[1] + fed[2] + fed[3]), 0.5f * (fed[0] - fed[1] + fed[2] - fed[3]),
                0.5f * (fed[0] + fed[1] - fed[2] - fed[3]), 0.5f * (fed[0] - fed[1] - fed[2] + fed[3])};
            for (int i = 0; i < 4; ++i) {
                lines[i][lineAt[i]] = late + mixed[i];
                lineAt[i] = (lineAt[i] + 1) % lines[i].size();
            }
            x[f * 2] += early * reflection + 0.5f * (taps[0] - taps[1] + taps[2] - taps[3]);
            x[f * 2 + 1] += early * reflection + 0.5f * (taps[0] + taps[1] - taps[2] - taps[3]);
        }
    }
};

struct PlainScene
{
    std::vector<PlainVoice> voices;
    PlainReverb reverb;
    std::vector<float> work = std::vector<float>(size_t(kFrames) * 2);
    std::vector<float> out = std::vector<float>(size_t(kFrames) * 2);
    unsigned position = 0;

    PlainScene()
    {
        for (int voice = 0; voice < kVoices; ++voice)
            voices.push_back(PlainVoice{VoiceData(voice)});
    }

    void Block()
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (PlainVoice& voice : voices) {
            std::copy_n(voice.data.begin() + size_t(position) * 2, work.size(), work.begin());
            PlainLowPass(voice.lowPass, work.data());
            PlainEcho(voice, work.data());
            PlainChorus(voice, work.data());
            for (size_t i = 0; i < out.size(); ++i)
                out[i] += work[i];
        }
        reverb.Run(out.data());
        position = (position + kFrames) % kVoiceFrames;
    }
};

void BM_PlainFilters(benchmark::State& state)
{
    PlainScene scene;
    for (auto _ : state) {
        for (int block = 0; block < kBlocks; ++block)
            scene.Block();
        benchmark::DoNotOptimize(scene.out.data());
    }
    PlainScene fresh;
    for (int block = 0; block < kBlocks; ++block)
        fresh.Block();
    CheckWork(state, SameChecksum(Checksum(fresh.out), g_KitChecksum), "the checksum of the kit's last block");
    state.counters["voices/s"] =
        benchmark::Counter(double(kVoices) * kBlocks * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_KitFilters)->Name("AudioFilters/Kit")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFilters)->Name("AudioFilters/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Each side's figure for the other: the last of kBlocks blocks from a fresh start.
    std::vector<float> last;
    g_KitChecksum = KitRun(1, last);
    PlainScene plain;
    for (int block = 0; block < kBlocks; ++block)
        plain.Block();
    g_PlainChecksum = Checksum(plain.out);
    std::printf("checksums: kit %.6f, plain %.6f\n", g_KitChecksum, g_PlainChecksum);
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio kit filters / plain filters = %.2f (target at most 1.3)\n",
                    reporter.Ratio("AudioFilters/Kit", "AudioFilters/Plain"));
    });
}
