#pragma once

// The particle benchmarks' spray: one system of 10,000 live particles (rate 10,000 per second, lifetime 1 s,
// gravity) stepped in frames of 0.02 s, and the plain loop that does its frame's arithmetic over the same arrays.
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace particlebench {
constexpr float kRate = 10000.0f;
constexpr float kLifetime = 1.0f;
constexpr int kFrameRate = 50;
constexpr float kFrameTime = 1.0f / kFrameRate;
// Enough frames for the births and deaths to balance.
constexpr int kWarmUpFrames = 60;
// Room for the steady count and its frame-to-frame wobble.
constexpr uint32_t kMaxParticles = 20000;

// The spray's settings, restarted from nothing.
inline void StartSpray(ParticleSystem& system)
{
    system.SetRandomSeed(7);
    system.SetEmissionRate(kRate);
    system.SetStartLifetime(kLifetime);
    system.SetMaxParticles(static_cast<int32_t>(kMaxParticles));
    system.SetGravityModifier(1.0f);
    system.Stop();
    system.Clear();
    system.Play();
}

// What a frame leaves behind that an undone frame does not: the seeds of the living particles change as some die and
// others are born in their place. A sum of them, to compare before and after the timed frames.
inline uint64_t SeedSum(const ParticleArrays& p)
{
    uint64_t sum = 0;
    for (uint32_t i = 0; i < p.GetParticleCount(); ++i)
        sum += p.randomSeed[i];
    return sum;
}

// After the timed frames: the spray at its steady count (births balance deaths), and its particles renewed.
inline bool SprayRenewed(const ParticleArrays& p, uint64_t seedsBefore)
{
    const uint32_t count = p.GetParticleCount();
    return count > uint32_t(kRate * kLifetime) / 2 && count <= kMaxParticles && SeedSum(p) != seedsBefore;
}

// The spray's motion modules for the benchmark with them on: a velocity of three cubic curves, each random between
// its curve and 0 (so each particle blends the two forms by its seeded factors), a constant force and a hard
// magnitude limit of 4.
constexpr float kSpeedLimit = 4.0f;
inline void SetMotionCurve(MinMaxCurve& curve, MinMaxCurveState state, float scalar, float from, float to)
{
    const Keyframe<float> keys[] = {Keyframe<float>(0.0f, from), Keyframe<float>(1.0f, to)};
    curve.maxCurve.AssignKeys(keys, keys + 2);
    curve.maxCurve.InvalidateCache();
    curve.scalar = scalar;
    curve.minMaxState = state;
    curve.RebuildCubicForm();
}
inline void EnableSprayMotion(ParticleSystem& system)
{
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    SetMotionCurve(velocity.x, MinMaxCurveState::RandomBetweenCurves, 2.0f, 0.0f, 1.0f);
    SetMotionCurve(velocity.y, MinMaxCurveState::RandomBetweenCurves, 0.5f, 1.0f, 1.0f);
    SetMotionCurve(velocity.z, MinMaxCurveState::RandomBetweenCurves, 1.0f, 1.0f, -1.0f);
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    SetMotionCurve(force.x, MinMaxCurveState::ScalarValue, 1.0f, 1.0f, 1.0f);
    SetMotionCurve(force.y, MinMaxCurveState::ScalarValue, 3.0f, 1.0f, 1.0f);
    SetMotionCurve(force.z, MinMaxCurveState::ScalarValue, 0.0f, 1.0f, 1.0f);
    ClampVelocityModule& clamp = system.GetClampVelocityModule();
    clamp.enabled = true;
    SetMotionCurve(clamp.magnitude, MinMaxCurveState::ScalarValue, kSpeedLimit, 1.0f, 1.0f);
    clamp.dampen = 1.0f;
}

// The sum of every position and velocity component, and the fastest total speed: what a frame's motion leaves.
struct MotionChecksum
{
    double sum = 0.0;
    float fastest = 0.0f;
};
inline MotionChecksum ChecksumMotion(const ParticleArrays& p)
{
    MotionChecksum checksum;
    for (uint32_t i = 0; i < p.GetParticleCount(); ++i) {
        for (int axis = 0; axis < 3; ++axis)
            checksum.sum += double(p.position[i][axis]) + double(p.velocity[i][axis]);
        checksum.fastest = std::max(checksum.fastest, Magnitude(p.velocity[i] + p.animatedVelocity[i]));
    }
    return checksum;
}

// The three motion passes written plainly for one particle, in their order and on the paths the spray's curves
// choose: the velocity's cubic forms blended by the particle's seeded factors onto the animated velocity, the
// constant force onto the velocity, the magnitude limit over both.
class PlainSprayMotion
{
public:
    explicit PlainSprayMotion(ParticleSystem& system)
        : m_Velocity(system.GetVelocityModule()),
          m_ForceStep(Vector3f(system.GetForceModule().x.scalar, system.GetForceModule().y.scalar,
                               system.GetForceModule().z.scalar) *
                      kFrameTime),
          m_Limit(system.GetClampVelocityModule().magnitude.scalar),
          m_DampenFactor(1.0f - std::pow(1.0f - system.GetClampVelocityModule().dampen, 30.0f * kFrameTime))
    {
    }

    void operator()(ParticleArrays& p, uint32_t i) const
    {
        const float age = p.lifetimePercent[i] * 0.01f;
        const Vector3f r = SeededRandomVector3(p.randomSeed[i] - 0x1F0427CCu);
        p.animatedVelocity[i] +=
            Vector3f((1.0f - r.x) * m_Velocity.x.minCubic.ValueAt(age) + r.x * m_Velocity.x.maxCubic.ValueAt(age),
                     (1.0f - r.y) * m_Velocity.y.minCubic.ValueAt(age) + r.y * m_Velocity.y.maxCubic.ValueAt(age),
                     (1.0f - r.z) * m_Velocity.z.minCubic.ValueAt(age) + r.z * m_Velocity.z.maxCubic.ValueAt(age));
        p.velocity[i] += m_ForceStep;
        const Vector3f total = p.velocity[i] + p.animatedVelocity[i];
        const float speed = Magnitude(total);
        if (!(speed > 0.00001f))
            p.velocity[i] = -p.animatedVelocity[i];
        else if (speed > m_Limit)
            p.velocity[i] =
                (total / speed) * ((1.0f - m_DampenFactor) * speed + m_DampenFactor * m_Limit) - p.animatedVelocity[i];
    }

private:
    const VelocityModule& m_Velocity;
    Vector3f m_ForceStep;
    float m_Limit;
    float m_DampenFactor;
};

// One frame written plainly: one fused pass for gravity, the motion passes (none by default), ageing with removal
// and movement, then the replacement particles with their five draws and start values.
class PlainSprayFrame
{
public:
    void Run(ParticleArrays& p)
    {
        Run(p, [](ParticleArrays&, uint32_t) {});
    }

    template <typename Motion> void Run(ParticleArrays& p, const Motion& motion)
    {
        uint32_t end = p.GetParticleCount();
        for (uint32_t i = 0; i < end;) {
            p.velocity[i] += m_GravityStep;
            p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            motion(p, i);
            p.lifetimePercent[i] += p.invStartLifetime[i] * (kFrameTime * 100.0f);
            if (p.lifetimePercent[i] > 100.0f) {
                p.CopyParticle(i, end - 1);
                --end;
                continue;
            }
            p.position[i] += (p.velocity[i] + p.animatedVelocity[i]) * kFrameTime;
            ++i;
        }
        m_Remainder += kRate * kFrameTime;
        const uint32_t born = static_cast<uint32_t>(m_Remainder);
        m_Remainder -= static_cast<float>(born);
        if (end + born > kMaxParticles || !p.Resize(end + born))
            std::abort();
        for (uint32_t i = end; i < end + born; ++i) {
            // Colour, size, lifetime and rotation draw one value each; the start values are constants, so the
            // values drawn change nothing.
            for (int draw = 0; draw < 4; ++draw)
                m_Random.Next();
            p.randomSeed[i] = m_Random.Next();
            p.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            p.velocity[i] = Vector3f(0.0f, 0.0f, 1.0f);
            p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            p.lifetimePercent[i] = 0.0f;
            p.invStartLifetime[i] = 1.0f / kLifetime;
            p.size[i] = 1.0f;
            p.rotation[i] = 0.0f;
            if (p.HasAngularVelocity())
                p.angularVelocity[i] = 0.0f;
            p.color[i] = PackedColor32(255, 255, 255, 255);
        }
    }

private:
    XorShiftRandom m_Random{7};
    Vector3f m_GravityStep = Vector3f(0.0f, -9.81f, 0.0f) * kFrameTime;
    float m_Remainder = 0.0f;
};
} // namespace particlebench
