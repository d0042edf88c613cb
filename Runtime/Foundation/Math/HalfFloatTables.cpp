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
