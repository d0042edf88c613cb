#include "Runtime/Foundation/Hash/CRC32.h"

#include "Runtime/Foundation/Hash/UnalignedLoad.h"

#include <zlib.h>

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

uint32_t UpdateWithTables(uint32_t crc, const uint8_t* p, size_t length)
{
    for (; length >= kSlices; length -= kSlices, p += kSlices)
        crc = UpdateEightBytes(crc, p);
    for (; length > 0; --length, ++p)
        crc = UpdateByte(crc, *p);
    return crc;
}

#if defined(__x86_64__)
// Archive conversion spent a sixth of its thread in zlib's CRC (about 3.4 GB/s); carry-less multiplication folds
// 64 bytes a step at several times that. The constants are powers of x modulo the polynomial, bit-reflected:
// x^(4*128+32) and x^(4*128-32) fold four lanes by 512 bits, x^(128+32) and x^(128-32) one lane by 128 bits,
// x^64 folds 64 bits into 32, and the last pair is the polynomial and its Barrett quotient.
constexpr size_t kFoldMinimum = 64;

[[gnu::target("pclmul,sse4.1")]] __m128i FoldLane(__m128i lane, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// length is at least kFoldMinimum and a multiple of 16.
[[gnu::target("pclmul,sse4.1")]] uint32_t UpdateByFolding(uint32_t crc, const uint8_t* p, size_t length)
{
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i fourLanes = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i oneLane = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i to32 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    length -= 64;
    for (; length >= 64; p += 64, length -= 64) {
        x1 = FoldLane(x1, fourLanes, load(p));
        x2 = FoldLane(x2, fourLanes, load(p + 16));
        x3 = FoldLane(x3, fourLanes, load(p + 32));
        x4 = FoldLane(x4, fourLanes, load(p + 48));
    }
    x1 = FoldLane(x1, oneLane, x2);
    x1 = FoldLane(x1, oneLane, x3);
    x1 = FoldLane(x1, oneLane, x4);
    for (; length >= 16; p += 16, length -= 16)
        x1 = FoldLane(x1, oneLane, load(p));

    // 128 bits to 64, 64 to 32, then the Barrett reduction to the remainder.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, oneLane, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), to32, 0x00));
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, quotient), 1));
}

const bool g_CanFold = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
#endif
} // namespace

uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
#if defined(__x86_64__)
    if (g_CanFold && length >= kFoldMinimum) {
        const size_t folded = length & ~size_t(15);
        return UpdateWithTables(UpdateByFolding(crc, p, folded), p + folded, length - folded);
    }
#endif
    if (length >= kZlibThreshold) // zlib works on the complemented register
        return ~static_cast<uint32_t>(crc32_z(~crc & 0xFFFFFFFFu, p, length));
    return UpdateWithTables(crc, p, length);
}
