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
