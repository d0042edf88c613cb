#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstdint>

class ParticleArrays;
struct ParticleSystemParticle;

// Multiplies a particle's drawn colour by the gradient at its speed, mapped from range (low, high) onto [0, 1].
class ColorBySpeedModule : public ParticleModule
{
public:
    ColorBySpeedModule() : ParticleModule(false) {}
    static const char* GetTypeString() { return "ColorBySpeedModule"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(range, "range");
    }

    void CheckConsistency() { LowerSpeedRangeLow(range); }

    // Multiplies colors[first, end) by the gradient at each particle's speed.
    void UpdateColors(const ParticleArrays& particles, PackedColor32* colors, uint32_t first, uint32_t end) const;
    // The same for one script particle record, without gradient tables.
    PackedColor32 ApplyToParticle(const ParticleSystemParticle& record, PackedColor32 color) const;

    MinMaxGradient gradient;
    Vector2f range{0.0f, 1.0f};
};
