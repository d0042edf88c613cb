#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class ParticleArrays;
struct ParticleSystemParticle;

// Multiplies a particle's drawn size by the curve at its normalized age.
class SizeModule : public ParticleModule
{
public:
    SizeModule() : ParticleModule(false) {}
    static const char* GetTypeString() { return "SizeModule"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
    }

    void CheckConsistency() { curve.RebuildCubicForm(); }

    // Multiplies sizes[first, end) by the curve at each particle's normalized age; a value not above 0 draws size 0.
    void UpdateSizes(const ParticleArrays& particles, float* sizes, uint32_t first, uint32_t end);
    // The same for one script particle record, without touching the curve's evaluation cache.
    float ApplyToParticle(const ParticleSystemParticle& record, float size) const;

    MinMaxCurve curve;
};
