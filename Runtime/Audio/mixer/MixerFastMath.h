#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// The mixer's single-precision approximations of log2 and 2^x (a quadratic over the mantissa), shared by the
// decibel conversions, the suspend threshold and the meter coefficients. They differ from the library functions
// in the third or fourth decimal; the stored behaviour of mixers follows them, not the exact values.
namespace mixermath {
// For x = 2^e (1 + m): e + 1.4379071 m + (0.19438113 m - 0.6322882) m^2. x must be positive and finite.
inline float FastLog2(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const float exponent = float(int32_t((bits >> 23) & 0xFF) - 127);
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
    return exponent + 1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m;
}

// For y = n + f (n = floor(y), y first clamped below at -127): 2^n (1 + 0.6822701 f + 0.31772992 f^2).
inline float FastExp2(float y)
{
    if (!(y > -127.0f)) // NaN clamps too
        y = -127.0f;
    if (y > 127.0f)
        y = 127.0f;
    const float n = std::floor(y);
    const float f = y - n;
    const float power = std::bit_cast<float>(uint32_t(int32_t(n) + 127) << 23);
    return power * (1.0f + 0.6822701f * f + 0.31772992f * f * f);
}

// 1 - (1 - x)^(1/t), or 1 when t <= 0: the per-sample step that covers the fraction x of a distance in t samples.
inline float FastOneMinusPow(float x, float t)
{
    if (!(t > 0.0f))
        return 1.0f;
    return 1.0f - FastExp2(FastLog2(1.0f - x) * (1.0f / t));
}
} // namespace mixermath
