// One particle system of 10,000 live particles (rate 10,000 per second, lifetime 1 s, gravity) stepped per frame
// of 0.02 s through the manager's two halves, against a plain loop doing the same arithmetic over the same
// arrays: gravity, integration, ageing with removal, and the replacement emission's start values. A second pair
// does the same with the velocity, force and speed-limit modules on; a third under a directional and a spherical
// wind zone with the swaying emitter's current velocity inherited, a fourth with both rotation modules on. A fifth
// gives the spray a death child of a burst of one (about 10,000 deaths a second) through the request queue, against
// the same frame emitting each death's count into the child directly. A sixth plays the spray unseen, in closed form:
// each frame records its emission and rebuilds the 10,000 particles from the records (start batch draws, start speed,
// gravity motion), against the same formulas written plainly over the same arrays.
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "bench/ParticleBenchSpray.h"
#include "bench/ParticleBenchWind.h"

#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
using namespace particlebench;

void RegisterBenchClasses()
{
    RegisterParticlesClassCallbacks();
    RegisterWindZoneClassCallbacks();
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
}

template <typename T> T* Produce()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

// The spray spinning: a lifetime curve from 2 to 0 rad/s (one cubic) and a speed curve over (0, 5) from 0 to 1
// rad/s (one cubic), each particle the way of its direction sign (half of them back).
constexpr float kSpinDirection = 0.5f;
void EnableSpraySpin(ParticleSystem& system)
{
    system.GetInitialModule().randomizeRotationDirection = kSpinDirection;
    RotationModule& rotation = system.GetRotationModule();
    rotation.enabled = true;
    SetMotionCurve(rotation.curve, MinMaxCurveState::ScaledCurve, 2.0f, 1.0f, 0.0f);
    RotationBySpeedModule& bySpeed = system.GetRotationBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.range = Vector2f(0.0f, 5.0f);
    SetMotionCurve(bySpeed.curve, MinMaxCurveState::ScaledCurve, 1.0f, 0.0f, 1.0f);
}

// The object model, the time manager stepping fixed frames and one playing system at its steady count.
class ParticleScene
{
public:
    explicit ParticleScene(bool motion = false, bool spin = false) : m_Objects(&RegisterBenchClasses)
    {
        m_Time = Produce<TimeManager>();
        m_Time->Reset();
        m_Time->SetCaptureFramerate(kFrameRate);
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        GameObject* gameObject = CreateGameObjectWithComponents("Spray", "Transform", "ParticleSystem", nullptr);
        system = static_cast<ParticleSystem*>(gameObject->FindComponentExactClass(ParticleSystem::kClassID));
        if (motion)
            EnableSprayMotion(*system);
        if (spin)
            EnableSpraySpin(*system);
        StartSpray(*system);
        for (int frame = 0; frame < kWarmUpFrames; ++frame)
            RunFrame();
    }
    ~ParticleScene()
    {
        ObjectModelBenchScope::DeleteAll();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
    }

    void RunFrame()
    {
        m_Time->Update();
        ParticleSystemManager& manager = *GetParticleSystemManager();
        manager.UpdateAll();
        manager.FinishFrame();
    }

    ParticleSystem* system = nullptr;

private:
    ObjectModelBenchScope m_Objects;
    TimeManager* m_Time = nullptr;
};

void BM_ManagerFrame(benchmark::State& state)
{
    ParticleScene scene;
    const uint64_t seeds = SeedSum(*scene.system->GetParticleArrays());
    for (auto _ : state)
        scene.RunFrame();
    CheckWork(state, SprayRenewed(*scene.system->GetParticleArrays(), seeds), "the frames renewed the spray");
    state.counters["particles"] = static_cast<double>(scene.system->GetParticleCount());
}

// The same frame written plainly over the system's own arrays: one fused pass for gravity, ageing with
// removal and movement, then the replacement particles with their five draws and start values.
void BM_PlainLoop(benchmark::State& state)
{
    ParticleScene scene;
    ParticleArrays& p = *scene.system->GetParticleArrays();
    PlainSprayFrame spray;
    const uint64_t seeds = SeedSum(p);
    for (auto _ : state) {
        spray.Run(p);
        benchmark::ClobberMemory();
    }
    CheckWork(state, SprayRenewed(p, seeds), "the frames renewed the spray");
    state.counters["particles"] = static_cast<double>(p.GetParticleCount());
}

// After the timed frames of the spray with its motion modules: renewed, moved, and held to its speed limit.
void CheckMotion(benchmark::State& state, const ParticleArrays& p, uint64_t seeds, double before)
{
    const MotionChecksum after = ChecksumMotion(p);
    CheckWork(state,
              SprayRenewed(p, seeds) && std::isfinite(after.sum) && after.sum != before &&
                  after.fastest <= kSpeedLimit + 0.001f && after.fastest > kSpeedLimit - 1.0f,
              "the frames renewed the spray and held it to its speed limit");
    state.counters["particles"] = static_cast<double>(p.GetParticleCount());
}

// The spray with the velocity, force and speed-limit modules on, through the manager's two halves.
void BM_ManagerFrameWithMotion(benchmark::State& state)
{
    ParticleScene scene(true);
    const ParticleArrays& p = *scene.system->GetParticleArrays();
    const uint64_t seeds = SeedSum(p);
    const double before = ChecksumMotion(p).sum;
    for (auto _ : state)
        scene.RunFrame();
    CheckMotion(state, p, seeds, before);
}

// The plain frame with the three motion passes written plainly in their order, over the system's own arrays.
void BM_PlainLoopWithMotion(benchmark::State& state)
{
    ParticleScene scene(true);
    ParticleArrays& p = *scene.system->GetParticleArrays();
    PlainSprayFrame spray;
    const PlainSprayMotion motion(*scene.system);
    const uint64_t seeds = SeedSum(p);
    const double before = ChecksumMotion(p).sum;
    for (auto _ : state) {
        spray.Run(p, motion);
        benchmark::ClobberMemory();
    }
    CheckMotion(state, p, seeds, before);
}

// After the timed frames under the wind: renewed, moved, and pushed along +x by the breeze.
void CheckWind(benchmark::State& state, const ParticleArrays& p, uint64_t seeds, double before)
{
    const double after = ChecksumMotion(p).sum;
    const double drift = MeanVelocityX(p);
    CheckWork(state, SprayRenewed(p, seeds) && std::isfinite(after) && after != before && drift > 0.1 && drift < 0.5,
              "the frames renewed the spray and the breeze pushed it");
    state.counters["particles"] = static_cast<double>(p.GetParticleCount());
}

// The emitter steps to its next sway position before each frame.
class SwayingSpray
{
public:
    explicit SwayingSpray(ParticleSystem& system) : m_Transform(*system.GetGameObjectPtr()->QueryTransform()) {}
    Vector3f Step()
    {
        const float from = SwayAt(m_Frame);
        const float to = SwayAt(++m_Frame);
        m_Transform.SetPosition(Vector3f(to, 0.0f, 0.0f));
        return Vector3f((to - from) / kFrameTime, 0.0f, 0.0f);
    }

private:
    Transform& m_Transform;
    uint64_t m_Frame = 0;
};

// The spray under the wind with the inherited velocity, through the manager's two halves.
void BM_ManagerFrameWithWind(benchmark::State& state)
{
    ParticleScene scene;
    EnableSprayWind(*scene.system);
    SwayingSpray sway(*scene.system);
    for (int frame = 0; frame < kWarmUpFrames; ++frame) {
        sway.Step();
        scene.RunFrame();
    }
    const ParticleArrays& p = *scene.system->GetParticleArrays();
    const uint64_t seeds = SeedSum(p);
    const double before = ChecksumMotion(p).sum;
    for (auto _ : state) {
        sway.Step();
        scene.RunFrame();
    }
    CheckWind(state, p, seeds, before);
    WindZoneList::Cleanup();
}

// The plain frame with the two passes written plainly over the same samples and the same sway.
void BM_PlainLoopWithWind(benchmark::State& state)
{
    ParticleScene scene;
    EnableSprayWind(*scene.system);
    ParticleRuntimeState gathered;
    ExternalForcesModule::AllocateWindZones(gathered);
    ExternalForcesModule::GatherWindZones(gathered, 0.0f);
    if (gathered.windZoneCount != 2)
        std::abort();
    PlainSprayWind wind(gathered.windZones[0], gathered.windZones[1]);
    ExternalForcesModule::FreeWindZones(gathered);
    SwayingSpray sway(*scene.system);
    ParticleArrays& p = *scene.system->GetParticleArrays();
    PlainSprayFrame spray;
    for (int frame = 0; frame < kWarmUpFrames; ++frame) {
        wind.SetEmitterVelocity(sway.Step());
        spray.Run(p, wind);
    }
    const uint64_t seeds = SeedSum(p);
    const double before = ChecksumMotion(p).sum;
    for (auto _ : state) {
        wind.SetEmitterVelocity(sway.Step());
        spray.Run(p, wind);
        benchmark::ClobberMemory();
    }
    CheckWind(state, p, seeds, before);
    WindZoneList::Cleanup();
}

// The two rotation passes written plainly for one particle: the angular velocity cleared, the lifetime curve's
// cubic at its age, the speed curve's cubic at its speed mapped onto (0, 5), both by its direction sign; the
// rotation advanced by the step.
class PlainSpraySpin
{
public:
    explicit PlainSpraySpin(ParticleSystem& system)
        : m_Rotation(system.GetRotationModule()), m_BySpeed(system.GetRotationBySpeedModule())
    {
    }

    void operator()(ParticleArrays& p, uint32_t i) const
    {
        const float sign = RotationDirectionSign(p.randomSeed[i], kSpinDirection);
        const float speed = Magnitude(p.velocity[i] + p.animatedVelocity[i]);
        const float t = std::min(std::max(speed * 0.2f, 0.0f), 1.0f);
        p.angularVelocity[i] = sign * m_Rotation.curve.maxCubic.ValueAt(p.lifetimePercent[i] * 0.01f) +
                               sign * m_BySpeed.curve.maxCubic.ValueAt(t);
        p.rotation[i] += p.angularVelocity[i] * kFrameTime;
    }

private:
    const RotationModule& m_Rotation;
    const RotationBySpeedModule& m_BySpeed;
};

// After the timed frames of the spinning spray: renewed, every spin within its two curves' reach (at most 3 rad/s
// either way, about half of them backwards) and the rotations moved.
void CheckSpin(benchmark::State& state, const ParticleArrays& p, uint64_t seeds, double before)
{
    double sum = 0.0;
    uint32_t backwards = 0;
    bool within = p.HasAngularVelocity();
    for (uint32_t i = 0; within && i < p.GetParticleCount(); ++i) {
        within = std::fabs(p.angularVelocity[i]) <= 3.0f + 1e-4f;
        backwards += p.angularVelocity[i] < 0.0f;
        sum += double(p.rotation[i]) + double(p.angularVelocity[i]);
    }
    const uint32_t count = p.GetParticleCount();
    CheckWork(state,
              SprayRenewed(p, seeds) && within && std::isfinite(sum) && sum != before && backwards > count / 4 &&
                  backwards < count * 3 / 4,
              "the frames renewed the spray and spun it both ways within its curves");
    state.counters["particles"] = static_cast<double>(count);
}

double SpinSum(const ParticleArrays& p)
{
    double sum = 0.0;
    for (uint32_t i = 0; p.HasAngularVelocity() && i < p.GetParticleCount(); ++i)
        sum += double(p.rotation[i]) + double(p.angularVelocity[i]);
    return sum;
}

void BM_ManagerFrameWithSpin(benchmark::State& state)
{
    ParticleScene scene(false, true);
    const ParticleArrays& p = *scene.system->GetParticleArrays();
    const uint64_t seeds = SeedSum(p);
    const double before = SpinSum(p);
    for (auto _ : state)
        scene.RunFrame();
    CheckSpin(state, p, seeds, before);
}

// The plain frame with the two rotation passes, over the system's own arrays (which have the channel).
void BM_PlainLoopWithSpin(benchmark::State& state)
{
    ParticleScene scene(false, true);
    ParticleArrays& p = *scene.system->GetParticleArrays();
    PlainSprayFrame spray;
    const PlainSpraySpin spin(*scene.system);
    const uint64_t seeds = SeedSum(p);
    const double before = SpinSum(p);
    for (auto _ : state) {
        spray.Run(p, spin);
        benchmark::ClobberMemory();
    }
    CheckSpin(state, p, seeds, before);
}

// The spray's death child: a burst of one at time 0, world space, particles living 0.05 s at speed 1, no shape.
ParticleSystem& MakeDeathChild(ParticleSystem& spray, bool queued)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Splash", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& child =
        *static_cast<ParticleSystem*>(gameObject->FindComponentExactClass(ParticleSystem::kClassID));
    child.Stop();
    child.Clear();
    child.SetSimulationSpace(1);
    child.SetEmissionRate(0.0f);
    child.SetStartLifetime(0.05f);
    child.SetStartSpeed(1.0f);
    child.SetMaxParticles(static_cast<int32_t>(kMaxParticles));
    child.GetShapeModule().enabled = false;
    EmissionModule& burst = child.GetEmissionModule();
    burst.m_BurstCount = 1;
    burst.time[0] = 0.0f;
    burst.cnt[0] = burst.cntmax[0] = 1;
    if (queued) {
        SubModule& sub = spray.GetSubModule();
        sub.enabled = true;
        sub.subEmitterDeath.system = &child;
    }
    return child;
}

// The child's particles summed, for both sides to show the child received what the deaths fired.
double ChildChecksum(const ParticleArrays& p)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < p.GetParticleCount(); ++i)
        sum += p.position[i].x + p.position[i].y + p.position[i].z + p.velocity[i].z;
    return sum;
}

void CheckChild(benchmark::State& state, const ParticleArrays& spray, uint64_t seeds, const ParticleSystem& child,
                double before)
{
    const double after = ChildChecksum(*child.GetParticleArrays());
    CheckWork(state,
              SprayRenewed(spray, seeds) && child.GetParticleCount() > 100 && std::isfinite(after) && after != before,
              "the frames renewed the spray and its deaths reached the child");
    state.counters["child"] = static_cast<double>(child.GetParticleCount());
}

// The spray with its death child, through the manager's two halves and the request queue.
void BM_ManagerFrameWithDeathChild(benchmark::State& state)
{
    ParticleScene scene;
    ParticleSystem& child = MakeDeathChild(*scene.system, true);
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        scene.RunFrame();
    const ParticleArrays& p = *scene.system->GetParticleArrays();
    const uint64_t seeds = SeedSum(p);
    const double before = ChildChecksum(*child.GetParticleArrays());
    for (auto _ : state)
        scene.RunFrame();
    CheckChild(state, p, seeds, child, before);
}

// The same frame without the queue: the particles about to die are noted, the frame runs, and each death's count
// comes from the child's emission and goes into the child by EmitParticles at a look matrix along its heading.
void BM_DirectEmissionWithDeathChild(benchmark::State& state)
{
    ParticleScene scene;
    ParticleSystem& child = MakeDeathChild(*scene.system, false);
    child.Play();
    child.GetState().stopping = true;
    ParticleArrays& p = *scene.system->GetParticleArrays();
    struct Death
    {
        Vector3f position;
        Vector3f velocity;
    };
    std::vector<Death> deaths;
    const auto frame = [&] {
        deaths.clear();
        for (uint32_t i = 0; i < p.GetParticleCount(); ++i)
            if (p.lifetimePercent[i] + p.invStartLifetime[i] * kFrameTime * 100.0f > 100.0f)
                deaths.push_back({p.position[i], p.velocity[i] + p.animatedVelocity[i]});
        scene.RunFrame();
        EmissionModule& emission = child.GetEmissionModule();
        ParticleRuntimeState& childState = child.GetState();
        ParticleArrays& target = *child.GetParticleArrays();
        for (const Death& death : deaths) {
            float spacing = 0.0f;
            float remainder = 0.0f;
            const EmissionCounts counts = emission.CountParticlesToEmit(spacing, remainder, emission.random,
                                                                        death.velocity, 0.0f, 0.0001f, 0.0001f, 1.0f);
            const float length = Magnitude(death.velocity);
            const Vector3f forward = length > 0.00001f ? death.velocity / length : Vector3f(0.0f, 0.0f, 0.0f);
            const float d = std::fabs(forward.z);
            Quaternionf rotation = Quaternionf::Identity();
            static_cast<void>(LookRotationToQuaternion(
                forward, Vector3f(0.0f, 1.0f, 0.0f) * d + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - d), &rotation));
            childState.localToWorld.SetTR(death.position, rotation);
            childState.emitterVelocity = death.velocity;
            childState.emitSpacing = spacing;
            childState.emitRemainder = remainder;
            child.EmitParticles(target, 0.0f, 0.0001f, 0.0001f, counts.rateCount, counts.total, 0.0f);
        }
        if (!child.IsInManager()) {
            childState.playing = true;
            child.AddToManager();
        }
    };
    for (int warm = 0; warm < kWarmUpFrames; ++warm)
        frame();
    const uint64_t seeds = SeedSum(p);
    const double before = ChildChecksum(*child.GetParticleArrays());
    for (auto _ : state)
        frame();
    CheckChild(state, p, seeds, child, before);
}

// ---- Closed-form playback ----

// After the timed rebuilds: the spray at its steady count, its mean position where a second of uniform ages puts it
// (z = speed / 2, y = -g / 6) and its position checksum finite.
void CheckRebuild(benchmark::State& state, const ParticleArrays& p)
{
    double y = 0.0;
    double z = 0.0;
    const uint32_t count = p.GetParticleCount();
    for (uint32_t i = 0; i < count; ++i) {
        y += p.position[i].y;
        z += p.position[i].z;
    }
    const double n = count > 0 ? double(count) : 1.0;
    CheckWork(state,
              count > uint32_t(kRate * kLifetime) * 9 / 10 && count <= kMaxParticles && std::isfinite(y + z) &&
                  std::fabs(z / n - 0.5) < 0.05 && std::fabs(y / n + 9.81 / 6.0) < 0.1,
              "the rebuild placed the spray");
    state.counters["particles"] = static_cast<double>(count);
}

// The unseen spray's frame: one step recorded, the particles rebuilt from every record.
void BM_ProceduralRebuild(benchmark::State& state)
{
    ParticleScene scene;
    ParticleSystem& system = *scene.system;
    system.GetShapeModule().enabled = false;
    system.Stop();
    system.Clear();
    system.Play();
    system.RemoveFromManager();
    ParticleArrays& p = *system.GetParticleArrays();
    const auto frame = [&system, &p] {
        system.BeginUpdate(kFrameTime, true);
        system.Update(p, kFrameTime, true, true, 0);
        system.EndUpdate();
    };
    for (int warm = 0; warm < kWarmUpFrames; ++warm)
        frame();
    if (!system.CanPlayProcedurally())
        state.SkipWithError("the spray cannot play in closed form");
    for (auto _ : state)
        frame();
    CheckRebuild(state, p);
}

// The same records and rebuild written plainly: each frame ages the records, adds the frame's, and starts every
// record's particles with their five draws, the start speed and gravity over their age.
class PlainProceduralSpray
{
public:
    void Run(ParticleArrays& p)
    {
        for (ProceduralEmission& record : m_Records)
            record.age += kFrameTime;
        m_Remainder += kRate * kFrameTime;
        const uint32_t born = static_cast<uint32_t>(m_Remainder);
        m_Remainder -= static_cast<float>(born);
        m_Time = std::fmod(m_Time + kFrameTime, 5.0f);
        m_Records.push_back({m_Time, 0.0f, m_Remainder, kFrameTime / float(born), born, born});
        static_cast<void>(p.Resize(0));
        p.Reserve(kMaxParticles);
        const Vector3f g(0.0f, -9.81f, 0.0f);
        for (size_t r = 0; r < m_Records.size();) {
            const ProceduralEmission& record = m_Records[r];
            const uint32_t first = p.GetParticleCount();
            uint32_t n = first;
            if (!p.Resize(first + record.count))
                std::abort();
            for (uint32_t k = 0; k < record.count; ++k) {
                for (int draw = 0; draw < 4; ++draw)
                    m_Random.Next();
                const float tau = record.age + (float(k) + record.emitRemainder) * record.emitSpacing;
                if (!(kLifetime - tau > 0.0f))
                    continue;
                p.randomSeed[n] = m_Random.Next();
                const Vector3f velocity = Vector3f(0.0f, 0.0f, 1.0f) * m_Speed;
                p.position[n] = velocity * tau + g * (tau * tau * 0.5f);
                p.velocity[n] = velocity + g * tau;
                p.animatedVelocity[n] = Vector3f(0.0f, 0.0f, 0.0f);
                p.lifetimePercent[n] = tau / kLifetime * 100.0f;
                p.invStartLifetime[n] = 1.0f / kLifetime;
                p.size[n] = 1.0f;
                p.rotation[n] = 0.0f;
                p.color[n] = PackedColor32(255, 255, 255, 255);
                ++n;
            }
            static_cast<void>(p.Resize(n));
            if (n == first) {
                m_Records[r] = m_Records.back();
                m_Records.pop_back();
                continue;
            }
            ++r;
        }
    }

private:
    std::vector<ProceduralEmission> m_Records;
    XorShiftRandom m_Random{7};
    float m_Remainder = 0.0f;
    float m_Time = 0.0f;
    float m_Speed = 1.0f;
};

void BM_PlainProceduralRebuild(benchmark::State& state)
{
    ParticleScene scene;
    ParticleArrays& p = *scene.system->GetParticleArrays();
    PlainProceduralSpray spray;
    for (int warm = 0; warm < kWarmUpFrames; ++warm)
        spray.Run(p);
    for (auto _ : state) {
        spray.Run(p);
        benchmark::ClobberMemory();
    }
    CheckRebuild(state, p);
}

BENCHMARK(BM_ManagerFrame)->Name("ParticleFrame/Manager")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Name("ParticleFrame/PlainLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagerFrameWithMotion)->Name("ParticleMotionFrame/Manager")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopWithMotion)->Name("ParticleMotionFrame/PlainLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagerFrameWithWind)->Name("ParticleWindFrame/Manager")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopWithWind)->Name("ParticleWindFrame/PlainLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagerFrameWithSpin)->Name("ParticleSpinFrame/Manager")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopWithSpin)->Name("ParticleSpinFrame/PlainLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagerFrameWithDeathChild)->Name("ParticleDeathChildFrame/Manager")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectEmissionWithDeathChild)
    ->Name("ParticleDeathChildFrame/DirectEmission")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProceduralRebuild)->Name("ParticleProceduralRebuild/Manager")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainProceduralRebuild)->Name("ParticleProceduralRebuild/PlainLoop")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio manager frame / plain loop, 10,000 live particles = %.2f (target at most 1.5)\n",
                    reporter.Ratio("ParticleFrame/Manager", "ParticleFrame/PlainLoop"));
        std::printf("ratio with velocity, force and speed limit = %.2f (target at most 1.5)\n",
                    reporter.Ratio("ParticleMotionFrame/Manager", "ParticleMotionFrame/PlainLoop"));
        std::printf("ratio under a directional and a spherical wind zone, inherited velocity = %.2f (target at most "
                    "1.5)\n",
                    reporter.Ratio("ParticleWindFrame/Manager", "ParticleWindFrame/PlainLoop"));
        std::printf("ratio with both rotation modules = %.2f (target at most 1.5)\n",
                    reporter.Ratio("ParticleSpinFrame/Manager", "ParticleSpinFrame/PlainLoop"));
        std::printf("ratio with a death child through the queue / emitted directly = %.2f (target at most 1.3)\n",
                    reporter.Ratio("ParticleDeathChildFrame/Manager", "ParticleDeathChildFrame/DirectEmission"));
        std::printf("ratio of the closed-form rebuild of the unseen spray / plain formulas = %.2f (target at most "
                    "1.3)\n",
                    reporter.Ratio("ParticleProceduralRebuild/Manager", "ParticleProceduralRebuild/PlainLoop"));
    });
}
