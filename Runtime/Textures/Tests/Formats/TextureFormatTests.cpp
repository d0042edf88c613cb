#include "Runtime/GfxDevice/TextureFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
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
