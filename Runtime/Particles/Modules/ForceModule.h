#pragma once

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/AxisCurves.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class MinMaxBounds;
class ParticleArrays;
struct ParticleRuntimeState;
struct ParticleSystemSettings;

// A force per axis over the particle's normalized age, in the system's local axes or world axes.
class ForceModule : public ParticleModule
{
public:
    static const char* GetTypeString() { return "ForceModule"; }

    ForceModule() : ParticleModule(false), inWorldSpace(false), randomizePerFrame(false), random(0) {}

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferAxisCurves(transfer, x, y, z);
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }
    // Every stored value is usable as it is.
    void CheckConsistency() {}

    // Adds force x deltaTime to the velocities of particles [first, end); with randomizePerFrame each particle
    // takes three new draws from the module's generator.
    void Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, ParticleArrays& particles,
                uint32_t first, uint32_t end, float deltaTime);
    // Closed form for every particle: the velocity and displacement the force produced from birth to its age. The
    // curves must have cubic forms or fit the segmented form.
    void ApplySinceBirth(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                         ParticleArrays& particles);
    // The box of the displacement the force can cause within lifetime seconds; a world-space module's box is
    // carried by matrix with its translation cleared (the caller passes worldToLocal). It holds the origin.
    MinMaxBounds DisplacementBounds(const Matrix4x4f& matrix, float lifetime) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    // Per-frame random factors; not stored, and never reseeded after construction.
    XorShiftRandom random;
};
