#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320) in three steps, so that a message can be checked
// piece by piece: CRC32End(CRC32Update(CRC32Begin(), bytes, n)) is the standard CRC-32.

inline uint32_t CRC32Begin()
{
    return 0xFFFFFFFFu;
}

uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length);

inline uint32_t CRC32End(uint32_t crc)
{
    return ~crc;
}

// The CRC-32 of a zero-terminated name's bytes; the identifiers of curves, paths, plugs and parameters.
inline uint32_t ComputeStringCRC32(const char* text)
{
    return CRC32End(CRC32Update(CRC32Begin(), text, std::strlen(text)));
}
