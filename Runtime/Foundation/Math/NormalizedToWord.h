#pragma once

#include <cstdint>

// A [0, 1] float as a 16-bit value: clamped, scaled by 65535 and rounded half up, all in float arithmetic.
// NaN counts as 0, since converting it would be undefined.
inline uint16_t NormalizedToWord(float t)
{
    float clamped = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    float scaled = clamped * 65535.0f;
    return static_cast<uint16_t>(scaled + 0.5f);
}

// A [0, 1] float as a byte: clamped, scaled by 255 and rounded half up; NaN counts as 0.
inline uint8_t NormalizedFloatToByte(float t)
{
    float clamped = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}
