#pragma once

#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class ParticleArrays;
struct ParticleSystemParticle;

// Multiplies a particle's drawn colour by the gradient at its normalized age.
class ColorModule : public ParticleModule
{
public:
    ColorModule() : ParticleModule(false) {}
    static const char* GetTypeString() { return "ColorModule"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
    }

    // Every gradient state and colour is valid.
    void CheckConsistency() {}

    // Multiplies colors[first, end) by the gradient at each particle's normalized age.
    void UpdateColors(const ParticleArrays& particles, PackedColor32* colors, uint32_t first, uint32_t end) const;
    // The same for one script particle record, without gradient tables.
    PackedColor32 ApplyToParticle(const ParticleSystemParticle& record, PackedColor32 color) const;

    MinMaxGradient gradient;
};
