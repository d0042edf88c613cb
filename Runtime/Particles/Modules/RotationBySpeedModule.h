#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

// Angular velocity over a particle's speed, mapped from range (low, high) onto [0, 1].
class RotationBySpeedModule : public RotationAxesModule
{
public:
    static const char* GetTypeString() { return "RotationBySpeedModule"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferAxes(transfer);
        transfer.Transfer(range, "range");
    }

    void CheckConsistency()
    {
        RaiseSpeedRangeHigh(range);
        RebuildAxisCubicForms();
    }

    // One step over [from, to): the curves at each particle's speed (velocity plus animated velocity) mapped
    // from range onto [0, 1]; runs after every other module of the step.
    void Update(ParticleArrays& particles, float randomizeRotationDirection, uint32_t from, uint32_t to);
    // The same with the signs already drawn (FillRotationDirectionSigns over [from, to)).
    void Update(ParticleArrays& particles, const float* signs, uint32_t from, uint32_t to);

    Vector2f range{0.0f, 1.0f};
};
