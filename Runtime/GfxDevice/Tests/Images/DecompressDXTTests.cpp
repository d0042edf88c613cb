#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {
using Texel = std::array<uint8_t, 4>;

// The first four texels of the top row of a decoded 4 x 4 level.
std::vector<Texel> DecodeFirstRow(int format, const std::vector<uint8_t>& block)
{
    std::vector<uint8_t> rgba(4 * 4 * 4, 0xAB);
    ImageBuffer destination(4, 4, 16, kTexFormatRGBA32, rgba.data());
    EXPECT_TRUE(DecompressDXT(format, 4, 4, block.data(), block.size(), destination));
    std::vector<Texel> row(4);
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 4; ++c)
            row[size_t(x)][size_t(c)] = rgba[size_t(x * 4 + c)];
    return row;
}
} // namespace

TEST(DecompressDXT, KnownBlocksDecodeToHandComputedColours)
{
    struct Case
    {
        const char* what;
        int format;
        std::vector<uint8_t> block;
        std::vector<Texel> firstRow;
    };
    const Case cases[] = {
        // Red over blue: four colours, thirds between them.
        {"DXT1 four colours", kTexFormatDXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        // Blue not above red: the midpoint and transparent black.
        {"DXT1 three colours", kTexFormatDXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        // Explicit 4-bit alpha (0, 15, 8, 0); the colour block always has four colours, even black over green.
        {"DXT3", kTexFormatDXT3, {0xF0, 0x08, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xE0, 0x07, 0xE4, 0, 0, 0},
         {{0, 0, 0, 0}, {0, 255, 0, 255}, {0, 85, 0, 136}, {0, 170, 0, 0}}},
        // Eight alphas between 255 and 0: indices 0, 1, 2 and 7.
        {"DXT5 eight alphas", kTexFormatDXT5, {255, 0, 0x88, 0x0E, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
         {{255, 255, 255, 255}, {255, 255, 255, 0}, {255, 255, 255, 218}, {255, 255, 255, 36}}},
        // Six alphas plus 0 and 255: indices 2, 6, 7 and 0.
        {"DXT5 six alphas", kTexFormatDXT5, {0, 255, 0xF2, 0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
         {{255, 255, 255, 51}, {255, 255, 255, 0}, {255, 255, 255, 255}, {255, 255, 255, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeFirstRow(c.format, c.block), c.firstRow) << c.what;
}

TEST(DecompressDXT, SmallLevelDecodesItsOneBlockAndWritesOnlyItsTexels)
{
    const std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    std::vector<uint8_t> rgba(4 * 4 * 4, 0xAB);
    ImageBuffer destination(4, 4, 16, kTexFormatRGBA32, rgba.data());
    ASSERT_TRUE(DecompressDXT(kTexFormatDXT1, 2, 2, block.data(), block.size(), destination));
    const std::vector<uint8_t> top = {255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8), top);
    // The block's second row holds index 0 throughout: the first colour.
    const std::vector<uint8_t> second = {255, 0, 0, 255, 255, 0, 0, 255};
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 16, rgba.begin() + 24), second);
    for (size_t i = 8; i < 16; ++i)
        EXPECT_EQ(rgba[i], 0xAB) << i;
    for (size_t i = 32; i < rgba.size(); ++i)
        EXPECT_EQ(rgba[i], 0xAB) << i;
}

TEST(DecompressDXT, RefusesWithoutReadingWhatItCannotDecode)
{
    struct Case
    {
        const char* what;
        int format;
        int width;
        int height;
        size_t sourceBytes; // allocated exactly, so reading past it shows under the address checker
        int destinationWidth;
        int destinationHeight;
        int destinationFormat;
        bool accepted;
    };
    const Case cases[] = {
        {"one DXT1 block", kTexFormatDXT1, 4, 4, 8, 4, 4, kTexFormatRGBA32, true},
        {"2 x 2 takes a full block", kTexFormatDXT1, 2, 2, 8, 2, 2, kTexFormatRGBA32, true},
        {"2 x 2 short of its block", kTexFormatDXT1, 2, 2, 7, 4, 4, kTexFormatRGBA32, false},
        {"5 x 5 needs four blocks", kTexFormatDXT1, 5, 5, 31, 5, 5, kTexFormatRGBA32, false},
        {"DXT5 one byte short", kTexFormatDXT5, 4, 4, 15, 4, 4, kTexFormatRGBA32, false},
        {"DXT3 complete", kTexFormatDXT3, 8, 4, 32, 8, 4, kTexFormatRGBA32, true},
        {"foreign format", kTexFormatRGBA32, 4, 4, 64, 4, 4, kTexFormatRGBA32, false},
        {"other block format", kTexFormatETC_RGB4, 4, 4, 8, 4, 4, kTexFormatRGBA32, false},
        {"empty width", kTexFormatDXT1, 0, 4, 8, 4, 4, kTexFormatRGBA32, false},
        {"negative height", kTexFormatDXT1, 4, -4, 8, 4, 4, kTexFormatRGBA32, false},
        {"destination too narrow", kTexFormatDXT1, 4, 4, 8, 3, 4, kTexFormatRGBA32, false},
        {"destination not RGBA32", kTexFormatDXT1, 4, 4, 8, 4, 4, kTexFormatRGB24, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> source(c.sourceBytes, 0x5A);
        std::vector<uint8_t> rgba(size_t(c.destinationWidth) * size_t(c.destinationHeight) * 4, 0);
        ImageBuffer destination(c.destinationWidth, c.destinationHeight, c.destinationWidth * 4, c.destinationFormat,
                                rgba.data());
        EXPECT_EQ(DecompressDXT(c.format, c.width, c.height, source.data(), source.size(), destination), c.accepted)
            << c.what;
    }
    ImageBuffer none;
    const uint8_t block[8] = {};
    EXPECT_FALSE(DecompressDXT(kTexFormatDXT1, 4, 4, block, sizeof(block), none));
    std::vector<uint8_t> rgba(64);
    ImageBuffer destination(4, 4, 16, kTexFormatRGBA32, rgba.data());
    EXPECT_FALSE(DecompressDXT(kTexFormatDXT1, 4, 4, nullptr, 8, destination));
}
