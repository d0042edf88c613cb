#include "Runtime/Foundation/Hash/CRC32.h"

#include "Runtime/Foundation/Hash/UnalignedLoad.h"

#include <zlib.h>

#include <array>

namespace {
constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;
constexpr int kSlices = 8;
// From this size zlib's wider folding is faster than eight bytes a step; below it its set-up costs more.
constexpr size_t kZlibThreshold = 256;

using CRC32Tables = std::array<std::array<uint32_t, 256>, kSlices>;

// tables[0] is the classic byte table; tables[k] advances a byte that sits k positions earlier, which lets
// the update take eight bytes per step with the same result as eight single-byte steps.
constexpr CRC32Tables MakeTables()
{
    CRC32Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1;
        tables[0][i] = crc;
    }
    for (int slice = 1; slice < kSlices; ++slice)
        for (uint32_t i = 0; i < 256; ++i)
            tables[slice][i] = (tables[slice - 1][i] >> 8) ^ tables[0][tables[slice - 1][i] & 0xFF];
    return tables;
}

constexpr CRC32Tables kTables = MakeTables();

uint32_t UpdateByte(uint32_t crc, uint8_t byte)
{
    return (crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF];
}

uint32_t UpdateEightBytes(uint32_t crc, const uint8_t* p)
{
    uint32_t low = LoadUnaligned32(p) ^ crc; // little-endian host: the first byte sits in the low bits
    uint32_t high = LoadUnaligned32(p + 4);
    return kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
           kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
           kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
}
} // namespace

uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (length >= kZlibThreshold) // zlib works on the complemented register
        return ~static_cast<uint32_t>(crc32_z(~crc & 0xFFFFFFFFu, p, length));
    for (; length >= kSlices; length -= kSlices, p += kSlices)
        crc = UpdateEightBytes(crc, p);
    for (; length > 0; --length, ++p)
        crc = UpdateByte(crc, *p);
    return crc;
}
