#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

// Multiplies a particle's drawn size by the curve at its speed, mapped from range (low, high) onto [0, 1].
class SizeBySpeedModule : public ParticleModule
{
public:
    SizeBySpeedModule() : ParticleModule(false) {}
    static const char* GetTypeString() { return "SizeBySpeedModule"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(range, "range");
    }

    void CheckConsistency()
    {
        LowerSpeedRangeLow(range);
        curve.RebuildCubicForm();
    }

    MinMaxCurve curve;
    Vector2f range{0.0f, 1.0f};
};
