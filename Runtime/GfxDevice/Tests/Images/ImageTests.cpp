#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// An RGBA32 image whose texel (x, y) is (x, y, 10 * x + y, 255).
void FillCoordinates(Image& image)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            uint8_t* texel = image.GetRowPtr(y) + x * 4;
            texel[0] = uint8_t(x);
            texel[1] = uint8_t(y);
            texel[2] = uint8_t(10 * x + y);
            texel[3] = 255;
        }
}
} // namespace

TEST(ImageBuffer, KeepsDataOnlyForPositiveSizesAndImageFormats)
{
    uint8_t pixels[64] = {};
    struct Case
    {
        int width, height, format;
        bool kept;
    };
    const Case cases[] = {{2, 2, 1, true},    {2, 2, 8, true},  {2, 2, 13, true}, {2, 2, 21, true},  {2, 2, 23, true},
                          {2, 2, 1000, true}, {2, 2, 0, false}, {2, 2, 9, false}, {2, 2, 10, false}, {2, 2, 22, false},
                          {2, 2, 24, false},  {0, 2, 4, false}, {2, -1, 4, false}};
    for (const Case& c : cases) {
        const ImageBuffer view(c.width, c.height, 8, c.format, pixels);
        EXPECT_EQ(view.IsValid(), c.kept) << c.width << "x" << c.height << " format " << c.format;
    }
}

TEST(ImageBuffer, BlitConvertsAndNeedsDataOnBothSides)
{
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    uint8_t rgba[8] = {};
    ImageBuffer destination(2, 1, 8, kTexFormatRGBA32, rgba);
    ImageBuffer::BlitImage(destination, ImageBuffer(2, 1, 6, kTexFormatRGB24, nullptr), 0);
    EXPECT_EQ(rgba[0], 0);
    ImageBuffer::BlitImage(destination, ImageBuffer(2, 1, 6, kTexFormatRGB24, const_cast<uint8_t*>(rgb)), 0);
    const uint8_t expected[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_EQ(std::memcmp(rgba, expected, 8), 0);
}

TEST(ImageBuffer, BlitAtOffsetIsClippedToBothImages)
{
    Image destination(4, 4, kTexFormatRGBA32);
    destination.ClearImage(PackedColor32(9, 9, 9, 9));
    Image source(3, 3, kTexFormatRGBA32);
    FillCoordinates(source);
    destination.BlitImage(2, -1, source);
    // Source rows 1 and 2 land on rows 0 and 1, source columns 0 and 1 on columns 2 and 3.
    EXPECT_EQ(destination.GetRowPtr(0)[2 * 4 + 1], 1);
    EXPECT_EQ(destination.GetRowPtr(1)[3 * 4 + 0], 1);
    EXPECT_EQ(destination.GetRowPtr(1)[3 * 4 + 1], 2);
    EXPECT_EQ(destination.GetRowPtr(2)[2 * 4], 9);
    EXPECT_EQ(destination.GetRowPtr(0)[1 * 4], 9);
    // Entirely outside: nothing changes.
    destination.BlitImage(4, 0, source);
    destination.BlitImage(-3, 0, source);
    EXPECT_EQ(destination.GetRowPtr(3)[0], 9);
}

TEST(ImageBuffer, ClearFlipAndCopy)
{
    Image image(2, 3, kTexFormatRGB24);
    image.ClearImage(PackedColor32(7, 8, 9, 10));
    EXPECT_EQ(image.GetRowPtr(2)[3], 7);
    EXPECT_EQ(image.GetRowPtr(2)[5], 9);

    Image rows(1, 3, kTexFormatRGBA32);
    FillCoordinates(rows);
    rows.FlipImageY();
    EXPECT_EQ(rows.GetRowPtr(0)[1], 2);
    EXPECT_EQ(rows.GetRowPtr(1)[1], 1);
    EXPECT_EQ(rows.GetRowPtr(2)[1], 0);

    Image copy(1, 3, kTexFormatRGBA32);
    EXPECT_TRUE(copy.CopyImage(rows));
    EXPECT_EQ(std::memcmp(copy.GetImageData(), rows.GetImageData(), 12), 0);
    Image other(1, 3, kTexFormatRGB24);
    EXPECT_FALSE(other.CopyImage(rows));
}

TEST(Image, ReformatConvertsInPlace)
{
    Image image(2, 2, kTexFormatRGBA32);
    FillCoordinates(image);
    image.Reformat(2, 2, kTexFormatRGB24);
    EXPECT_EQ(image.GetFormat(), kTexFormatRGB24);
    EXPECT_EQ(image.GetRowBytes(), 6);
    EXPECT_EQ(image.GetRowPtr(1)[3], 1);
    EXPECT_EQ(image.GetRowPtr(1)[4], 1);
    EXPECT_EQ(image.GetRowPtr(1)[5], 11);
    image.Reformat(3, 1, kTexFormatRGB24);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetRowPtr(0)[3], 1);
    EXPECT_EQ(image.GetRowPtr(0)[6], 0);
}

TEST(Image, SetImageKeepsMemoryOnlyWhenTheSizeAllows)
{
    Image source(4, 2, kTexFormatRGBA32);
    FillCoordinates(source);
    Image image;
    EXPECT_FALSE(image.IsValid());
    image.SetImage(source, true);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetRowBytes(), 16);
    EXPECT_EQ(std::memcmp(image.GetImageData(), source.GetImageData(), 32), 0);
    const uint8_t* memory = image.GetImageData();

    // Smaller: kept without exact size.
    Image smaller(2, 2, kTexFormatRGBA32);
    FillCoordinates(smaller);
    image.SetImage(smaller, false);
    EXPECT_EQ(image.GetImageData(), memory);
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetRowBytes(), 8);
    EXPECT_EQ(image.GetRowPtr(1)[4], 1);

    // Same bytes, other shape: kept with exact size.
    Image same(2, 2, kTexFormatRGBA32);
    image.SetImage(same, true);
    EXPECT_EQ(image.GetImageData(), memory);

    // An unaccepted format leaves the image without memory; its own pixels are never copied into themselves.
    image.SetImage(ImageBuffer(3, 3, 0, kTexFormatDXT1, nullptr), true);
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetFormat(), kTexFormatDXT1);
    image.SetImage(image, true);
    EXPECT_EQ(image.GetWidth(), 3);
}

TEST(ImageBuffer, ScaledBlitCoversTheWholeDestinationInItsFormat)
{
    // A 4 x 4 RGB24 image: the left half red, the right half blue.
    std::vector<uint8_t> rgb(4 * 4 * 3, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            rgb[size_t(y * 4 + x) * 3 + (x < 2 ? 0 : 2)] = 255;
    const ImageBuffer source(4, 4, 12, kTexFormatRGB24, rgb.data());
    uint8_t rgba[2 * 2 * 4] = {};
    ImageBuffer destination(2, 2, 8, kTexFormatRGBA32, rgba);
    ImageBuffer::BlitImage(destination, source, ImageBuffer::kBlitScaled);
    // The filter softens the edge between the halves, by less than a fifth.
    const uint8_t expected[] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    for (size_t i = 0; i < sizeof(expected); ++i)
        EXPECT_NEAR(rgba[i], expected[i], 48) << i;

    // Upward too, and the plain mode still copies only the shared corner.
    uint8_t large[8 * 8 * 4] = {};
    ImageBuffer enlarged(8, 8, 32, kTexFormatRGBA32, large);
    ImageBuffer::BlitImage(enlarged, source, ImageBuffer::kBlitScaled);
    EXPECT_NEAR(large[0], 255, 16);
    EXPECT_NEAR(large[7 * 4 + 2], 255, 16);
    EXPECT_NEAR(large[(7 * 8 + 7) * 4 + 2], 255, 16);
    EXPECT_EQ(large[(7 * 8 + 7) * 4 + 3], 255);
    uint8_t plain[8 * 8 * 4] = {};
    ImageBuffer copied(8, 8, 32, kTexFormatRGBA32, plain);
    ImageBuffer::BlitImage(copied, source, 0);
    EXPECT_EQ(plain[7 * 4 + 3], 0);
}
