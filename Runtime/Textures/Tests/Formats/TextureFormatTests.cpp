#include "Runtime/GfxDevice/TextureFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {
struct FormatCase
{
    int format;
    bool compressed;
    bool crunch;
    bool atc;
    int alignment;
};

TEST(TextureFormatPredicates, ClassifyTheFamilies)
{
    const std::vector<FormatCase> cases = {
        {4, false, false, false, 1},  {9, false, false, false, 1},  {10, true, false, false, 4},
        {12, true, false, false, 4},  {13, false, false, false, 1}, {27, false, false, false, 1},
        {28, true, true, false, 4},   {29, true, true, false, 4},   {30, true, false, false, 16},
        {31, true, false, false, 16}, {32, true, false, false, 8},  {33, true, false, false, 8},
        {34, true, false, false, 4},  {35, true, false, true, 4},   {36, true, false, true, 4},
        {37, false, false, false, 1}, {40, false, false, false, 1}, {41, true, false, false, 4},
        {47, true, false, false, 4},  {48, true, false, false, 4},  {49, true, false, false, 1},
        {59, true, false, false, 1},  {60, false, false, false, 1}, {-1, false, false, false, 1},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(IsCompressedTextureFormat(c.format), c.compressed) << c.format;
        EXPECT_EQ(IsCrunchTextureFormat(c.format), c.crunch) << c.format;
        EXPECT_EQ(IsATCTextureFormat(c.format), c.atc) << c.format;
        EXPECT_EQ(GetFormatBlockAlignment(c.format), c.alignment) << c.format;
    }
}

TEST(TextureFormatPredicates, AlphaFormatsAreExactlyTheListedCodes)
{
    const std::vector<int> alpha = {1,  2,  4,  5,  6,  9,  11, 12, 13, 14, 17, 20,
                                    29, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59};
    for (int format = -1; format <= 62; ++format) {
        const bool expected = std::find(alpha.begin(), alpha.end(), format) != alpha.end();
        EXPECT_EQ(IsAlphaTextureFormat(format), expected) << format;
    }
}

TEST(TextureFormatPredicates, DepthRenderTextureFormatsDifferFromTextureCodes)
{
    EXPECT_TRUE(IsDepthRenderTextureFormat(kRTFormatDepth));
    EXPECT_TRUE(IsDepthRenderTextureFormat(kRTFormatShadowMap));
    EXPECT_FALSE(IsDepthRenderTextureFormat(kRTFormatARGBHalf));
    // Code 9: the device's default HDR render format, a 16-bit single channel texture.
    EXPECT_FALSE(IsDepthRenderTextureFormat(kRTFormatDefaultHDR));
    EXPECT_EQ(GetBytesPerPixel(kTexFormatR16), 2);
}

struct SizeCase
{
    int width;
    int height;
    int format;
    size_t imageBytes;
    size_t rowBytes;
};

TEST(TextureFormatSizes, ImagesAndRowsOfEveryFamily)
{
    const std::vector<SizeCase> cases = {
        {4, 4, kTexFormatRGBA32, 64, 16},
        {3, 5, kTexFormatRGB24, 45, 9},
        {1, 1, kTexFormatDXT1, 8, 8},
        {5, 5, kTexFormatDXT5, 64, 32},
        {8, 8, kTexFormatDXT1Crunched, 32, 16},
        {4, 4, kTexFormatPVRTC_RGB2, 32, 0},
        {32, 32, kTexFormatPVRTC_RGBA2, 256, 0},
        {4, 4, kTexFormatPVRTC_RGB4, 32, 0},
        {4, 4, kTexFormatETC_RGB4, 8, 8},
        {4, 4, kTexFormatATC_RGBA8, 16, 16},
        {8, 4, kTexFormatEAC_RG, 32, 32},
        {12, 12, kTexFormatASTC_RGBA_12x12, 16, 16},
        {13, 12, kTexFormatASTC_RGBA_12x12, 32, 32},
        {2, 2, kTexFormatRGB9e5Float, 16, 8},
        {4, 4, 25, 0, 0},
        {4, 4, 60, 0, 0},
        {0, 4, kTexFormatRGBA32, 0, 0},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(ComputeImageSize(c.width, c.height, c.format), c.imageBytes) << c.format << " " << c.width;
        if (c.format < kTexFormatPVRTC_RGB2 || c.format > kTexFormatPVRTC_RGBA4) {
            EXPECT_EQ(ComputeRowBytes(c.width, c.format), c.rowBytes) << c.format << " " << c.width;
        }
    }
}

TEST(TextureFormatSizes, MipChainsHalveToOne)
{
    EXPECT_EQ(CalculateMipMapCount3D(4, 4, 1), 3);
    EXPECT_EQ(CalculateMipMapCount3D(1024, 1, 1), 11);
    EXPECT_EQ(CalculateMipMapCount3D(100, 3, 1), 7);
    EXPECT_EQ(CalculateMipMapCount3D(2, 2, 16), 5);
    EXPECT_EQ(CalculateMipMapCount3D(0, 0, 0), 1);

    int width = 8;
    int height = 2;
    EXPECT_EQ(AdvanceMipLevel(kTexFormatRGBA32, width, height), 64u);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(AdvanceMipLevel(kTexFormatRGBA32, width, height), 16u);
    EXPECT_EQ(AdvanceMipLevel(kTexFormatRGBA32, width, height), 8u);
    EXPECT_EQ(AdvanceMipLevel(kTexFormatRGBA32, width, height), 4u);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    // DXT levels below a block still take a whole block.
    EXPECT_EQ(ComputeMipChainSize(8, 8, kTexFormatDXT1, 4), 32u + 8u + 8u + 8u);
}
} // namespace

namespace {
struct TexelCase
{
    int format;
    std::vector<uint8_t> bytes;
    ColorRGBAf color;
};

TEST(TextureTexels, EachFormatReadsAndWritesItsLayout)
{
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    const std::vector<TexelCase> cases = {
        {kTexFormatAlpha8, {51}, {1, 1, 1, 0.2f}},
        {kTexFormatARGB4444, {0x5F, 0xA0}, {0, 1.0f / 3, 1, 2.0f / 3}},
        {kTexFormatRGB24, {255, 0, 51}, {1, 0, 0.2f, 1}},
        {kTexFormatRGBA32, {255, 0, 51, 102}, {1, 0, 0.2f, 0.4f}},
        {kTexFormatARGB32, {102, 255, 0, 51}, {1, 0, 0.2f, 0.4f}},
        {kTexFormatARGBFloat, floats({0.25f, 2, -1, 0.5f}), {2, -1, 0.5f, 0.25f}},
        {kTexFormatRGB565, {0x1F, 0xF8}, {1, 0, 1, 1}},
        {kTexFormatBGR24, {51, 0, 255}, {1, 0, 0.2f, 1}},
        {kTexFormatRGBA4444, {0xF0, 0x5A}, {1.0f / 3, 2.0f / 3, 1, 0}},
        {kTexFormatBGRA32, {51, 0, 255, 102}, {1, 0, 0.2f, 0.4f}},
        {kTexFormatRHalf, {0x00, 0x3C}, {1, 0, 0, 1}},
        {kTexFormatRGHalf, {0x00, 0x38, 0x00, 0xC0}, {0.5f, -2, 0, 1}},
        {kTexFormatRGBAHalf, {0x00, 0x3C, 0x00, 0x00, 0x00, 0x38, 0x00, 0x40}, {1, 0, 0.5f, 2}},
        {kTexFormatRFloat, floats({3.5f}), {3.5f, 0, 0, 1}},
        {kTexFormatRGFloat, floats({3.5f, -1}), {3.5f, -1, 0, 1}},
        {kTexFormatRGBAFloat, floats({1, 2, 3, 4}), {1, 2, 3, 4}},
        // 1.0 in every channel: mantissa 256 with exponent 16.
        {kTexFormatRGB9e5Float, {0x00, 0x01, 0x02, 0x84}, {1, 1, 1, 1}},
    };
    for (const TexelCase& c : cases) {
        ASSERT_EQ(c.bytes.size(), size_t(GetBytesPerPixel(c.format))) << c.format;
        ColorRGBAf read;
        ASSERT_TRUE(ReadTexelsAsFloat(c.bytes.data(), c.format, &read, 1)) << c.format;
        EXPECT_NEAR(read.r, c.color.r, 1e-6f) << c.format;
        EXPECT_NEAR(read.g, c.color.g, 1e-6f) << c.format;
        EXPECT_NEAR(read.b, c.color.b, 1e-6f) << c.format;
        EXPECT_NEAR(read.a, c.color.a, 1e-6f) << c.format;
        std::vector<uint8_t> written(c.bytes.size(), 0xEE);
        ASSERT_TRUE(WriteTexelsFromFloat(&c.color, c.format, written.data(), 1)) << c.format;
        if (c.format != kTexFormatAlpha8 && c.format != kTexFormatRGB565) {
            EXPECT_EQ(written, c.bytes) << c.format;
        }
    }
    ColorRGBAf color;
    const uint8_t block[16] = {};
    EXPECT_FALSE(ReadTexelsAsFloat(block, kTexFormatDXT1, &color, 1));
    EXPECT_FALSE(CanReadWriteTexels(kTexFormatYUY2));
    EXPECT_FALSE(CanReadWriteTexels(60));
}

TEST(TextureTexels, ConvertPixelRowMatchesTheTexelReadersAndCopiesEqualFormats)
{
    std::vector<uint8_t> rgb(3 * 7);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 37);
    std::vector<uint8_t> rgba(4 * 7, 0);
    ASSERT_TRUE(ConvertPixelRow(rgb.data(), kTexFormatRGB24, rgba.data(), kTexFormatRGBA32, 7));
    for (size_t pixel = 0; pixel < 7; ++pixel) {
        EXPECT_EQ(rgba[pixel * 4], rgb[pixel * 3]);
        EXPECT_EQ(rgba[pixel * 4 + 2], rgb[pixel * 3 + 2]);
        EXPECT_EQ(rgba[pixel * 4 + 3], 255);
    }
    // Through floats into a half format and back.
    std::vector<uint8_t> half(8 * 7);
    ASSERT_TRUE(ConvertPixelRow(rgba.data(), kTexFormatRGBA32, half.data(), kTexFormatRGBAHalf, 7));
    std::vector<uint8_t> bgra(4 * 7);
    ASSERT_TRUE(ConvertPixelRow(half.data(), kTexFormatRGBAHalf, bgra.data(), kTexFormatBGRA32, 7));
    for (size_t pixel = 0; pixel < 7; ++pixel) {
        EXPECT_EQ(bgra[pixel * 4], rgba[pixel * 4 + 2]);
        EXPECT_EQ(bgra[pixel * 4 + 2], rgba[pixel * 4]);
    }
    std::vector<uint8_t> copy(rgb.size(), 0);
    ASSERT_TRUE(ConvertPixelRow(rgb.data(), kTexFormatRGB24, copy.data(), kTexFormatRGB24, 7));
    EXPECT_EQ(copy, rgb);
    EXPECT_FALSE(ConvertPixelRow(rgb.data(), kTexFormatDXT5, copy.data(), kTexFormatRGB24, 1));
    EXPECT_FALSE(ConvertPixelRow(rgb.data(), kTexFormatRGB24, copy.data(), kTexFormatYUY2, 1));
}
} // namespace
