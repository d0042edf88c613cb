#include "Runtime/Foundation/Hash/SpookyHash.h"

#include "Runtime/Foundation/Hash/UnalignedLoad.h"

#include <bit>
#include <cstring>

namespace {
constexpr uint64_t kSpookyConstant = 0xDEADBEEFDEADBEEFull;
constexpr size_t kStateWords = 12;
constexpr size_t kSpookyBlockSize = kStateWords * 8; // 96 bytes
constexpr size_t kShortLimit = 2 * kSpookyBlockSize; // 192 bytes

void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    static constexpr int kRotations[12] = {50, 52, 30, 41, 54, 48, 38, 37, 62, 34, 5, 36};
    uint64_t* h[4] = {&h0, &h1, &h2, &h3};
    // Step i rotates word (i + 2) % 4, adds the next word to it and folds it into the one after that.
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i) {
        uint64_t& a = *h[(i + 2) % 4];
        a = std::rotl(a, kRotations[i]);
        a += *h[(i + 3) % 4];
        *h[i % 4] ^= a;
    }
}

void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    static constexpr int kRotations[11] = {15, 52, 26, 51, 28, 9, 47, 54, 32, 25, 63};
    uint64_t* h[4] = {&h0, &h1, &h2, &h3};
    // Step i: word (i + 3) % 4 takes in word (i + 2) % 4, which is then rotated and added back.
#pragma GCC unroll 11
    for (int i = 0; i < 11; ++i) {
        uint64_t& target = *h[(i + 3) % 4];
        uint64_t& source = *h[(i + 2) % 4];
        target ^= source;
        source = std::rotl(source, kRotations[i]);
        target += source;
    }
}

void Short(const uint8_t* data, size_t length, uint64_t* firstHalf, uint64_t* secondHalf)
{
    size_t remainder = length % 32;
    uint64_t a = *firstHalf;
    uint64_t b = *secondHalf;
    uint64_t c = kSpookyConstant;
    uint64_t d = kSpookyConstant;

    if (length > 15) {
        const uint8_t* end = data + (length / 32) * 32;
        for (; data < end; data += 32) {
            c += LoadUnaligned64(data);
            d += LoadUnaligned64(data + 8);
            ShortMix(a, b, c, d);
            a += LoadUnaligned64(data + 16);
            b += LoadUnaligned64(data + 24);
        }
        if (remainder >= 16) {
            c += LoadUnaligned64(data);
            d += LoadUnaligned64(data + 8);
            ShortMix(a, b, c, d);
            data += 16;
            remainder -= 16;
        }
    }

    // The last 0-15 bytes go into c (first eight) and d (the rest) little-endian, with the length on top of d.
    d += static_cast<uint64_t>(length) << 56;
    if (remainder == 0) {
        c += kSpookyConstant;
        d += kSpookyConstant;
    } else if (remainder >= 12) {
        for (size_t i = remainder; i > 12; --i)
            d += static_cast<uint64_t>(data[i - 1]) << ((i - 9) * 8);
        d += LoadUnaligned32(data + 8);
        c += LoadUnaligned64(data);
    } else if (remainder >= 8) {
        for (size_t i = remainder; i > 8; --i)
            d += static_cast<uint64_t>(data[i - 1]) << ((i - 9) * 8);
        c += LoadUnaligned64(data);
    } else if (remainder >= 4) {
        for (size_t i = remainder; i > 4; --i)
            c += static_cast<uint64_t>(data[i - 1]) << ((i - 1) * 8);
        c += LoadUnaligned32(data);
    } else {
        for (size_t i = remainder; i > 0; --i)
            c += static_cast<uint64_t>(data[i - 1]) << ((i - 1) * 8);
    }
    ShortEnd(a, b, c, d);
    *firstHalf = a;
    *secondHalf = b;
}

struct LongState
{
    uint64_t h[kStateWords];
};

void Mix(const uint8_t* block, LongState& s)
{
    static constexpr int kRotations[kStateWords] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
    uint64_t* h = s.h;
#pragma GCC unroll 12
    for (size_t i = 0; i < kStateWords; ++i) {
        h[i] += LoadUnaligned64(block + i * 8);
        h[(i + 2) % kStateWords] ^= h[(i + 10) % kStateWords];
        h[(i + 11) % kStateWords] ^= h[i];
        h[i] = std::rotl(h[i], kRotations[i]);
        h[(i + 11) % kStateWords] += h[(i + 1) % kStateWords];
    }
}

void EndPartial(LongState& s)
{
    static constexpr int kRotations[kStateWords] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    uint64_t* h = s.h;
#pragma GCC unroll 12
    for (size_t i = 0; i < kStateWords; ++i) {
        h[(i + 11) % kStateWords] += h[(i + 1) % kStateWords];
        h[(i + 2) % kStateWords] ^= h[(i + 11) % kStateWords];
        h[(i + 1) % kStateWords] = std::rotl(h[(i + 1) % kStateWords], kRotations[i]);
    }
}

void End(const uint8_t* block, LongState& s)
{
    for (size_t i = 0; i < kStateWords; ++i)
        s.h[i] += LoadUnaligned64(block + i * 8);
    EndPartial(s);
    EndPartial(s);
    EndPartial(s);
}

void Long(const uint8_t* data, size_t length, uint64_t* firstHalf, uint64_t* secondHalf)
{
    LongState s;
    for (size_t i = 0; i < kStateWords; i += 3) {
        s.h[i] = *firstHalf;
        s.h[i + 1] = *secondHalf;
        s.h[i + 2] = kSpookyConstant;
    }
    const size_t wholeBytes = (length / kSpookyBlockSize) * kSpookyBlockSize;
    for (size_t offset = 0; offset < wholeBytes; offset += kSpookyBlockSize)
        Mix(data + offset, s);

    // The partial last block is zero-padded and carries its byte count in its last byte.
    uint8_t last[kSpookyBlockSize] = {};
    const size_t remainder = length - wholeBytes;
    if (remainder != 0)
        std::memcpy(last, data + wholeBytes, remainder);
    last[kSpookyBlockSize - 1] = static_cast<uint8_t>(remainder);
    End(last, s);
    *firstHalf = s.h[0];
    *secondHalf = s.h[1];
}
} // namespace

void SpookyHash128(const void* bytes, size_t length, uint64_t* firstHalf, uint64_t* secondHalf)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    if (length < kShortLimit)
        Short(data, length, firstHalf, secondHalf);
    else
        Long(data, length, firstHalf, secondHalf);
}
