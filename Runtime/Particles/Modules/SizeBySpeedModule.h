#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstdint>

class ParticleArrays;
struct ParticleSystemParticle;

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

    // Multiplies sizes[first, end) by the curve at each particle's speed; a value not above 0 draws size 0.
    void UpdateSizes(const ParticleArrays& particles, float* sizes, uint32_t first, uint32_t end);
    // The same for one script particle record, without touching the curve's evaluation cache.
    float ApplyToParticle(const ParticleSystemParticle& record, float size) const;

    MinMaxCurve curve;
    Vector2f range{0.0f, 1.0f};
};
