#pragma once

// Colour channel in [0, 1] to a byte: clamped, scaled by 255 and rounded half up. NaN gives 0.
inline int NormalizedFloatToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value > 1.0f)
        value = 1.0f;
    return static_cast<int>(value * 255.0f + 0.5f);
}

// Adds 0.5 and truncates toward zero.
inline int RoundHalfUpToInt(float value)
{
    return static_cast<int>(value + 0.5f);
}
