#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class ParticleArrays;
struct ParticleRuntimeState;
struct ParticleSystemSettings;

// Gives particles part of the emitter's velocity, at birth or along a curve over their life.
class InheritVelocityModule : public ParticleModule
{
public:
    static const char* GetTypeString() { return "InheritVelocityModule"; }

    // The per-particle random stream: the particle's seed plus this (wrapping), at birth and in every step.
    static constexpr uint32_t kSeedOffset = 3401255u;

    InheritVelocityModule() : ParticleModule(false), m_Mode(0) {}

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Curve, "m_Curve");
    }
    // Every stored value is usable as it is: a mode other than 1 inherits the birth velocity.
    void CheckConsistency() {}

    // Older data kept a constant inherited fraction in the InitialModule; a positive one enables this module with
    // that constant. The system calls it once all its modules are read.
    void AdoptOlderInheritVelocity(float inheritVelocity)
    {
        if (!(inheritVelocity > 0.0f))
            return;
        enabled = true;
        m_Curve.minMaxState = MinMaxCurveState::ScalarValue;
        m_Curve.scalar = inheritVelocity;
        m_Curve.RebuildCubicForm();
    }

    // Adds the inherited part of the emitter's velocity to the animated velocities of particles [first, end):
    // the current one in mode 1, else each particle's birth velocity when the curve varies over the life (a
    // constant was added once at birth). Nothing in local simulation space.
    void Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, ParticleArrays& particles,
                uint32_t first, uint32_t end);

    // 0 the emitter velocity at the particle's birth, 1 its current velocity.
    int32_t m_Mode;
    MinMaxCurve m_Curve;
};
