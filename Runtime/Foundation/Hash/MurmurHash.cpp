#include "Runtime/Foundation/Hash/MurmurHash.h"

#include "Runtime/Foundation/Hash/UnalignedLoad.h"

#include <bit>

namespace {
constexpr uint32_t kMurmur2M = 0x5BD1E995u;
constexpr int kMurmur2R = 24;

void Murmur2Mix(uint32_t& h, uint32_t k)
{
    k *= kMurmur2M;
    k ^= k >> kMurmur2R;
    k *= kMurmur2M;
    h *= kMurmur2M;
    h ^= k;
}

// The last 0-3 bytes as one little-endian word.
uint32_t TailWord(const uint8_t* tail, size_t count)
{
    uint32_t word = 0;
    for (size_t i = count; i > 0; --i)
        word = (word << 8) | tail[i - 1];
    return word;
}

uint32_t Murmur3Scramble(uint32_t k)
{
    k *= 0xCC9E2D51u;
    k = std::rotl(k, 15);
    return k * 0x1B873593u;
}

uint32_t Murmur3FinalMix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
} // namespace

uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    const size_t blockCount = length / 4;
    uint32_t h = seed;
    for (size_t i = 0; i < blockCount; ++i)
        Murmur2Mix(h, LoadUnaligned32(data + i * 4));
    Murmur2Mix(h, TailWord(data + blockCount * 4, length & 3));
    Murmur2Mix(h, static_cast<uint32_t>(length)); // the 32-bit length, as the stored hashes were made
    h ^= h >> 13;
    h *= kMurmur2M;
    h ^= h >> 15;
    return h;
}

uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed)
{
    constexpr uint64_t m = 0xC6A4A7935BD1E995ull;
    constexpr int r = 47;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    const size_t blockCount = length / 8;
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
    for (size_t i = 0; i < blockCount; ++i) {
        uint64_t k = LoadUnaligned64(data + i * 8);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const uint8_t* tail = data + blockCount * 8;
    const size_t tailCount = length & 7;
    if (tailCount != 0) {
        uint64_t word = 0;
        for (size_t i = tailCount; i > 0; --i)
            word = (word << 8) | tail[i - 1];
        h ^= word;
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

void MurmurHash3_x86_32(const void* bytes, size_t length, uint32_t seed, uint32_t* out)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    const size_t blockCount = length / 4;
    uint32_t h = seed;
    for (size_t i = 0; i < blockCount; ++i) {
        h ^= Murmur3Scramble(LoadUnaligned32(data + i * 4));
        h = std::rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    if ((length & 3) != 0)
        h ^= Murmur3Scramble(TailWord(data + blockCount * 4, length & 3));
    h ^= static_cast<uint32_t>(length);
    *out = Murmur3FinalMix(h);
}
