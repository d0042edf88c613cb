#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Words of archive data in a random order, the same in every run: LZ4 shrinks it to about a third, LZMA further.
inline std::vector<uint8_t> WordText(size_t size)
{
    static const char* const kWords[] = {"asset ", "bundle ", "archive ", "block ", "shader ", "mesh ", "\n"};
    std::vector<uint8_t> text;
    text.reserve(size + 16);
    uint32_t state = 2463534242u;
    while (text.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        for (const char* c = kWords[state % 7]; *c != '\0'; ++c)
            text.push_back(static_cast<uint8_t>(*c));
    }
    text.resize(size);
    return text;
}
