#pragma once

#include <cmath>

// Floor taken in double precision, as the procedural-texture calls expect.
inline float FloorToFloat(float x)
{
    return float(std::floor(double(x)));
}

// Nearest whole value with halves going up: the sum is rounded to single precision first, so the largest float
// below one half gives 1.
inline float RoundHalfUpToFloat(float x)
{
    const float sum = x + 0.5f;
    return float(std::floor(double(sum)));
}
