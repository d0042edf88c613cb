// One frame of clip sampling: 1,000 curves keyed 30 times per second over 2 s, played looping at 60 frames per
// second. Streamed: ComputeClipTime and SampleClipValues on the curves as a streamed clip, against the same curves
// as AnimationCurves evaluated one by one through their caches. Dense: the curves as dense rows, against a plain
// lerp loop over the same rows. Prints both ratios (engine time / peer time) with the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace animation;

namespace {
const int kCurveCount = 1000;
const float kLength = 2.0f;
const float kKeyRate = 30.0f;
const float kFrameRate = 60.0f;
const int kFramesPerLoop = int(kLength * kFrameRate);

struct ClipData
{
    std::vector<AnimationCurve<float>> curves;
    BlobRegionAllocator allocator;
    Clip* streamed = nullptr;
    Clip* dense = nullptr;

    ClipData() : curves(kCurveCount)
    {
        XorShiftRandom random(11);
        const int keyCount = int(kLength * kKeyRate) + 1;
        for (AnimationCurve<float>& curve : curves) {
            std::vector<Keyframe<float>> keys;
            for (int k = 0; k < keyCount; ++k) {
                Keyframe<float> key(float(k) / kKeyRate, random.RangeFloat(-1.0f, 1.0f));
                key.inSlope = key.outSlope = random.RangeFloat(-3.0f, 3.0f);
                keys.push_back(key);
            }
            curve.AssignKeys(keys.data(), keys.data() + keys.size());
        }
        streamed = Build(ClipCurveForm::kStreamed);
        dense = Build(ClipCurveForm::kDense);
        if (!streamed || !dense) {
            std::fprintf(stderr, "the clips could not be built\n");
            std::exit(1);
        }
    }

    Clip* Build(ClipCurveForm form)
    {
        std::vector<ClipCurveSource> sources;
        for (AnimationCurve<float>& curve : curves)
            sources.push_back(ClipCurveSource{&curve, form});
        return BuildClip(sources.data(), sources.size(), ClipBuildSettings{0.0f, kLength, kKeyRate}, allocator);
    }
};

ClipData& Data()
{
    static ClipData data;
    return data;
}

float NormalizedTimeOfFrame(int frame)
{
    return float(frame) / float(kFramesPerLoop);
}

void FinishFrames(benchmark::State& state, const float* values)
{
    benchmark::DoNotOptimize(values);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurveCount);
}

void SampleClipFrames(benchmark::State& state, Clip& clip)
{
    ClipData& data = Data();
    ClipMemory* memory = CreateClipMemory(clip, kCurveCount, data.allocator);
    ClipOutput* output = CreateClipOutput(clip, data.allocator);
    int frame = 0;
    for (auto _ : state) {
        float normalized = 0.0f;
        float cycles = 0.0f;
        const float time =
            ComputeClipTime(NormalizedTimeOfFrame(frame++), 0.0f, kLength, 0.0f, true, 1.0f, normalized, cycles, false);
        SampleClipValues(clip, time, *memory, *output);
        benchmark::ClobberMemory();
    }
    FinishFrames(state, output->m_Values.Get());
    DestroyClipOutput(output, data.allocator);
    DestroyClipMemory(memory, data.allocator);
}

void BM_StreamedEngine(benchmark::State& state)
{
    SampleClipFrames(state, *Data().streamed);
}

void BM_StreamedCurves(benchmark::State& state)
{
    std::vector<AnimationCurve<float>>& curves = Data().curves;
    std::vector<float> values(kCurveCount);
    int frame = 0;
    for (auto _ : state) {
        const float time = kLength * (float(frame % kFramesPerLoop) / float(kFramesPerLoop));
        ++frame;
        for (int c = 0; c < kCurveCount; ++c)
            values[size_t(c)] = curves[size_t(c)].Evaluate(time);
        benchmark::ClobberMemory();
    }
    FinishFrames(state, values.data());
}

void BM_DenseEngine(benchmark::State& state)
{
    SampleClipFrames(state, *Data().dense);
}

void BM_DenseLerp(benchmark::State& state)
{
    const DenseClip& dense = Data().dense->m_DenseClip;
    const std::vector<float> rows(dense.m_SampleArray.Get(), dense.m_SampleArray.Get() + dense.m_SampleArraySize);
    const int last = dense.m_FrameCount - 1;
    std::vector<float> values(kCurveCount);
    int frame = 0;
    for (auto _ : state) {
        const float time = kLength * (float(frame % kFramesPerLoop) / float(kFramesPerLoop));
        ++frame;
        const float position = time * dense.m_SampleRate;
        const int lo = std::min(int(position), last);
        const int hi = std::min(lo + 1, last);
        const float fraction = position - float(int(position));
        const float* a = rows.data() + size_t(lo) * kCurveCount;
        const float* b = rows.data() + size_t(hi) * kCurveCount;
        for (int c = 0; c < kCurveCount; ++c)
            values[size_t(c)] = a[c] + (b[c] - a[c]) * fraction;
        benchmark::ClobberMemory();
    }
    FinishFrames(state, values.data());
}

BENCHMARK(BM_StreamedEngine)->Name("Clip/Streamed/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamedCurves)->Name("Clip/Streamed/Curves")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DenseEngine)->Name("Clip/Dense/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DenseLerp)->Name("Clip/Dense/Lerp")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    TimingReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    std::printf("\nstreamed: engine / curves = %.2f (target at most 1.0)\n",
                reporter.Ratio("Clip/Streamed/Engine", "Clip/Streamed/Curves"));
    std::printf("dense:    engine / lerp   = %.2f\n", reporter.Ratio("Clip/Dense/Engine", "Clip/Dense/Lerp"));
    PrintLoadAverage();
    benchmark::Shutdown();
    return 0;
}
