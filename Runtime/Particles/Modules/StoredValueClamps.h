#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxCurve.h"

#include <algorithm>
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

// The curve's scalar in [low, high], then its cubic form rebuilt for the new scalar.
inline void ClampCurveScalar(MinMaxCurve& curve, float low, float high)
{
    ClampStoredValue(curve.scalar, low, high);
    curve.RebuildCubicForm();
}

// The by-speed modules map a speed range onto [0, 1] through 1 / (high - low): stored ranges are kept from being
// empty so that the scale stays finite. The colour and size modules lower the low end, the rotation module
// raises the high end.
inline void LowerSpeedRangeLow(Vector2f& range)
{
    range.x = std::min(range.x, range.y - 0.001f);
}

inline void RaiseSpeedRangeHigh(Vector2f& range)
{
    if (!(range.y > range.x + 0.001f))
        range.y = range.x + 0.001f;
}
