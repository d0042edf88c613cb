// Curve evaluation through the segment cache against a plain binary search with a Hermite evaluation per call,
// over a 64-key curve at 1,000,000 increasing times and at 1,000,000 random times; and gradient evaluation.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Gradient.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
const int kKeyCount = 64;
const size_t kTimeCount = 1000000;

struct CurveData
{
    AnimationCurve<float> curve;
    std::vector<Keyframe<float>> keys;
    std::vector<float> increasingTimes;
    std::vector<float> randomTimes;

    CurveData()
    {
        XorShiftRandom random(7);
        float time = 0.0f;
        for (int i = 0; i < kKeyCount; ++i) {
            Keyframe<float> key(time, random.RangeFloat(-1.0f, 1.0f));
            key.inSlope = key.outSlope = random.RangeFloat(-2.0f, 2.0f);
            keys.push_back(key);
            time += random.RangeFloat(0.5f, 1.5f);
        }
        curve.AssignKeys(keys.data(), keys.data() + keys.size());
        const float last = keys.back().time;
        for (size_t i = 0; i < kTimeCount; ++i) {
            increasingTimes.push_back(last * static_cast<float>(i) / kTimeCount);
            randomTimes.push_back(random.RangeFloat(0.0f, last));
        }
    }
};

CurveData& Data()
{
    static CurveData data;
    return data;
}

// What evaluation costs without the cache: a binary search for the segment, then the Hermite basis.
float EvaluateWithoutCache(const std::vector<Keyframe<float>>& keys, float time)
{
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                        [](float t, const Keyframe<float>& key) { return t < key.time; });
    const Keyframe<float>& l = *(after - 1);
    const Keyframe<float>& r = *after;
    const float dx = r.time - l.time;
    const float s = (time - l.time) / dx;
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * l.value + (s3 - 2.0f * s2 + s) * l.outSlope * dx +
           (s3 - s2) * r.inSlope * dx + (3.0f * s2 - 2.0f * s3) * r.value;
}

// The sum of a pass over the times as the uncached evaluation gives it, untimed: what each side's last pass must sum.
float ReferenceSum(const std::vector<float>& times)
{
    float sum = 0.0f;
    for (float t : times)
        sum += EvaluateWithoutCache(Data().keys, t);
    return sum;
}

template <bool kIncreasing, bool kCached> void BM_Curve(benchmark::State& state)
{
    CurveData& data = Data();
    const std::vector<float>& times = kIncreasing ? data.increasingTimes : data.randomTimes;
    float sum = 0.0f;
    for (auto _ : state) {
        // The same keys each pass: a pass the compiler could tell from the last must still be made.
        benchmark::DoNotOptimize(data.curve);
        benchmark::DoNotOptimize(data.keys);
        sum = 0.0f;
        for (float t : times) {
            if constexpr (kCached)
                sum += data.curve.Evaluate(t);
            else
                sum += EvaluateWithoutCache(data.keys, t);
        }
        KeepInMemory(sum);
    }
    const float reference = ReferenceSum(times);
    CheckWork(state, std::abs(sum - reference) <= 1e-3f * (1.0f + std::abs(reference)),
              "the last pass's sum of values matches the uncached evaluation");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTimeCount));
}

void BM_GradientEvaluate(benchmark::State& state)
{
    const GradientColorKey colors[] = {{1, 0, 0, 1, 0.0f}, {0, 1, 0, 1, 0.3f}, {0, 0, 1, 1, 0.6f}, {1, 1, 1, 1, 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.2f, 0.5f}, {1.0f, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colors, 4, alphas, 3);
    const std::vector<float>& times = Data().increasingTimes;
    const float scale = 1.0f / times.back();
    uint64_t expected = 0;
    for (float t : times)
        expected += gradient.Evaluate(t * scale).g;
    uint64_t sum = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gradient);
        for (float t : times)
            sum += gradient.Evaluate(t * scale).g;
        benchmark::DoNotOptimize(sum);
    }
    CheckEqual(state, sum, expected * uint64_t(state.iterations()), "the green channels' sum over every pass");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTimeCount));
}

BENCHMARK(BM_Curve<true, true>)->Name("Curve/Increasing/Cached")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curve<true, false>)->Name("Curve/Increasing/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curve<false, true>)->Name("Curve/Random/Cached")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curve<false, false>)->Name("Curve/Random/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradientEvaluate)->Name("Gradient/Evaluate")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio increasing times: baseline / cached = %.2f (target at least 3)\n",
                    reporter.Ratio("Curve/Increasing/Baseline", "Curve/Increasing/Cached"));
        std::printf("ratio random times:     cached / baseline = %.2f (target at most 1.2)\n",
                    reporter.Ratio("Curve/Random/Cached", "Curve/Random/Baseline"));
        std::printf("gradient: %.2f ns per evaluation\n", reporter.TimeOf("Gradient/Evaluate") * 1e6 / kTimeCount);
    });
}
