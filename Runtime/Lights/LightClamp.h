#pragma once

// Clamps for light values; a NaN (stored data may hold anything) takes the low end.
inline float ClampLightValue(float value, float low, float high)
{
    if (!(value > low))
        return low;
    return value < high ? value : high;
}

inline float LightValueAtLeast(float value, float low)
{
    return value > low ? value : low;
}
