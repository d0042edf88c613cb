// A module's per-particle loop: MinMaxCurve::ValueAt in state RandomBetweenCurves (three-key curves, so both
// segments are used) for 10,000 particles at random ages with random factors, against a plain loop of the same
// two cubics written inline.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Particles/MinMaxCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
const size_t kParticleCount = 10000;

struct ParticleData
{
    MinMaxCurve curve;
    std::vector<float> ages;
    std::vector<float> randoms;
    std::vector<float> out;

    ParticleData() : out(kParticleCount)
    {
        Keyframe<float> maxKeys[] = {Keyframe<float>(0.0f, 0.0f), Keyframe<float>(0.3f, 2.0f),
                                     Keyframe<float>(1.0f, 0.5f)};
        maxKeys[0].outSlope = 4.0f;
        maxKeys[2].inSlope = -1.0f;
        Keyframe<float> minKeys[] = {Keyframe<float>(0.0f, -1.0f), Keyframe<float>(0.6f, 0.0f),
                                     Keyframe<float>(1.0f, 1.0f)};
        minKeys[1].inSlope = minKeys[1].outSlope = 2.0f;
        curve.maxCurve.AssignKeys(maxKeys, maxKeys + 3);
        curve.minCurve.AssignKeys(minKeys, minKeys + 3);
        curve.scalar = 1.5f;
        curve.minMaxState = MinMaxCurveState::RandomBetweenCurves;
        if (!curve.RebuildCubicForm())
            std::abort();
        XorShiftRandom random(11);
        for (size_t i = 0; i < kParticleCount; ++i) {
            ages.push_back(random.GetFloat());
            randoms.push_back(random.GetFloat());
        }
    }
};

ParticleData& Data()
{
    static ParticleData data;
    return data;
}

// Each side starts on an emptied output; after it every particle's value is the curve's, worked out untimed.
void ClearOutput(ParticleData& data)
{
    std::fill(data.out.begin(), data.out.end(), -100.0f);
}

void Finish(benchmark::State& state, const std::vector<float>& out)
{
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    ParticleData& data = Data();
    float largest = 0.0f;
    for (size_t i = 0; i < kParticleCount; ++i)
        largest = std::max(largest, std::fabs(out[i] - data.curve.ValueAt(data.ages[i], data.randoms[i])));
    CheckWork(state, largest < 1e-4f, "every particle's value is the curve's");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kParticleCount));
}

void BM_ValueAt(benchmark::State& state)
{
    ParticleData& data = Data();
    ClearOutput(data);
    for (auto _ : state) {
        for (size_t i = 0; i < kParticleCount; ++i)
            data.out[i] = data.curve.ValueAt(data.ages[i], data.randoms[i]);
        benchmark::ClobberMemory();
    }
    Finish(state, data.out);
}

void BM_PlainCubics(benchmark::State& state)
{
    ParticleData& data = Data();
    const TwoSegmentCubic max = data.curve.maxCubic;
    const TwoSegmentCubic min = data.curve.minCubic;
    const float lowStart[2] = {0.0f, min.splitTime};
    const float highStart[2] = {0.0f, max.splitTime};
    ClearOutput(data);
    for (auto _ : state) {
        for (size_t i = 0; i < kParticleCount; ++i) {
            const float t = data.ages[i];
            const float r = data.randoms[i];
            // Segment and start picked by index, as ValueAt does, so the loop has no branch on the age.
            const int lowIndex = t > min.splitTime ? 1 : 0;
            const int highIndex = t > max.splitTime ? 1 : 0;
            const CubicSegment& lowSegment = min.segments[lowIndex];
            const CubicSegment& highSegment = max.segments[highIndex];
            const float lowTime = t - lowStart[lowIndex];
            const float highTime = t - highStart[highIndex];
            const float low =
                ((lowSegment.a * lowTime + lowSegment.b) * lowTime + lowSegment.c) * lowTime + lowSegment.d;
            const float high =
                ((highSegment.a * highTime + highSegment.b) * highTime + highSegment.c) * highTime + highSegment.d;
            data.out[i] = (1.0f - r) * low + r * high;
        }
        benchmark::ClobberMemory();
    }
    Finish(state, data.out);
}

BENCHMARK(BM_ValueAt)->Name("MinMaxCurve/ValueAt")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCubics)->Name("MinMaxCurve/PlainCubics")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio ValueAt / plain cubics, 10,000 particles = %.2f (target at most 1.2)\n",
                    reporter.Ratio("MinMaxCurve/ValueAt", "MinMaxCurve/PlainCubics"));
    });
}
