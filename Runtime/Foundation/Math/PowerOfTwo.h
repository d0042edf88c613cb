#pragma once

#include <cstdint>

// The smallest power of two not below v, in unsigned 32-bit arithmetic: 0 gives 0, and values above 2^31 wrap
// to 0.
inline uint32_t NextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

// The nearer of the powers of two around v; a value exactly between them goes up (3 gives 4, 6 gives 8).
inline uint32_t ClosestPowerOfTwo(uint32_t v)
{
    const uint32_t next = NextPowerOfTwo(v);
    const uint32_t previous = next >> 1;
    return v - previous < next - v ? previous : next;
}

// 0 counts as a power of two.
inline bool IsPowerOfTwo(uint32_t v)
{
    return (v & (v - 1)) == 0;
}
