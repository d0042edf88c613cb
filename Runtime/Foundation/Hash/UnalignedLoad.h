#pragma once

#include <cstdint>
#include <cstring>

// Words of hashed input, read with memcpy so that the input need not be aligned. Host byte order, which is
// little-endian on every host this builds for (x86-64): results match the hashes stored elsewhere.

inline uint32_t LoadUnaligned32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

inline uint64_t LoadUnaligned64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}
