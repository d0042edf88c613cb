// The mixer's own units over 1,024-frame stereo blocks: 16 groups of faders that ramp, meter and track their level,
// 8 Send and Receive pairs over side-chain buffers and 4 Duck Volumes, called as the plug-in bridge calls them;
// against the same formulas written plainly over the same buffers and plain states. Both check the checksum of the
// last block's outputs and the meters against the other side's figures, computed untimed.
#include "BenchTimings.h"

#include "Runtime/Audio/mixer/AudioMixerDSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr int kGroups = 16, kPairs = 8, kDucks = 4, kChannels = 2;
constexpr unsigned kFrames = 1024;
constexpr size_t kSamples = size_t(kFrames) * kChannels;
constexpr int kBlocks = 8;
constexpr float kRate = 48000.0f;
constexpr float kDuck[kDuckParameterCount] = {-20.0f, 4.0f, 0.01f, 0.2f, 3.0f, 6.0f, 0.7f};

std::vector<float> Source(int group, int block)
{
    std::vector<float> data(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
        data[i] = float((i * 7 + size_t(group) * 13 + size_t(block) * 31) % 200) * 0.004f - 0.4f;
    return data;
}

struct Figures
{
    double output = 0;
    double meters = 0;
};

bool Same(double a, double b)
{
    return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(b));
}

double Checksum(const std::vector<std::vector<float>>& buffers)
{
    double sum = 0;
    for (const std::vector<float>& buffer : buffers)
        for (size_t i = 0; i < buffer.size(); ++i)
            sum += double(buffer[i]) * double(i % 89 + 1);
    return sum;
}

float TargetOf(int group, int block)
{
    return 0.25f + 0.05f * float((group + block) % 10);
}

// ---- The engine's units

struct EngineScene
{
    MixerFaderState faders[kGroups];
    AudioEffectState faderStates[kGroups];
    MixerEffectState sends[kPairs], receives[kPairs];
    AudioEffectState sendStates[kPairs], receiveStates[kPairs];
    AudioEffectState duckStates[kDucks];
    std::vector<std::vector<float>> buffers = std::vector<std::vector<float>>(kGroups, std::vector<float>(kSamples));
    std::vector<std::vector<float>> sideChains = std::vector<std::vector<float>>(kPairs, std::vector<float>(kSamples));

    EngineScene()
    {
        for (int g = 0; g < kGroups; ++g) {
            InitMeter(faders[g], kRate);
            faders[g].flags = kMixerFaderApplyGain | kMixerFaderMetering | kMixerFaderLevelTracking;
            faderStates[g] = AudioEffectState{};
            faderStates[g].effectData = &faders[g];
        }
        for (int p = 0; p < kPairs; ++p) {
            sends[p].wetLevel = 0.5f + 0.05f * float(p);
            sendStates[p] = AudioEffectState{};
            sendStates[p].effectData = &sends[p];
            sendStates[p].sideChainBuffer = sideChains[size_t(p)].data();
            receiveStates[p] = AudioEffectState{};
            receiveStates[p].effectData = &receives[p];
            receiveStates[p].sideChainBuffer = sideChains[size_t(p)].data();
        }
        for (int d = 0; d < kDucks; ++d) {
            duckStates[d] = AudioEffectState{};
            duckStates[d].sampleRate = uint32_t(kRate);
            DuckVolumeCreate(&duckStates[d]);
            for (int index = 0; index < kDuckParameterCount; ++index)
                DuckVolumeSetParameter(&duckStates[d], index, kDuck[index]);
            duckStates[d].sideChainBuffer = buffers[size_t(d)].data(); // the sends' groups
        }
    }
    ~EngineScene()
    {
        for (AudioEffectState& duck : duckStates)
            DuckVolumeRelease(&duck);
    }

    void Block(const std::vector<std::vector<float>>& sources, int block)
    {
        for (int g = 0; g < kGroups; ++g) {
            std::memcpy(buffers[size_t(g)].data(), sources[size_t(g)].data(), kSamples * sizeof(float));
            faders[g].targetGain.store(TargetOf(g, block), std::memory_order_relaxed);
        }
        for (std::vector<float>& sideChain : sideChains)
            std::fill(sideChain.begin(), sideChain.end(), 0.0f);
        for (int p = 0; p < kPairs; ++p) {
            float* data = buffers[size_t(p)].data();
            MixerSendProcess(&sendStates[p], data, data, kFrames, kChannels, kChannels);
        }
        for (int p = 0; p < kPairs; ++p) {
            float* data = buffers[size_t(kPairs + p)].data();
            MixerReceiveProcess(&receiveStates[p], data, data, kFrames, kChannels, kChannels);
        }
        for (int d = 0; d < kDucks; ++d) {
            float* data = buffers[size_t(12 + d)].data();
            DuckVolumeProcess(&duckStates[d], data, data, kFrames, kChannels, kChannels);
        }
        for (int g = 0; g < kGroups; ++g) {
            float* data = buffers[size_t(g)].data();
            MixerFaderProcess(&faderStates[g], data, data, kFrames, kChannels, kChannels);
        }
    }

    double Meters() const
    {
        double sum = 0;
        for (const MixerFaderState& fader : faders)
            sum += double(fader.overallPeak.load()) + double(fader.overallPeakHold.load()) +
                   double(fader.overallRMS.load()) * 100 + double(fader.overallRMSHold.load()) * 100 +
                   double(fader.level.load()) * 100;
        for (const AudioEffectState& duck : duckStates) {
            float values[2];
            DuckVolumeGetMetering(const_cast<AudioEffectState*>(&duck), "", values, 2);
            sum += double(values[0]) + double(values[1]);
        }
        return sum;
    }
};

// ---- The same formulas, plainly

struct PlainMeter
{
    float peak = 0, peakHold = 0, rms = 0, rmsHold = 0;
    int peakCounter = 0, rmsCounter = 0;
};

struct PlainFader
{
    float target = 0, current = 0, rmsCoefficient = 0, peakDecay = 0, holdDecay = 0, level = 0;
    int holdTime = 0;
    PlainMeter channels[kChannels];
    float overall[4] = {};
};

struct PlainDuck
{
    float envelope = 0, lastGain = 0;
};

void PlainHold(float value, float& hold, int& counter, int holdTime, float decay)
{
    if (value > hold) {
        hold = value;
        counter = holdTime;
    } else {
        if (counter >= 0)
            --counter;
        if (counter < 0)
            hold = hold * decay + 1e-16f;
    }
}

void PlainFaderBlock(PlainFader& f, float* x)
{
    if (std::fabs(f.target - 1.0f) >= 0.001f) {
        float gain = f.current;
        const float step = (f.target - gain) / float(kFrames);
        for (unsigned frame = 0; frame < kFrames; ++frame, gain += step)
            for (int c = 0; c < kChannels; ++c)
                x[frame * kChannels + unsigned(c)] *= gain;
        f.current = gain;
    }
    for (unsigned frame = 0; frame < kFrames; ++frame) {
        float loudest = 0;
        for (int c = 0; c < kChannels; ++c) {
            PlainMeter& m = f.channels[c];
            const float v = x[frame * kChannels + unsigned(c)];
            m.rms = m.rms + (v * v - m.rms) * f.rmsCoefficient + 1e-16f;
            PlainHold(m.rms, m.rmsHold, m.rmsCounter, f.holdTime, f.holdDecay);
            const float a = std::fabs(v);
            m.peak = a >= m.peak ? a : m.peak * f.peakDecay + 1e-16f;
            PlainHold(m.peak, m.peakHold, m.peakCounter, f.holdTime, f.holdDecay);
            loudest = std::max(loudest, a);
        }
        f.level = f.level + (loudest * loudest - f.level) * f.rmsCoefficient + 1e-16f;
    }
    f.overall[0] = std::max(f.channels[0].peak, f.channels[1].peak);
    f.overall[1] = std::max(f.channels[0].peakHold, f.channels[1].peakHold);
    f.overall[2] = std::max(f.channels[0].rms, f.channels[1].rms);
    f.overall[3] = std::max(f.channels[0].rmsHold, f.channels[1].rmsHold);
}

void PlainDuckBlock(PlainDuck& d, float* x, const float* side)
{
    const double n = double(kDuck[kDuckAttackTime]) * kRate * kChannels;
    const double r = double(kDuck[kDuckReleaseTime]) * kRate * kChannels;
    const float attack = float(1.0 - std::pow(0.009999990463256836, 1.0 / n));
    const float release = float(1.0 - std::pow(0.009999990463256836, 1.0 / r));
    const float makeUp = std::pow(10.0f, kDuck[kDuckMakeUpGain] * 0.05f);
    const float scale = std::pow(10.0f, kDuck[kDuckThreshold] * -0.1f);
    const float kneeStart = std::pow(10.0f, kDuck[kDuckKnee] * -0.1f);
    const float slope = (1.0f / kDuck[kDuckRatio] - 1.0f) * 0.5f;
    const float kneeCurve = slope * 0.025f / kDuck[kDuckKnee];
    for (size_t i = 0; i < kSamples; ++i) {
        const float v = x[i];
        const float y = (side[i] - v) * kDuck[kDuckSidechainMix] + v;
        const float p = y * y + 1e-11f;
        d.envelope = d.envelope + (p - d.envelope) * (p > d.envelope ? attack : release) + 1e-16f;
        const float w = d.envelope * scale;
        float gain = makeUp;
        if (w >= kneeStart) {
            if (w >= 1.0f / kneeStart) {
                gain = makeUp * std::pow(w, slope);
            } else {
                const float db = 10.0f * std::log10(w) + kDuck[kDuckKnee];
                gain = makeUp * std::pow(10.0f, db * db * kneeCurve);
            }
        }
        d.lastGain = gain;
        x[i] = v * gain;
    }
}

struct PlainScene
{
    PlainFader faders[kGroups];
    float sendLevels[kPairs] = {}, wetLevels[kPairs] = {};
    PlainDuck ducks[kDucks];
    std::vector<std::vector<float>> buffers = std::vector<std::vector<float>>(kGroups, std::vector<float>(kSamples));
    std::vector<std::vector<float>> sideChains = std::vector<std::vector<float>>(kPairs, std::vector<float>(kSamples));

    PlainScene()
    {
        MixerFaderState coefficients;
        InitMeter(coefficients, kRate);
        for (PlainFader& fader : faders) {
            fader.rmsCoefficient = coefficients.rmsCoefficient;
            fader.peakDecay = coefficients.peakDecay;
            fader.holdDecay = coefficients.holdDecay;
            fader.holdTime = coefficients.holdTime;
        }
        for (int p = 0; p < kPairs; ++p)
            wetLevels[p] = 0.5f + 0.05f * float(p);
    }

    void Block(const std::vector<std::vector<float>>& sources, int block)
    {
        for (int g = 0; g < kGroups; ++g) {
            std::memcpy(buffers[size_t(g)].data(), sources[size_t(g)].data(), kSamples * sizeof(float));
            faders[g].target = TargetOf(g, block);
        }
        for (std::vector<float>& sideChain : sideChains)
            std::fill(sideChain.begin(), sideChain.end(), 0.0f);
        for (int p = 0; p < kPairs; ++p) {
            const float* x = buffers[size_t(p)].data();
            float* side = sideChains[size_t(p)].data();
            float level = sendLevels[p];
            const float step = (wetLevels[p] - level) / float(kSamples);
            for (size_t i = 0; i < kSamples; ++i, level += step)
                side[i] += x[i] * level;
            sendLevels[p] = level;
        }
        for (int p = 0; p < kPairs; ++p) {
            float* x = buffers[size_t(kPairs + p)].data();
            const float* side = sideChains[size_t(p)].data();
            for (size_t i = 0; i < kSamples; ++i)
                x[i] += side[i];
        }
        for (int d = 0; d < kDucks; ++d)
            PlainDuckBlock(ducks[d], buffers[size_t(12 + d)].data(), buffers[size_t(d)].data());
        for (int g = 0; g < kGroups; ++g)
            PlainFaderBlock(faders[g], buffers[size_t(g)].data());
    }

    double Meters() const
    {
        double sum = 0;
        for (const PlainFader& f : faders)
            sum += double(f.overall[0]) + double(f.overall[1]) + double(f.overall[2]) * 100 +
                   double(f.overall[3]) * 100 + double(f.level) * 100;
        for (const PlainDuck& d : ducks)
            sum += 10.0 * std::log10(double(d.envelope)) + 20.0 * std::log10(double(d.lastGain));
        return sum;
    }
};

std::vector<std::vector<std::vector<float>>> Sources()
{
    std::vector<std::vector<std::vector<float>>> sources(kBlocks);
    for (int block = 0; block < kBlocks; ++block)
        for (int group = 0; group < kGroups; ++group)
            sources[size_t(block)].push_back(Source(group, block));
    return sources;
}

const std::vector<std::vector<std::vector<float>>>& SourceBlocks()
{
    static const auto sources = Sources();
    return sources;
}

template <typename Scene> Figures Run(Scene& scene)
{
    for (int block = 0; block < kBlocks; ++block)
        scene.Block(SourceBlocks()[size_t(block)], block);
    return {Checksum(scene.buffers), scene.Meters()};
}

template <typename Scene> Figures Untimed()
{
    Scene scene;
    return Run(scene);
}

template <typename Scene, typename Other> void BM_Mix(benchmark::State& state)
{
    Figures last;
    for (auto _ : state) {
        Scene scene;
        last = Run(scene);
        KeepInMemory(last.output);
    }
    const Figures other = Untimed<Other>();
    CheckWork(state, Same(last.output, other.output), "the output checksum of the other side");
    CheckWork(state, Same(last.meters, other.meters), "the meters of the other side");
    state.counters["blocks/s"] =
        benchmark::Counter(double(kBlocks) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MixerUnits(benchmark::State& state)
{
    BM_Mix<EngineScene, PlainScene>(state);
}
void BM_PlainFormulas(benchmark::State& state)
{
    BM_Mix<PlainScene, EngineScene>(state);
}
BENCHMARK(BM_MixerUnits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFormulas)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    SourceBlocks();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("mixer units / plain formulas: %.3f (target at most 1.2)\n",
                    reporter.Ratio("BM_MixerUnits", "BM_PlainFormulas"));
    });
}
