#include "Runtime/Occlusion/OcclusionEncoding.h"

#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"

#include <cstring>
#include <immintrin.h>

namespace {
void ReverseWord(uint8_t* to, const uint8_t* from)
{
    uint32_t word;
    std::memcpy(&word, from, sizeof(word));
    word = __builtin_bswap32(word);
    std::memcpy(to, &word, sizeof(word));
}

// Eight words at a time with one byte shuffle, where the processor has AVX2, from the first destination word on a
// 32-byte boundary (so that no store splits a cache line); answers the words done.
__attribute__((target("avx2"))) size_t ReverseWordsAvx2(uint8_t* to, const uint8_t* from, size_t count)
{
    size_t index = 0;
    for (; index < count && reinterpret_cast<uintptr_t>(to + index * 4) % 32 != 0; ++index)
        ReverseWord(to + index * 4, from + index * 4);
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4,
                                           11, 10, 9, 8, 15, 14, 13, 12);
    for (; index + 8 <= count; index += 8) {
        const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + index * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + index * 4), _mm256_shuffle_epi8(value, order));
    }
    return index;
}

// Four words at a time otherwise: swap the bytes of each 16-bit half, then the halves of each word.
size_t ReverseWordsSse2(uint8_t* to, const uint8_t* from, size_t count)
{
    size_t index = 0;
    for (; index + 4 <= count; index += 4) {
        __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + index * 4));
        value = _mm_or_si128(_mm_slli_epi16(value, 8), _mm_srli_epi16(value, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + index * 4),
                         _mm_shufflehi_epi16(_mm_shufflelo_epi16(value, 0xB1), 0xB1));
    }
    return index;
}

bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
} // namespace

void ReverseOcclusionWords(void* words, size_t count)
{
    ReverseOcclusionWordsInto(words, words, count);
}

void ReverseOcclusionWordsInto(void* to, const void* from, size_t count)
{
    if (!HasAvx2())
        return ReverseOcclusionWordsPortably(to, from, count);
    uint8_t* target = static_cast<uint8_t*>(to);
    const uint8_t* source = static_cast<const uint8_t*>(from);
    for (size_t index = ReverseWordsAvx2(target, source, count); index < count; ++index)
        ReverseWord(target + index * 4, source + index * 4);
}

void ReverseOcclusionWordsPortably(void* to, const void* from, size_t count)
{
    uint8_t* target = static_cast<uint8_t*>(to);
    const uint8_t* source = static_cast<const uint8_t*>(from);
    for (size_t index = ReverseWordsSse2(target, source, count); index < count; ++index)
        ReverseWord(target + index * 4, source + index * 4);
}

uint32_t KdRankDirectoryWords(uint32_t nodeCount)
{
    return nodeCount / 65536 + (KdLevel2Entries(nodeCount) + 1) / 2 + (KdLevel3Entries(nodeCount) + 3) / 4;
}

float BspPlaneValue(const uint8_t* plane, const float point[3])
{
    const double value = double(OcclusionFloatAt(plane, 0)) * point[0] + double(OcclusionFloatAt(plane, 4)) * point[1] +
                         double(OcclusionFloatAt(plane, 8)) * point[2] + double(OcclusionFloatAt(plane, 12));
    return static_cast<float>(value);
}

int32_t LocateInBsp(const uint8_t* tile, uint32_t node, const float point[3])
{
    const uint8_t* nodes = OcclusionRecordTable(tile, kTileBspNodes);
    const uint8_t* planes = OcclusionRecordTable(tile, kTileBspPlanes);
    if (!nodes || !planes)
        return -1;
    // Children are 16-bit indices: a walk of more steps than that goes round in a circle.
    for (uint32_t step = 0; step <= 0x10000; ++step) {
        const uint8_t* record = nodes + size_t(node) * kBspNodeBytes;
        const uint32_t flags = OcclusionWordAt(record, 0);
        const uint32_t children = OcclusionWordAt(record, 4);
        const bool back = BspPlaneValue(planes + size_t(flags & kBspPlaneMask) * kBspPlaneBytes, point) < 0.0f;
        const uint32_t child = back ? children & 0xFFFF : children >> 16;
        if (flags & (back ? kBspBackLeaf : kBspFrontLeaf))
            return child == kBspNoCell ? -1 : static_cast<int32_t>(child);
        node = child;
    }
    return -1;
}

void UnpackQuantizedBox(const uint8_t* words, uint16_t out[6])
{
    const uint32_t first = OcclusionWordAt(words, 0);
    const uint32_t second = OcclusionWordAt(words, 4);
    const uint32_t third = OcclusionWordAt(words, 8);
    out[0] = static_cast<uint16_t>(first >> 16);
    out[1] = static_cast<uint16_t>(first);
    out[2] = static_cast<uint16_t>(second >> 16);
    out[3] = static_cast<uint16_t>(second);
    out[4] = static_cast<uint16_t>(third >> 16);
    out[5] = static_cast<uint16_t>(third);
}
