// Decompressing a compressed clip's rotation curves into curves against the bare unpacking of the same packed
// vectors through their own loops into scratch arrays: the difference is the cost of building the keys.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Animation/Assets/CompressedRotationCurves.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kCurves = 1000;
constexpr int kKeys = 100;

const CompressedRotationCurves& Curves()
{
    static const CompressedRotationCurves curves = [] {
        CompressedRotationCurves result(kCurves);
        XorShiftRandom random(7);
        std::vector<Keyframe<Quaternionf>> keys(kKeys);
        for (int curve = 0; curve < kCurves; ++curve) {
            for (int key = 0; key < kKeys; ++key) {
                Quaternionf q(random.GetFloat() - 0.5f, random.GetFloat() - 0.5f, random.GetFloat() - 0.5f,
                              random.GetFloat() + 0.5f);
                const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
                keys[size_t(key)] = Keyframe<Quaternionf>(float(key) / 30.0f, q);
                keys[size_t(key)].inSlope = Quaternionf(random.GetFloat(), random.GetFloat(), random.GetFloat(), 0);
                keys[size_t(key)].outSlope = keys[size_t(key)].inSlope;
            }
            QuaternionCurve record;
            record.path = "Root/Hips/Spine";
            record.curve.AssignKeys(keys.data(), keys.data() + keys.size());
            CompressRotationCurve(record, result[size_t(curve)]);
        }
        return result;
    }();
    return curves;
}

void BM_DecompressCurves(benchmark::State& state)
{
    const CompressedRotationCurves& curves = Curves();
    QuaternionCurves decoded(curves.size());
    for (auto _ : state) {
        for (size_t i = 0; i < curves.size(); ++i)
            DecompressRotationCurve(curves[i], decoded[i]);
        benchmark::DoNotOptimize(decoded.data());
    }
    // The last curve's keys are its packed values again.
    std::vector<Quaternionf> values(kKeys);
    curves.back().m_Values.UnpackQuats(values.data());
    const auto& last = decoded.back().curve;
    CheckEqual(state, last.GetKeyCount(), kKeys, "the last curve's keys") &&
        CheckWork(state, std::fabs(last.GetKey(kKeys - 1).value.w - values.back().w) < 1e-5f,
                  "the last key holds its packed rotation");
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurves * kKeys);
}

void BM_UnpackVectors(benchmark::State& state)
{
    const CompressedRotationCurves& curves = Curves();
    std::vector<uint32_t> times(kKeys);
    std::vector<Quaternionf> values(kKeys);
    std::vector<float> slopes(8 * kKeys);
    size_t unpacked = 0;
    for (auto _ : state) {
        for (const CompressedAnimationCurve& curve : curves) {
            curve.m_Times.UnpackInts(times.data());
            curve.m_Values.UnpackQuats(values.data());
            curve.m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float), 0);
            benchmark::DoNotOptimize(times.data());
            benchmark::DoNotOptimize(values.data());
            benchmark::DoNotOptimize(slopes.data());
            ++unpacked;
        }
    }
    // The last curve unpacked: its last rotation is the decoded last key's.
    QuaternionCurve reference;
    DecompressRotationCurve(curves.back(), reference);
    CheckEqual(state, unpacked, size_t(state.iterations()) * kCurves, "the curves unpacked") &&
        CheckWork(state, std::fabs(values.back().w - reference.curve.GetKey(kKeys - 1).value.w) < 1e-5f,
                  "the last rotation unpacked is the curve's last key");
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurves * kKeys);
}

BENCHMARK(BM_DecompressCurves)->Name("CompressedCurves/Decompress")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackVectors)->Name("CompressedCurves/Unpack")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\ndecompress / unpack = %.2f (target at most 1.5)\n",
                    reporter.Ratio("CompressedCurves/Decompress", "CompressedCurves/Unpack"));
    });
}
