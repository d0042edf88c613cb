#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxCurve.h"

#include <algorithm>

// Consistency rules the modules share for stored values.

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

// value in [low, high]; a NaN, which no comparison would move, becomes low.
inline float ClampStoredFloat(float value, float low, float high)
{
    return value >= low ? std::min(value, high) : low;
}

// The curve's scalar in [low, high], then its cubic form rebuilt for the new scalar.
inline void ClampCurveScalar(MinMaxCurve& curve, float low, float high)
{
    curve.scalar = ClampStoredFloat(curve.scalar, low, high);
    curve.RebuildCubicForm();
}
