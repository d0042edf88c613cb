#pragma once

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/AxisCurves.h"
#include "Runtime/Particles/ParticleModule.h"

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

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    // Per-frame random factors; not stored, and never reseeded after construction.
    XorShiftRandom random;
};
