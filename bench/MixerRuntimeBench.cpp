// A mixer of 32 groups, 64 effects and 500 parameters moving between two snapshots: one UpdateRuntime per frame for
// 1,000 frames of a 20 s transition and one back to the start, against the same curve evaluation, exposed
// overrides, decibel conversions and kit calls written as one plain loop over the kit objects of a second run time
// of the same constant. Both check the sum of the values they applied over the frames and their kit-call count
// (the kit's journal, over one run untimed) against the other side's.
#include "BenchTimings.h"

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/MixerFastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace AudioKit;

namespace {
constexpr uint32_t kGroups = 32, kEffects = 64, kWetEffects = 60, kExposed = 8, kListed = 50;
constexpr int kFrames = 1000;
constexpr float kFrameSeconds = 0.02f, kTransitionSeconds = 20.0f;
constexpr uint32_t kSnapshotStart = 0, kSnapshotTarget = 1;

// Effects in order: 16 distortions (1 parameter), 44 choruses (8), 4 low-passes (2); two on each group.
int TypeOf(uint32_t e)
{
    return e < 16 ? kDSPTypeDistortion : e < 60 ? kDSPTypeChorus : kDSPTypeLowPass;
}
uint32_t ParameterCountOf(uint32_t e)
{
    return e < 16 ? 1 : e < 60 ? 8 : 2;
}

template <typename T> T* Elements(BlobAllocator& allocator, OffsetPtr<T>& pointer, size_t count)
{
    T* elements = NewBlobElements<T>(allocator, count);
    pointer.Set(elements);
    return elements;
}

void Names(BlobAllocator& allocator, OffsetPtr<char>& buffer, uint32_t& size, const std::string& prefix, uint32_t count)
{
    std::string bytes;
    for (uint32_t at = 0; at < count; ++at)
        bytes += prefix + std::to_string(at) + '\0';
    size = uint32_t(bytes.size());
    std::memcpy(Elements(allocator, buffer, bytes.size()), bytes.data(), bytes.size());
}

// A value in [low, high] for parameter k of snapshot s.
float Spread(uint32_t k, uint32_t s, float low, float high)
{
    return low + (high - low) * float((k * 37 + s * 11) % 101) / 100.0f;
}

struct Layout
{
    uint32_t parameters = 0;
    std::vector<float> values[2];
};

AudioMixerConstant* MakeConstant(BlobAllocator& allocator)
{
    AudioMixerConstant* mixer = CreateEmptyAudioMixerConstant(allocator);
    Layout layout;
    const auto add = [&](float start, float target) {
        layout.values[0].push_back(start);
        layout.values[1].push_back(target);
        return layout.parameters++;
    };
    mixer->numGroups = kGroups;
    GroupConstant* groups = Elements(allocator, mixer->groups, kGroups);
    AudioMixerGUID* groupGUIDs = Elements(allocator, mixer->groupGUIDs, kGroups);
    for (uint32_t g = 0; g < kGroups; ++g) {
        groups[g].parentConstantIndex = g == 0 ? -1 : int32_t((g - 1) / 2);
        const uint32_t k = layout.parameters;
        groups[g].volumeIndex = add(Spread(k, 0, -6.0f, 0.0f), Spread(k, 1, -30.0f, -3.0f));
        groups[g].pitchIndex = add(1.0f, Spread(k + 1, 1, 0.9f, 1.1f));
        groupGUIDs[g] = AudioMixerGUID{{g + 1, 0, 0, 0}};
    }
    mixer->numEffects = kEffects;
    EffectConstant* effects = Elements(allocator, mixer->effects, kEffects);
    AudioMixerGUID* effectGUIDs = Elements(allocator, mixer->effectGUIDs, kEffects);
    for (uint32_t e = 0; e < kEffects; ++e) {
        EffectConstant& effect = effects[e];
        effect.type = TypeOf(e);
        effect.groupConstantIndex = e / 2;
        effect.prevEffectIndex = e % 2 == 1 ? e - 1 : kAudioMixerNoIndex;
        if (e < kWetEffects)
            effect.wetMixLevelIndex = add(0.0f, Spread(layout.parameters, 1, -12.0f, -3.0f));
        effect.numParameters = ParameterCountOf(e);
        uint32_t* indices = Elements(allocator, effect.parameterIndices, effect.numParameters);
        for (uint32_t p = 0; p < effect.numParameters; ++p) {
            const uint32_t k = layout.parameters;
            // Cutoffs of the low-passes in hertz, every other parameter within 0.1 to 0.9 of its range.
            const bool cutoff = effect.type == kDSPTypeLowPass && p == 0;
            indices[p] = cutoff ? add(Spread(k, 0, 500.0f, 5000.0f), Spread(k, 1, 500.0f, 5000.0f))
                                : add(Spread(k, 0, 0.1f, 0.9f), Spread(k, 1, 0.1f, 0.9f));
        }
        effectGUIDs[e] = AudioMixerGUID{{0, e + 1, 0, 0}};
    }
    mixer->numSnapshots = 2;
    SnapshotConstant* snapshots = Elements(allocator, mixer->snapshots, 2);
    AudioMixerGUID* snapshotGUIDs = Elements(allocator, mixer->snapshotGUIDs, 2);
    for (uint32_t s = 0; s < 2; ++s) {
        SnapshotConstant& snapshot = snapshots[s];
        snapshot.numValues = layout.parameters;
        std::memcpy(Elements(allocator, snapshot.values, layout.parameters), layout.values[s].data(),
                    layout.parameters * sizeof(float));
        snapshotGUIDs[s] = AudioMixerGUID{{0, 0, s + 1, 0}};
    }
    // The target eases in and out, with 50 parameters on squared and square-root curves.
    SnapshotConstant& target = snapshots[kSnapshotTarget];
    target.transitionType = 1;
    target.numTransitions = kListed;
    uint32_t* types = Elements(allocator, target.transitionTypes, kListed);
    uint32_t* listed = Elements(allocator, target.transitionIndices, kListed);
    for (uint32_t j = 0; j < kListed; ++j) {
        types[j] = 2 + j % 2;
        listed[j] = (j * 9 + 3) % layout.parameters;
    }
    Names(allocator, mixer->groupNameBuffer, mixer->groupNameBufferSize, "Group ", kGroups);
    Names(allocator, mixer->snapshotNameBuffer, mixer->snapshotNameBufferSize, "Snapshot ", 2);
    mixer->numExposedParameters = kExposed;
    uint32_t* exposedNames = Elements(allocator, mixer->exposedParameterNames, kExposed);
    uint32_t* exposedIndices = Elements(allocator, mixer->exposedParameterIndices, kExposed);
    for (uint32_t x = 0; x < kExposed; ++x) {
        exposedNames[x] = x + 1;
        exposedIndices[x] = groups[x + 1].volumeIndex;
    }
    return mixer;
}

float OverrideOf(uint32_t exposed)
{
    return -10.0f - float(exposed);
}

System* Kit()
{
    static System* system = [] {
        SetAudioKitManualMixing(true);
        System* created = nullptr;
        System_Create(&created);
        created->setDSPBufferSize(1024, 2);
        created->init(32, 0, nullptr);
        return created;
    }();
    return system;
}

const AudioMixerConstant& Constant()
{
    static AudioMixerAllocator allocator;
    static const AudioMixerConstant* constant = MakeConstant(allocator);
    return *constant;
}

// What a side did: the sum of the values it applied after each frame, and the kit calls it made.
struct Figures
{
    double applied = 0;
    size_t kitCalls = 0;
};

bool Same(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

double SumOf(const float* values, uint32_t count)
{
    double sum = 0;
    for (uint32_t k = 0; k < count; ++k)
        sum += double(values[k]);
    return sum;
}

// ---- The engine's run time

struct EngineSide
{
    AudioMixerAllocator allocator;
    AudioMixerRuntime* runtime = nullptr;

    EngineSide()
    {
        runtime = CreateRuntime(Constant(), Kit(), allocator, int32_t(kSnapshotStart), false);
        for (uint32_t x = 0; runtime && x < kExposed; ++x)
            SetExposedValue(*runtime, x, OverrideOf(x));
    }
    ~EngineSide() { DestroyMixerRuntime(runtime, Kit(), allocator); }

    template <typename Frame> double Run(Frame&& frame)
    {
        double applied = 0;
        StartSnapshotTransition(*runtime, int32_t(kSnapshotTarget), kTransitionSeconds);
        for (int at = 0; at <= kFrames; ++at) {
            if (at == kFrames)
                StartSnapshotTransition(*runtime, int32_t(kSnapshotStart), 0.0f);
            frame();
            UpdateRuntime(*runtime, kFrameSeconds, Kit(), 1e-6f);
            applied += SumOf(runtime->appliedValues, runtime->parameterCount);
        }
        return applied;
    }
};

// ---- The same work, plainly, on the kit objects of a run time of its own

struct PlainSide
{
    AudioMixerAllocator allocator;
    AudioMixerRuntime* graph = nullptr; // only its kit objects are used
    std::vector<float> start, current, applied, overrides, faderTargets, wetLevels;
    std::vector<uint8_t> changed;
    float progress = 1.0f, duration = 0.0f;
    uint32_t snapshot = kSnapshotStart;

    PlainSide()
    {
        const AudioMixerConstant& constant = Constant();
        graph = CreateRuntime(constant, Kit(), allocator, int32_t(kSnapshotStart), false);
        const uint32_t count = constant.snapshots[0].numValues;
        const float* values = constant.snapshots[kSnapshotStart].values.Get();
        start.assign(values, values + count);
        current = start;
        changed.assign(count, 0);
        faderTargets.assign(kGroups, 0.0f);
        wetLevels.assign(kEffects, 0.0f);
        // Where the engine's creation left the values: all applied once at the start snapshot.
        applied = current;
        if (graph)
            std::memcpy(applied.data(), graph->appliedValues, count * sizeof(float));
        for (uint32_t e = 0; graph && e < kEffects; ++e)
            wetLevels[e] = graph->effects[e].wetLevel.load(std::memory_order_relaxed);
        for (uint32_t x = 0; x < kExposed; ++x)
            overrides.push_back(OverrideOf(x));
    }
    ~PlainSide() { DestroyMixerRuntime(graph, Kit(), allocator); }

    static float Curve(uint32_t type, float a, float b, float t)
    {
        if (a == b)
            return b;
        if (type == 0)
            return a + t * (b - a);
        if (type == 1) {
            const float u = std::clamp(t, 0.0f, 1.0f);
            return a + (b - a) * (3.0f * u * u - 2.0f * u * u * u);
        }
        if (type == 2)
            return a + (b - a) * t * t;
        if (type == 3)
            return a + (b - a) * std::sqrt(t);
        if (type == 4)
            return t > 1e-9f ? b : a;
        if (type == 5)
            return t >= 1.0f ? b : a;
        return 0.0f;
    }
    static float Gain(float decibels)
    {
        if (!(decibels > -80.0f))
            return 0.0f;
        static const float log2Of10 = mixermath::FastLog2(10.0f);
        return mixermath::FastExp2(decibels * 0.05f * log2Of10);
    }
    static bool Playing(ChannelGroup* group, int depth)
    {
        int channels = 0, groups = 0;
        if (group->getNumChannels(&channels) == kOK)
            for (int at = 0; at < channels; ++at) {
                Channel* channel = nullptr;
                bool playing = false;
                if (group->getChannel(at, &channel) == kOK && channel && channel->isPlaying(&playing) == kOK && playing)
                    return true;
            }
        if (depth > 64 || group->getNumGroups(&groups) != kOK)
            return false;
        for (int at = 0; at < groups; ++at) {
            ChannelGroup* child = nullptr;
            if (group->getGroup(at, &child) == kOK && child && Playing(child, depth + 1))
                return true;
        }
        return false;
    }

    void Transition(uint32_t to, float seconds)
    {
        if (to != snapshot) {
            start = current;
            progress = 0.0f;
            snapshot = to;
        }
        duration = seconds;
    }

    void Frame()
    {
        const AudioMixerConstant& constant = Constant();
        const uint32_t count = uint32_t(current.size());
        progress = std::min(duration > 0.0f ? progress + kFrameSeconds / duration : 1.0f, 1.0f);
        const SnapshotConstant& target = constant.snapshots[snapshot];
        for (uint32_t k = 0; k < count; ++k)
            current[k] = Curve(target.transitionType, start[k], target.values[k], progress);
        for (uint32_t j = 0; j < target.numTransitions; ++j) {
            const uint32_t k = target.transitionIndices[j];
            current[k] = Curve(target.transitionTypes[j], start[k], target.values[k], progress);
        }
        for (uint32_t x = 0; x < kExposed; ++x)
            current[constant.exposedParameterIndices[x]] = overrides[x];
        for (uint32_t k = 0; k < count; ++k)
            changed[k] = current[k] != applied[k];

        for (uint32_t g = 0; g < kGroups; ++g) {
            const GroupConstant& group = constant.groups[g];
            if (changed[group.volumeIndex]) {
                faderTargets[g] = Gain(current[group.volumeIndex]);
                graph->groupChannelGroups[g]->setGain(faderTargets[g]);
            }
            if (changed[group.pitchIndex])
                graph->groupChannelGroups[g]->setPitch(current[group.pitchIndex]);
        }
        for (uint32_t e = 0; e < kEffects; ++e) {
            const EffectConstant& effect = constant.effects[e];
            if (effect.wetMixLevelIndex == kAudioMixerNoIndex || !changed[effect.wetMixLevelIndex])
                continue;
            wetLevels[e] = Gain(current[effect.wetMixLevelIndex]);
            graph->wetConnections[e]->setMix(wetLevels[e]);
            const float before = effect.prevEffectIndex != kAudioMixerNoIndex ? wetLevels[effect.prevEffectIndex] : 0;
            graph->dryConnections[e]->setMix((1.0f - wetLevels[e]) * Gain(before));
            bool bypassed = false;
            const bool bypass = wetLevels[e] == 0.0f || effect.bypass;
            if (graph->effects[e].unit->getBypass(&bypassed) == kOK && bypassed != bypass)
                graph->effects[e].unit->setBypass(bypass);
        }
        for (uint32_t e = 0; e < kEffects; ++e) {
            const EffectConstant& effect = constant.effects[e];
            for (uint32_t p = 0; p < effect.numParameters; ++p)
                if (changed[effect.parameterIndices[p]])
                    graph->effects[e].unit->setParameter(int(p), current[effect.parameterIndices[p]]);
        }
        applied = current;

        DSP* head = nullptr;
        if (graph->groupChannelGroups[0]->getDSPHead(&head) == kOK && head && Playing(graph->groupChannelGroups[0], 0))
            head->setActive(true);
    }

    template <typename Each> double Run(Each&& each)
    {
        double sum = 0;
        Transition(kSnapshotTarget, kTransitionSeconds);
        for (int at = 0; at <= kFrames; ++at) {
            if (at == kFrames)
                Transition(kSnapshotStart, 0.0f);
            each();
            Frame();
            sum += SumOf(applied.data(), uint32_t(applied.size()));
        }
        return sum;
    }
};

// One run of a fresh side, untimed, counting the kit calls of each frame in the journal.
template <typename Side> Figures Untimed()
{
    Side side;
    ClearAudioKitJournal(); // the calls that built it do not count
    Figures figures;
    figures.applied = side.Run([&] {
        figures.kitCalls += GetAudioKitJournal().size();
        ClearAudioKitJournal();
    });
    figures.kitCalls += GetAudioKitJournal().size();
    ClearAudioKitJournal();
    return figures;
}

template <typename Side, typename Other> void BM_Transition(benchmark::State& state)
{
    Side side;
    double applied = 0;
    for (auto _ : state) {
        applied = side.Run([] {});
        KeepInMemory(applied);
    }
    const Figures mine = Untimed<Side>();
    const Figures other = Untimed<Other>();
    CheckWork(state, Same(applied, mine.applied), "the sum of applied values of a fresh run");
    CheckWork(state, Same(mine.applied, other.applied), "the sum of applied values of the other side");
    CheckWork(state, mine.kitCalls > size_t(kFrames) * 500, "at least 500 kit calls a frame");
    CheckEqual(state, mine.kitCalls, other.kitCalls, "the kit-call count of the other side");
    state.counters["frames/s"] =
        benchmark::Counter(double(kFrames + 1) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["kit calls"] = double(mine.kitCalls);
}

void BM_MixerRuntime(benchmark::State& state)
{
    BM_Transition<EngineSide, PlainSide>(state);
}
void BM_PlainLoop(benchmark::State& state)
{
    BM_Transition<PlainSide, EngineSide>(state);
}
BENCHMARK(BM_MixerRuntime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    Constant();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("mixer run time / plain loop: %.3f (target at most 1.3)\n",
                    reporter.Ratio("BM_MixerRuntime", "BM_PlainLoop"));
    });
}
