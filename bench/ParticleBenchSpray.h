#pragma once

// The particle benchmarks' spray: one system of 10,000 live particles (rate 10,000 per second, lifetime 1 s,
// gravity) stepped in frames of 0.02 s, and the plain loop that does its frame's arithmetic over the same arrays.
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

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

// One frame written plainly: one fused pass for gravity, ageing with removal and movement, then the replacement
// particles with their five draws and start values.
class PlainSprayFrame
{
public:
    void Run(ParticleArrays& p)
    {
        uint32_t end = p.GetParticleCount();
        for (uint32_t i = 0; i < end;) {
            p.velocity[i] += m_GravityStep;
            p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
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
            p.color[i] = PackedColor32(255, 255, 255, 255);
        }
    }

private:
    XorShiftRandom m_Random{7};
    Vector3f m_GravityStep = Vector3f(0.0f, -9.81f, 0.0f) * kFrameTime;
    float m_Remainder = 0.0f;
};
} // namespace particlebench
