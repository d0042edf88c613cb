#include "Runtime/Foundation/Math/HalfFloatTables.h"

#include <cstring>

namespace {
FloatToHalfTables MakeFloatToHalfTables()
{
    FloatToHalfTables tables;
    for (int e = 0; e < 256; ++e) {
        int i = e - 127;
        if (i < -24) {
            tables.base[e] = 0;
            tables.shift[e] = 24;
        } else if (i < -14) {
            // Denormal halves: the implicit leading bit lands inside the 10-bit mantissa.
            tables.base[e] = static_cast<uint16_t>(0x0400 >> (-i - 14));
            tables.shift[e] = static_cast<uint8_t>(-i - 1);
        } else if (i <= 15) {
            tables.base[e] = static_cast<uint16_t>((i + 15) << 10);
            tables.shift[e] = 13;
        } else if (i < 128) {
            tables.base[e] = 0x7C00;
            tables.shift[e] = 24;
        } else {
            // Infinity and NaN keep their top mantissa bits.
            tables.base[e] = 0x7C00;
            tables.shift[e] = 13;
        }
    }
    return tables;
}
} // namespace

const FloatToHalfTables& BuildFloatToHalfTables()
{
    static const FloatToHalfTables tables = MakeFloatToHalfTables();
    return tables;
}

uint16_t FloatToHalf(float value)
{
    const FloatToHalfTables& tables = BuildFloatToHalfTables();
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    return static_cast<uint16_t>(((bits >> 16) & 0x8000) | tables.base[exponent] |
                                 (mantissa >> tables.shift[exponent]));
}

namespace {
// A denormal half's mantissa as float bits: shifted until the implicit bit appears, exponent lowered to match.
uint32_t DenormalMantissaBits(uint32_t mantissa)
{
    uint32_t bits = mantissa << 13;
    uint32_t exponent = 0;
    while ((bits & 0x00800000) == 0) {
        exponent -= 0x00800000;
        bits <<= 1;
    }
    bits &= ~0x00800000u;
    exponent += 0x38800000;
    return bits | exponent;
}

HalfToFloatTables MakeHalfToFloatTables()
{
    HalfToFloatTables tables;
    tables.mantissa[0] = 0;
    for (uint32_t i = 1; i < 1024; ++i)
        tables.mantissa[i] = DenormalMantissaBits(i);
    for (uint32_t i = 1024; i < 2048; ++i)
        tables.mantissa[i] = 0x38000000 + ((i - 1024) << 13);
    tables.exponent[0] = 0;
    tables.exponent[32] = 0x80000000;
    for (uint32_t i = 1; i < 31; ++i) {
        tables.exponent[i] = i << 23;
        tables.exponent[i + 32] = 0x80000000 + (i << 23);
    }
    // Exponent field 31: with the mantissa table's 0x38000000 this lands on the float infinity exponent.
    tables.exponent[31] = 0x47800000;
    tables.exponent[63] = 0xC7800000;
    for (uint32_t i = 0; i < 64; ++i)
        tables.offset[i] = 1024;
    tables.offset[0] = 0;
    tables.offset[32] = 0;
    return tables;
}
} // namespace

const HalfToFloatTables& BuildHalfToFloatTables()
{
    static const HalfToFloatTables tables = MakeHalfToFloatTables();
    return tables;
}
