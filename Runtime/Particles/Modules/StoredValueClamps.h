#pragma once

#include "Runtime/Particles/MinMaxCurve.h"

#include <cstdint>

// Clamps that module consistency checks apply to stored values. Stored data is outside input, so a NaN goes to
// the lower bound instead of slipping through the comparisons.

inline void ClampStoredValue(float& value, float min, float max)
{
    if (!(value >= min))
        value = min;
    else if (value > max)
        value = max;
}

inline void ClampStoredValue(int32_t& value, int32_t min, int32_t max)
{
    if (value < min)
        value = min;
    else if (value > max)
        value = max;
}

// A value not above min becomes min.
inline void RaiseToAtLeast(float& value, float min)
{
    if (!(value > min))
        value = min;
}

// The scalar of a curve raised to 0 unless positive, then the cubic form rebuilt from it.
inline void RaiseScalarToZeroAndRebuild(MinMaxCurve& curve)
{
    RaiseToAtLeast(curve.scalar, 0.0f);
    curve.RebuildCubicForm();
}
