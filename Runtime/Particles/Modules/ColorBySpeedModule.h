#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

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

    MinMaxGradient gradient;
    Vector2f range{0.0f, 1.0f};
};
