#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/AxisCurves.h"
#include "Runtime/Particles/ParticleModule.h"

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

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
};
