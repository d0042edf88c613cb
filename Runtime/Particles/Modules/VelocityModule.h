#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/AxisCurves.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class MinMaxBounds;
class ParticleArrays;
struct ParticleRuntimeState;
struct ParticleSystemSettings;

// A velocity per axis over the particle's normalized age, in simulation or world space.
class VelocityModule : public ParticleModule
{
public:
    static const char* GetTypeString() { return "VelocityModule"; }

    VelocityModule() : ParticleModule(false), inWorldSpace(false) {}

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferAxisCurves(transfer, x, y, z);
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }
    // Every stored value is usable as it is.
    void CheckConsistency() {}

    // Adds this step's velocity to the animated velocity of particles [first, end).
    void Step(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, ParticleArrays& particles,
              uint32_t first, uint32_t end);
    // Closed form for every particle: the displacement the curves produced since birth onto its position, the
    // velocity of its current age onto its animated velocity.
    void ApplyProcedural(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                         ParticleArrays& particles);
    // The box of the displacement the curves can cause within time seconds of life; a world-space module's box is
    // carried by matrix (its rotation and scale only).
    MinMaxBounds GetBoundsContribution(const Matrix4x4f& matrix, float time) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
};
