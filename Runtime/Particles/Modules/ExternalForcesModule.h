#pragma once

#include "Runtime/Particles/ParticleModule.h"

// Lets the scene's wind zones push the particles.
class ExternalForcesModule : public ParticleModule
{
public:
    static const char* GetTypeString() { return "ExternalForcesModule"; }

    ExternalForcesModule() : ParticleModule(false), multiplier(1.0f) {}

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }
    // Every stored value is usable as it is.
    void CheckConsistency() {}

    // Factor on every wind zone's strength.
    float multiplier;
};
