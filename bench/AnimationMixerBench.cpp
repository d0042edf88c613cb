// One Animator-style evaluation of a mixer of two clip nodes at weights 0.5 and 0.5, over a clip set of 20
// transforms (position and rotation, 140 dense curves per clip), 1,000 evaluations at advancing times; against
// SampleClipValues of both clips and a plain weighted blend of their samples. Prints the ratio with the load.
#include "bench/BenchTimings.h"

#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace animation;

namespace {
constexpr uint32_t kTransforms = 20;
constexpr uint32_t kCurvesPerTransform = 7; // position 3, rotation 4
constexpr uint32_t kCurves = kTransforms * kCurvesPerTransform;
constexpr int kFrames = 31;
constexpr int kEvaluations = 1000;

struct BenchClip
{
    Clip* clip = nullptr;
    ClipMuscleConstant* muscle = nullptr;
    ClipMemory* memory = nullptr;
};

struct MixerData
{
    BlobRegionAllocator allocator;
    std::vector<GenericBinding> bindings;
    BenchClip clips[2];
    AnimationSetBindings* set = nullptr;
    ValueArray* defaults = nullptr;
    EvaluationOutput* output = nullptr;
    AnimatorEvaluationContext context;
    AnimationEvaluationInput input;
    ClipOutput* samples[2] = {};
    float blended[kCurves] = {};

    MixerData()
    {
        for (uint32_t transform = 0; transform < kTransforms; ++transform)
            for (uint32_t channel : {kPositionChannel, kQuaternionChannel}) {
                GenericBinding binding;
                binding.path = transform + 1;
                binding.attribute = channel;
                binding.classID = 4;
                bindings.push_back(binding);
            }
        for (int index = 0; index < 2; ++index)
            clips[index] = Build(float(index + 1));
        AnimationClipView views[2];
        for (int index = 0; index < 2; ++index) {
            views[index].muscleClip = clips[index].muscle;
            views[index].genericBindings = bindings.data();
            views[index].genericBindingCount = uint32_t(bindings.size());
        }
        set = CreateAnimationSetBindingsForClips(views, 2, allocator);
        defaults = CreateValueArray(*set->m_AnimationSet->m_ValueConstant, allocator);
        context.valueConstant = set->m_AnimationSet->m_ValueConstant;
        context.defaultValues = defaults;
        output = CreateContextEvaluationOutput(context, allocator);
        for (int index = 0; index < 2; ++index)
            samples[index] = CreateClipOutput(*clips[index].clip, allocator);
    }

    BenchClip Build(float scale)
    {
        std::vector<float> rows;
        for (int frame = 0; frame < kFrames; ++frame)
            for (uint32_t curve = 0; curve < kCurves; ++curve)
                rows.push_back(scale * std::sin(0.1f * float(frame) + 0.37f * float(curve)));
        ClipParts parts;
        parts.samples = rows.data();
        parts.sampleCount = rows.size();
        parts.frameCount = kFrames;
        parts.denseCurveCount = kCurves;
        parts.sampleRate = 30.0f;
        BenchClip result;
        result.clip = BuildClipFromParts(parts, allocator);
        result.muscle = NewBlobElements<ClipMuscleConstant>(allocator, 1);
        result.muscle->m_Clip.Set(result.clip);
        result.muscle->m_LoopTime = true;
        result.memory = CreateClipMemory(*result.clip, kCurves, allocator);
        return result;
    }

    ClipNodeEvaluationState Node(int index, float time) const
    {
        ClipNodeEvaluationState state;
        state.m_MuscleClip = clips[index].muscle;
        state.m_BindingEntry = &set->m_AnimationSet->m_Entries[index];
        state.m_ClipMemory = clips[index].memory;
        state.m_ClipLength = 1.0f;
        state.m_Time = time;
        return state;
    }
};

MixerData& Data()
{
    static MixerData data;
    return data;
}

class TwoClipInputs : public AnimationEvaluationInputs
{
public:
    explicit TwoClipInputs(float time) : m_Time(time) {}
    int32_t Count() const override { return 2; }
    float Weight(int32_t) const override { return 0.5f; }
    bool IsEmpty(int32_t) const override { return false; }
    void Evaluate(int32_t port, const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                  EvaluationOutput& output) const override
    {
        EvaluateClipNode(Data().Node(port, m_Time), context, input, output);
    }
    // As the tree's own inputs answer for a clip node.
    bool ClipState(int32_t port, ClipNodeEvaluationState& state) const override
    {
        state = Data().Node(port, m_Time);
        return true;
    }

private:
    float m_Time;
};

float TimeOf(int evaluation)
{
    return float(evaluation % 60) / 60.0f;
}

void EvaluateEngine(MixerData& data, int evaluation)
{
    EvaluateMixerInputs(TwoClipInputs(TimeOf(evaluation)), data.context, data.input, *data.output);
}

void EvaluatePlain(MixerData& data, int evaluation)
{
    for (int index = 0; index < 2; ++index)
        SampleClipValues(*data.clips[index].clip, TimeOf(evaluation), *data.clips[index].memory, *data.samples[index]);
    const float* a = data.samples[0]->m_Values.Get();
    const float* b = data.samples[1]->m_Values.Get();
    for (uint32_t curve = 0; curve < kCurves; ++curve)
        data.blended[curve] = 0.5f * a[curve] + 0.5f * b[curve];
}

constexpr float kUnwritten = -1000.0f;

void BM_MixerEngine(benchmark::State& state)
{
    MixerData& data = Data();
    math::float4& first = data.output->m_Values->m_PositionValues[0];
    first = math::float4(kUnwritten);
    for (auto _ : state)
        for (int evaluation = 0; evaluation < kEvaluations; ++evaluation) {
            EvaluateEngine(data, evaluation);
            benchmark::DoNotOptimize(data.output->m_Values->m_QuaternionValues[0]);
        }
    // The last evaluation's first position, against the same evaluation made again untimed.
    const float written = first.x();
    EvaluateEngine(data, kEvaluations - 1);
    CheckWork(state, written != kUnwritten && written == first.x(),
              "the last evaluation wrote the mixer's first position");
}

void BM_MixerPlain(benchmark::State& state)
{
    MixerData& data = Data();
    std::fill(std::begin(data.blended), std::end(data.blended), kUnwritten);
    for (auto _ : state)
        for (int evaluation = 0; evaluation < kEvaluations; ++evaluation) {
            EvaluatePlain(data, evaluation);
            benchmark::DoNotOptimize(data.blended[0]);
        }
    float written[kCurves];
    std::copy(std::begin(data.blended), std::end(data.blended), written);
    EvaluatePlain(data, kEvaluations - 1);
    CheckWork(state, written[0] != kUnwritten && std::equal(written, written + kCurves, data.blended),
              "the last evaluation blended every curve");
}

// The mixer must blend for real: the first rotation is the normalised half-sum of both clips' first rotations.
bool MixerBlends()
{
    MixerData& data = Data();
    EvaluateMixerInputs(TwoClipInputs(0.0f), data.context, data.input, *data.output);
    return data.output->m_ValuesMask->m_QuaternionCount == kTransforms &&
           data.output->m_ValuesMask->m_QuaternionValues[0] && data.output->m_Values->m_QuaternionValues[0].w() != 1.0f;
}

BENCHMARK(BM_MixerEngine)->Name("Mixer/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerPlain)->Name("Mixer/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!MixerBlends()) {
        std::fprintf(stderr, "the mixer did not blend its two clips\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nmixer of two clips: engine / plain = %.2f (target at most 1.5)\n",
                    reporter.Ratio("Mixer/Engine", "Mixer/Plain"));
    });
}
