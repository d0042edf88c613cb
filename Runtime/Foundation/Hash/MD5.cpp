#include "Runtime/Foundation/Hash/MD5.h"

#include <bit>
#include <cstring>

namespace {
constexpr size_t kMD5BlockSize = 64;

// Per-step additive constants (floor(abs(sin(i + 1)) * 2^32)) and rotations of RFC 1321.
constexpr uint32_t kSineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kRotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

} // namespace

void MD5Transform(uint32_t state[4], const uint8_t block[kMD5BlockSize])
{
    uint32_t words[16];
    std::memcpy(words, block, sizeof(words)); // little-endian host
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 64
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        uint32_t f;
        int wordIndex;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            wordIndex = step;
            break;
        case 1:
            f = (d & b) | (~d & c);
            wordIndex = (5 * step + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            wordIndex = (3 * step + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            wordIndex = (7 * step) % 16;
            break;
        }
        const uint32_t rotated = std::rotl(a + f + kSineTable[step] + words[wordIndex], kRotations[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

namespace {
void AddToByteCount(MD5Context* context, size_t length)
{
    const uint64_t total = ((static_cast<uint64_t>(context->count[1]) << 32) | context->count[0]) + length;
    context->count[0] = static_cast<uint32_t>(total);
    context->count[1] = static_cast<uint32_t>(total >> 32);
}
} // namespace

void MD5Init(MD5Context* context)
{
    context->count[0] = 0;
    context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    std::memset(context->buffer, 0, sizeof(context->buffer));
}

void MD5Update(MD5Context* context, const void* bytes, size_t length)
{
    if (length == 0)
        return;
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    const size_t buffered = context->count[0] % kMD5BlockSize;
    AddToByteCount(context, length);

    if (buffered != 0) {
        const size_t room = kMD5BlockSize - buffered;
        if (length < room) {
            std::memcpy(context->buffer + buffered, input, length);
            return;
        }
        std::memcpy(context->buffer + buffered, input, room);
        MD5Transform(context->state, context->buffer);
        input += room;
        length -= room;
    }
    for (; length >= kMD5BlockSize; input += kMD5BlockSize, length -= kMD5BlockSize)
        MD5Transform(context->state, input);
    std::memcpy(context->buffer, input, length);
}

void MD5Final(MD5Context* context, uint8_t digest[16])
{
    const uint64_t bitCount = ((static_cast<uint64_t>(context->count[1]) << 32) | context->count[0]) * 8;
    const size_t buffered = context->count[0] % kMD5BlockSize;
    const size_t padding = buffered < 56 ? 56 - buffered : 120 - buffered;
    uint8_t trailer[kMD5BlockSize + 8] = {0x80};
    for (int i = 0; i < 8; ++i)
        trailer[padding + i] = static_cast<uint8_t>(bitCount >> (8 * i));
    MD5Update(context, trailer, padding + 8);
    std::memcpy(digest, context->state, 16); // little-endian host
}
