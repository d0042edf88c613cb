// Throughput of the animation runtime's four-lane Euler conversions (quatToEuler, QuatFromEuler) beside the scalar
// conversions of the core math, over arrays of rotations in every order.
#include <benchmark/benchmark.h>

#include "bench/ConvertEachBench.h"

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Math/QuatToEuler.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
// 16 Ki rotations: 256 KB per array, in the caches, as one skeleton's evaluation sees them.
const size_t kCount = 1 << 14;

struct Rotations
{
    std::vector<math::float4> quats, angles;
    std::vector<Quaternionf> scalarQuats;
    std::vector<Vector3f> scalarAngles;

    Rotations() : quats(kCount), angles(kCount), scalarQuats(kCount), scalarAngles(kCount)
    {
        XorShiftRandom random(7);
        for (size_t i = 0; i < kCount; ++i) {
            Quaternionf q = Normalize(Quaternionf(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1),
                                                  random.RangeFloat(-1, 1), random.RangeFloat(-1, 1)));
            scalarQuats[i] = q;
            quats[i] = math::float4(q.x, q.y, q.z, q.w);
            scalarAngles[i] =
                Vector3f(random.RangeFloat(-3, 3), random.RangeFloat(-1.5f, 1.5f), random.RangeFloat(-3, 3));
            angles[i] = math::float4(scalarAngles[i].x, scalarAngles[i].y, scalarAngles[i].z, 0.0f);
        }
    }
};

Rotations& Data()
{
    static Rotations data;
    return data;
}

// Converts every element of in with the order of the benchmark's argument, once per iteration.
template <typename In, typename Out, typename Convert>
void ConvertAll(benchmark::State& state, const std::vector<In>& in, Convert convert)
{
    const RotationOrder order = RotationOrder(state.range(0));
    ConvertEach<Out>(state, in, [&](const In& value) { return convert(value, order); });
}

void BM_QuatToEulerFourLane(benchmark::State& state)
{
    ConvertAll<math::float4, math::float4>(state, Data().quats, math::quatToEuler);
}
BENCHMARK(BM_QuatToEulerFourLane)->DenseRange(0, 5);

void BM_QuaternionToEulerScalar(benchmark::State& state)
{
    ConvertAll<Quaternionf, Vector3f>(state, Data().scalarQuats, QuaternionToEuler);
}
BENCHMARK(BM_QuaternionToEulerScalar)->DenseRange(0, 5);

void BM_QuatFromEulerFourLane(benchmark::State& state)
{
    ConvertAll<math::float4, math::float4>(state, Data().angles, math::QuatFromEuler);
}
BENCHMARK(BM_QuatFromEulerFourLane)->DenseRange(0, 5);

void BM_EulerToQuaternionScalar(benchmark::State& state)
{
    ConvertAll<Vector3f, Quaternionf>(state, Data().scalarAngles, EulerToQuaternion);
}
BENCHMARK(BM_EulerToQuaternionScalar)->DenseRange(0, 5);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nfour-lane / scalar per rotation order:\n");
        for (int order = 0; order <= 5; ++order) {
            const std::string suffix = "/" + std::to_string(order);
            std::printf("  order %d: quaternion to Euler %.2f, Euler to quaternion %.2f\n", order,
                        reporter.Ratio("BM_QuatToEulerFourLane" + suffix, "BM_QuaternionToEulerScalar" + suffix),
                        reporter.Ratio("BM_QuatFromEulerFourLane" + suffix, "BM_EulerToQuaternionScalar" + suffix));
        }
    });
}
