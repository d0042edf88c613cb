#include "Runtime/Particles/Modules/SubModule.h"

#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>

const SubEmitterReference* SubModule::Slot(int kind, int slot) const
{
    const SubEmitterReference* slots[3][kPerKind] = {{&subEmitterBirth, &subEmitterBirth1},
                                                     {&subEmitterCollision, &subEmitterCollision1},
                                                     {&subEmitterDeath, &subEmitterDeath1}};
    if (kind < kBirth || kind > kDeath || slot < 0 || slot >= kPerKind)
        return nullptr;
    return slots[kind][slot];
}

int SubModule::GetSubEmitters(int kind, ParticleSystem* out[kPerKind]) const
{
    int count = 0;
    for (int slot = 0; slot < kPerKind; ++slot) {
        const SubEmitterReference* reference = Slot(kind, slot);
        if (ParticleSystem* system = reference ? reference->system.Resolve() : nullptr)
            out[count++] = system;
    }
    return count;
}

int SubModule::GetAllSubEmitters(ParticleSystem* out[3 * kPerKind]) const
{
    int count = 0;
    for (int kind = kBirth; kind <= kDeath; ++kind)
        count += GetSubEmitters(kind, out + count);
    return count;
}

int SubModule::CountSubEmitters(int kind) const
{
    ParticleSystem* children[kPerKind];
    return GetSubEmitters(kind, children);
}

void SubModule::UpdateBirths(ParticleSystem& system, const ParticleRuntimeState& state, ParticleArrays& particles,
                             uint32_t first, uint32_t end, float dt)
{
    end = std::min(end, particles.GetParticleCount());
    // A refused accumulator channel leaves its child without births.
    const int count = std::min<int>(state.birthSubEmitterCount, particles.GetEmitAccumulatorCount());
    for (int k = 0; k < count; ++k) {
        SubEmitterSnapshot& snapshot = state.birthSubEmitters[k];
        float* accumulator = particles.emitAccumulator[k].data();
        for (uint32_t i = first; i < end; ++i) {
            // An infinite life (inverse 0) stays at age 0.
            const float inverse = particles.invStartLifetime[i];
            const float age = inverse > 0.0f ? particles.lifetimePercent[i] * 0.01f / inverse : 0.0f;
            const float tau = age - snapshot.startDelay;
            if (!(tau >= 0.0f && tau < snapshot.duration))
                continue;
            float spacing = 0.0f;
            system.TriggerSubEmitterForParticle(spacing, accumulator[i], snapshot, kBirth, k, particles, i, tau, dt,
                                                snapshot.duration);
        }
    }
}
