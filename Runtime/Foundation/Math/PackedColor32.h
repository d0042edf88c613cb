#pragma once

#include <cstdint>

// Colour as four bytes r, g, b, a in this order; stored as "ColorRGBA" with one field "rgba".
struct PackedColor32
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr PackedColor32() = default;
    constexpr PackedColor32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    // The colour as 0xRRGGBBAA.
    constexpr uint32_t ToRGBA() const
    {
        return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
    }
    static constexpr PackedColor32 FromRGBA(uint32_t rgba)
    {
        return PackedColor32(uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba));
    }
    // The colour as one word with r in the lowest byte, the layout the integer blends work on.
    constexpr uint32_t ToWord() const
    {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    }
    static constexpr PackedColor32 FromWord(uint32_t word)
    {
        return PackedColor32(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
    }
};

constexpr bool operator==(const PackedColor32& x, const PackedColor32& y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

static_assert(sizeof(PackedColor32) == 4, "PackedColor32 must stay four bytes");

// Scales one 8-bit channel of a packed pixel: min(255, ((pixel & mask) >> shift) * factor / 510) << shift, in
// unsigned 32-bit arithmetic with truncating division.
inline uint32_t ScalePackedChannel(uint32_t pixel, uint32_t factor, uint32_t mask, uint32_t shift)
{
    uint32_t scaled = ((pixel & mask) >> shift) * factor / 510u;
    return (scaled < 255u ? scaled : 255u) << shift;
}

// a + (((b - a) * f) >> 8) per channel for f in 0..256, two channels per multiply in wrapping 32-bit arithmetic:
// red and blue shift down after the product, green and alpha are multiplied already shifted down so the product
// lands in the high byte of each half. f = 255 stops one step short of b; f = 256 reaches it.
constexpr uint32_t LerpPackedWords(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t rb = ((a & 0x00FF00FFu) + ((f * ((b & 0x00FF00FFu) - (a & 0x00FF00FFu))) >> 8)) & 0x00FF00FFu;
    const uint32_t ga = ((a & 0xFF00FF00u) + f * (((b >> 8) & 0x00FF00FFu) - ((a >> 8) & 0x00FF00FFu))) & 0xFF00FF00u;
    return rb | ga;
}

constexpr PackedColor32 LerpPacked(PackedColor32 a, PackedColor32 b, uint32_t f)
{
    return PackedColor32::FromWord(LerpPackedWords(a.ToWord(), b.ToWord(), f));
}
