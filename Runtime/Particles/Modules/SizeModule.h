#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleModule.h"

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

    MinMaxCurve curve;
};
