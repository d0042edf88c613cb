// 10,000 new particles a frame placed on a cone's base disc (random directions inside the cone) through the emitter's
// world matrix: ShapeModule::PlaceParticles against the same draws, cone formula and transform written plainly over
// the same arrays. Both sides start every frame from the initial module's origin and axis and leave positions and
// velocities that checksum alike.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
const uint32_t kParticleCount = 10000;
const uint32_t kSeed = 5;

struct ShapeData
{
    ParticleArrays particles;
    ShapeModule module;
    Matrix4x4f emitter;
    ParticleRuntimeState state;

    ShapeData()
    {
        if (!particles.Resize(kParticleCount))
            std::abort();
        module.type = ShapeModule::kConeBaseDisc;
        module.angle = 20.0f;
        module.radius = 0.5f;
        module.randomDirection = true;
        emitter.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f), Vector3f(1, 1, 1));
    }

    void Restart()
    {
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            particles.position[i] = emitter.GetPosition();
            particles.velocity[i] = emitter.GetAxisZ();
        }
    }
};

ShapeData& Data()
{
    static ShapeData data;
    return data;
}

double Checksum(const ParticleArrays& particles)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < kParticleCount; ++i)
        for (int axis = 0; axis < 3; ++axis)
            sum += particles.position[i][axis] * (axis + 1) + particles.velocity[i][axis] * (axis + 4);
    return sum;
}

// One untimed placement by the module from the same seed: what each side's last frame must leave.
double ExpectedChecksum()
{
    static const double expected = [] {
        ShapeData& data = Data();
        data.Restart();
        data.module.random.SetSeed(kSeed);
        data.module.PlaceParticles(data.state, data.particles, data.emitter, 0, false);
        return Checksum(data.particles);
    }();
    return expected;
}

void Finish(benchmark::State& state)
{
    const double found = Checksum(Data().particles);
    CheckWork(state, std::fabs(found - ExpectedChecksum()) < 1e-3 * std::fabs(ExpectedChecksum()) + 1e-3,
              "positions and velocities checksum as one placement");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticleCount);
}

void BM_Module(benchmark::State& state)
{
    ExpectedChecksum();
    ShapeData& data = Data();
    for (auto _ : state) {
        data.Restart();
        data.module.random.SetSeed(kSeed);
        data.module.PlaceParticles(data.state, data.particles, data.emitter, 0, false);
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void BM_Plain(benchmark::State& state)
{
    ExpectedChecksum();
    ShapeData& data = Data();
    const float a = data.module.angle / 360.0f * 6.2831855f;
    const float sinA = std::sin(a);
    const float cosA = std::cos(a);
    const float radius = data.module.radius;
    const Matrix4x4f& m = data.emitter;
    for (auto _ : state) {
        data.Restart();
        XorShiftRandom random(kSeed);
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            const Vector2f q = RandomPointInsideUnitCircle(random);
            const Vector2f c = RandomPointInsideUnitCircle(random);
            const Vector3f p(q.x * radius, q.y * radius, 0.0f);
            const Vector3f v = NormalizeSafe(Vector3f(c.x * sinA, c.y * sinA, cosA));
            const float speed = Magnitude(data.particles.velocity[i]);
            data.particles.position[i] += m.MultiplyVector3(p);
            data.particles.velocity[i] = m.MultiplyVector3(v) * speed;
        }
        benchmark::ClobberMemory();
    }
    Finish(state);
}

BENCHMARK(BM_Module)->Name("ShapePlacement/ConeModule")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("ShapePlacement/ConePlain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio module / plain cone placement, 10,000 particles = %.2f (target at most 1.3)\n",
                    reporter.Ratio("ShapePlacement/ConeModule", "ShapePlacement/ConePlain"));
    });
}
