#pragma once

#include <cstdint>

// Base-and-shift tables for float-to-half conversion, indexed by a float's biased exponent. A half is
// (sign << 15) | base[e] | (mantissa >> shift[e]): mantissas are truncated, values too small become signed
// zero or a denormal, values too large become infinity.
struct FloatToHalfTables
{
    uint16_t base[256];
    uint8_t shift[256];
};

// Builds the tables on first use (safe from any thread) and returns them.
const FloatToHalfTables& BuildFloatToHalfTables();

// A float as a 16-bit half through the tables.
uint16_t FloatToHalf(float value);

// Mantissa, exponent and offset tables for half-to-float conversion: the float bits of half h are
// mantissa[offset[h >> 10] + (h & 0x3FF)] + exponent[h >> 10]. Exact for every half, denormals included;
// infinity and NaN keep their mantissa moved up 13 bits.
struct HalfToFloatTables
{
    uint32_t mantissa[2048];
    uint32_t exponent[64];
    uint16_t offset[64];
};

const HalfToFloatTables& BuildHalfToFloatTables();

inline float HalfToFloat(uint16_t half, const HalfToFloatTables& tables)
{
    const uint32_t bits = tables.mantissa[tables.offset[half >> 10] + (half & 0x3FF)] + tables.exponent[half >> 10];
    float value;
    __builtin_memcpy(&value, &bits, sizeof(value));
    return value;
}

inline float HalfToFloat(uint16_t half)
{
    return HalfToFloat(half, BuildHalfToFloatTables());
}
