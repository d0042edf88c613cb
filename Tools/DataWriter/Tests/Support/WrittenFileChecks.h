#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A big-endian word of a written file's header.
inline uint32_t HeaderField(const std::vector<uint8_t>& file, size_t offset)
{
    return uint32_t(file[offset]) << 24 | uint32_t(file[offset + 1]) << 16 | uint32_t(file[offset + 2]) << 8 |
           uint32_t(file[offset + 3]);
}
