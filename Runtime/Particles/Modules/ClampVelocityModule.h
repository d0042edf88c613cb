#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/AxisCurves.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class ParticleArrays;
struct ParticleRuntimeState;
struct ParticleSystemSettings;

// Limits particle speed over the particle's normalized age, as one magnitude or per axis.
class ClampVelocityModule : public ParticleModule
{
public:
    static const char* GetTypeString() { return "ClampVelocityModule"; }

    ClampVelocityModule() : ParticleModule(false), inWorldSpace(false), separateAxis(false), dampen(1.0f) {}

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferAxisCurves(transfer, x, y, z);
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }
    // Brings stored values into range; run after every transfer.
    void CheckConsistency();

    // Pulls the total velocity (velocity plus animated velocity) of particles [first, end) back towards the limit
    // at the particle's age, by dampen per 1/30 s; only velocity is written.
    void Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, ParticleArrays& particles,
                uint32_t first, uint32_t end, float deltaTime);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace;
    bool separateAxis;
    // Fraction of the excess speed removed per 1/30 s.
    float dampen;
};
