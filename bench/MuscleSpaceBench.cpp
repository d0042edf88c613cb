// Throughput of the muscle-space conversions of one bone (twist-swing axes with pre- and post-rotations, signs and
// limits) beside the same conversions written plainly in double precision with the library's tangent and arc
// tangent, over arrays of rotations and muscle triples.
#include <benchmark/benchmark.h>

#include "bench/ConvertEachBench.h"

#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"
#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
// 16 Ki rotations: 256 KB per array, in the caches, as a crowd's evaluation sees them.
const size_t kCount = 1 << 14;

using Quat = std::array<double, 4>;

Quat Product(const Quat& a, const Quat& b)
{
    return {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Quat Unit(const Quat& q)
{
    const double n = 1.0 / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return {q[0] * n, q[1] * n, q[2] * n, q[3] * n};
}

struct Bone
{
    animation::Axes axes;
    Quat pre, post;
    double sgn[3], min[3], max[3];
};

double Scaled(double a, double min, double max)
{
    const double bound = a < 0.0 ? min : max;
    return bound == 0.0 ? 0.0 : (a < 0.0) == (bound < 0.0) ? a / std::fabs(bound) : a;
}

double Unscaled(double m, double min, double max)
{
    const double bound = m < 0.0 ? min : max;
    return bound == 0.0 ? 0.0 : (m < 0.0) == (bound < 0.0) ? m * std::fabs(bound) : m;
}

std::array<double, 3> PlainMusclesFromRotation(const Quat& q, const Bone& bone)
{
    const Quat r = Unit(Product(Product({-bone.pre[0], -bone.pre[1], -bone.pre[2], bone.pre[3]}, q), bone.post));
    const double w = r[3] == 0.0 ? 0.000001 : r[3];
    const double tx = r[0] / w, y = r[1] / w, z = r[2] / w;
    const double t[3] = {tx, (y - tx * z) / (1 + tx * tx), (z + tx * y) / (1 + tx * tx)};
    std::array<double, 3> m;
    for (int axis = 0; axis < 3; ++axis)
        m[axis] = Scaled(2.0 * std::atan(bone.sgn[axis] * t[axis]), bone.min[axis], bone.max[axis]);
    return m;
}

Quat PlainRotationFromMuscles(const std::array<double, 3>& m, const Bone& bone)
{
    double t[3];
    for (int axis = 0; axis < 3; ++axis)
        t[axis] = bone.sgn[axis] * std::tan(Unscaled(m[axis], bone.min[axis], bone.max[axis]) / 2.0);
    const Quat r = Unit({t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0});
    return Unit(Product(Product(bone.pre, r), {-bone.post[0], -bone.post[1], -bone.post[2], bone.post[3]}));
}

struct Data
{
    Bone bone;
    std::vector<math::float4> quats, muscles;
    std::vector<Quat> plainQuats;
    std::vector<std::array<double, 3>> plainMuscles;

    Data() : quats(kCount), muscles(kCount), plainQuats(kCount), plainMuscles(kCount)
    {
        bone.pre = Unit({0.2, -0.1, 0.3, 1.0});
        bone.post = Unit({-0.1, 0.25, 0.05, 1.0});
        const double sgn[3] = {-1, 1, -1}, min[3] = {-1.0, -1.7, -0.7}, max[3] = {1.4, 0.9, 2.1};
        for (int axis = 0; axis < 3; ++axis) {
            bone.sgn[axis] = sgn[axis];
            bone.min[axis] = min[axis];
            bone.max[axis] = max[axis];
        }
        bone.axes.m_Type = 1;
        bone.axes.m_PreQ = math::float4(float(bone.pre[0]), float(bone.pre[1]), float(bone.pre[2]), float(bone.pre[3]));
        bone.axes.m_PostQ =
            math::float4(float(bone.post[0]), float(bone.post[1]), float(bone.post[2]), float(bone.post[3]));
        bone.axes.m_Sgn = math::float4(float(sgn[0]), float(sgn[1]), float(sgn[2]), 1.0f);
        bone.axes.m_Limit.m_Min = math::float4(float(min[0]), float(min[1]), float(min[2]), 0.0f);
        bone.axes.m_Limit.m_Max = math::float4(float(max[0]), float(max[1]), float(max[2]), 0.0f);

        XorShiftRandom random(11);
        for (size_t i = 0; i < kCount; ++i) {
            plainQuats[i] = Unit({random.RangeFloat(-1, 1), random.RangeFloat(-1, 1), random.RangeFloat(-1, 1),
                                  random.RangeFloat(-1, 1)});
            quats[i] = math::float4(float(plainQuats[i][0]), float(plainQuats[i][1]), float(plainQuats[i][2]),
                                    float(plainQuats[i][3]));
            plainMuscles[i] = {random.RangeFloat(-1, 1), random.RangeFloat(-1, 1), random.RangeFloat(-1, 1)};
            muscles[i] =
                math::float4(float(plainMuscles[i][0]), float(plainMuscles[i][1]), float(plainMuscles[i][2]), 0.0f);
        }
    }
};

Data& Inputs()
{
    static Data data;
    return data;
}

void BM_MusclesFromRotation(benchmark::State& state)
{
    const Data& data = Inputs();
    ConvertEach<math::float4>(state, data.quats,
                              [&](const math::float4& q) { return human::MusclesFromRotation(q, data.bone.axes); });
}
BENCHMARK(BM_MusclesFromRotation);

void BM_MusclesFromRotationPlainDouble(benchmark::State& state)
{
    const Data& data = Inputs();
    ConvertEach<std::array<double, 3>>(state, data.plainQuats,
                                       [&](const Quat& q) { return PlainMusclesFromRotation(q, data.bone); });
}
BENCHMARK(BM_MusclesFromRotationPlainDouble);

void BM_RotationFromMuscles(benchmark::State& state)
{
    const Data& data = Inputs();
    ConvertEach<math::float4>(state, data.muscles,
                              [&](const math::float4& m) { return human::RotationFromMuscles(m, data.bone.axes); });
}
BENCHMARK(BM_RotationFromMuscles);

void BM_RotationFromMusclesPlainDouble(benchmark::State& state)
{
    const Data& data = Inputs();
    ConvertEach<Quat>(state, data.plainMuscles,
                      [&](const std::array<double, 3>& m) { return PlainRotationFromMuscles(m, data.bone); });
}
BENCHMARK(BM_RotationFromMusclesPlainDouble);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nmuscles from rotation: engine / plain double = %.2f\n",
                    reporter.Ratio("BM_MusclesFromRotation", "BM_MusclesFromRotationPlainDouble"));
        std::printf("rotation from muscles: engine / plain double = %.2f\n",
                    reporter.Ratio("BM_RotationFromMuscles", "BM_RotationFromMusclesPlainDouble"));
    });
}
