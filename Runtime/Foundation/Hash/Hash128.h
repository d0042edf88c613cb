#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>

// A 128-bit content hash, zero when constructed. Hashing treats it as two 64-bit halves (bytes 0-7 and
// 8-15, little-endian); scripts pass it as four 32-bit words. Stored as the sixteen bytes "bytes[0]" to
// "bytes[15]".
struct Hash128
{
    union {
        uint8_t bytes[16];
        uint32_t u32[4];
        uint64_t u64[2];
    } hashData;

    Hash128() : hashData{} {}

    bool IsValid() const { return hashData.u64[0] != 0 || hashData.u64[1] != 0; }

    friend bool operator==(const Hash128& a, const Hash128& b)
    {
        return a.hashData.u64[0] == b.hashData.u64[0] && a.hashData.u64[1] == b.hashData.u64[1];
    }
    friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
    friend bool operator<(const Hash128& a, const Hash128& b)
    {
        return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                      : a.hashData.u64[1] < b.hashData.u64[1];
    }
};

static_assert(sizeof(Hash128) == 16, "Hash128 is stored as 16 bytes");

// The 16 bytes in order, two lowercase hexadecimal digits each: 32 characters.
EngineString Hash128ToString(const Hash128& hash);

// Reads back what Hash128ToString writes: the first 32 characters (or length / 2 pairs when shorter), the
// first of a pair giving the high nibble. A character that is not a hexadecimal digit counts as 0.
Hash128 StringToHash128(const char* text, size_t length);
