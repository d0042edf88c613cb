#pragma once

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

// The start values of new particles and the settings every particle keeps for life; always in use.
class InitialModule : public ParticleModule
{
public:
    static constexpr int kLayoutVersion = 2;
    static const char* GetTypeString() { return "InitialModule"; }

    InitialModule();

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    // Brings stored values into range; run after every transfer.
    void CheckConsistency();

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    float randomizeRotationDirection;
    float gravityModifier;
    // Only older data (layout 1) stores it; the system turns it into the InheritVelocityModule after reading.
    float inheritVelocity;
    int32_t maxNumParticles;
    bool rotation3D;
    // Sequential generator for start values; not stored.
    XorShiftRandom random;
};

template <typename TransferFunction> void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kLayoutVersion);
    // The module is always in use: data without the flag reads as on and writing always stores on.
    enabled = true;
    TransferEnabled(transfer);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(gravityModifier, "gravityModifier");
    if (transfer.IsStoredVersionAtMost(1))
        transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
}
