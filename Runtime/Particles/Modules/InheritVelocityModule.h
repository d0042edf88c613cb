#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

// Gives particles part of the emitter's velocity, at birth or along a curve over their life.
class InheritVelocityModule : public ParticleModule
{
public:
    static const char* GetTypeString() { return "InheritVelocityModule"; }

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

    // 0 the emitter velocity at the particle's birth, 1 its current velocity.
    int32_t m_Mode;
    MinMaxCurve m_Curve;
};
