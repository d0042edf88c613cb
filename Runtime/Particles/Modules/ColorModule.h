#pragma once

#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleModule.h"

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

    MinMaxGradient gradient;
};
