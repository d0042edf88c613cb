#include "Platform/Win32/BitmapFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace bitmap_file_tests {
namespace {
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A bitmap file whose pixel (x, y from the top) is colour(x, y).
std::vector<uint8_t> MakeBitmap(int width, int height, int bits, bool topDown,
                                const std::function<uint32_t(int, int)>& colour)
{
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    std::vector<uint8_t> bytes(54 + stride * size_t(height), 0xEE);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    Put32(bytes, 10, 54);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, static_cast<uint32_t>(width));
    Put32(bytes, 22, static_cast<uint32_t>(topDown ? -height : height));
    Put16(bytes, 26, 1);
    Put16(bytes, 28, static_cast<uint16_t>(bits));
    Put32(bytes, 30, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bytes.data() + 54 + stride * size_t(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* pixel = row + size_t(x) * (bits / 8);
            pixel[0] = c & 0xFF;
            pixel[1] = (c >> 8) & 0xFF;
            pixel[2] = (c >> 16) & 0xFF;
        }
    }
    return bytes;
}

uint32_t Pattern(int x, int y)
{
    return uint32_t(x * 12) << 16 | uint32_t(y * 25) << 8 | uint32_t(x + y);
}
} // namespace

TEST(BitmapFile, ReadsBottomUpAndTopDownImagesOfBothDepths)
{
    for (int bits : {24, 32})
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
            // Width 3 leaves a padded row at 24 bits.
            const std::vector<uint8_t> bytes = MakeBitmap(3, 2, bits, topDown, &Pattern);
            BitmapImage image;
            ASSERT_TRUE(ReadBitmap(bytes.data(), bytes.size(), image));
            ASSERT_EQ(image.width, 3);
            ASSERT_EQ(image.height, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(image.pixels[size_t(y * 3 + x)], Pattern(x, y)) << x << "," << y;
        }
}

TEST(BitmapFile, RefusesWhatItCannotShowSafely)
{
    const std::vector<uint8_t> good = MakeBitmap(4, 4, 24, false, &Pattern);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"not BM", [](std::vector<uint8_t>& b) { b[1] = 'A'; }},
        {"truncated header", [](std::vector<uint8_t>& b) { b.resize(40); }},
        {"truncated pixels", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"16 bits", [](std::vector<uint8_t>& b) { Put16(b, 28, 16); }},
        {"8 bits", [](std::vector<uint8_t>& b) { Put16(b, 28, 8); }},
        {"compressed", [](std::vector<uint8_t>& b) { Put32(b, 30, 1); }},
        {"two planes", [](std::vector<uint8_t>& b) { Put16(b, 26, 2); }},
        {"small info header", [](std::vector<uint8_t>& b) { Put32(b, 14, 12); }},
        {"info header past the end", [](std::vector<uint8_t>& b) { Put32(b, 14, 0xFFFFFFF0u); }},
        {"width 0", [](std::vector<uint8_t>& b) { Put32(b, 18, 0); }},
        {"negative width", [](std::vector<uint8_t>& b) { Put32(b, 18, 0xFFFFFFFCu); }},
        {"width 8193", [](std::vector<uint8_t>& b) { Put32(b, 18, 8193); }},
        {"height 0", [](std::vector<uint8_t>& b) { Put32(b, 22, 0); }},
        {"height of the smallest int", [](std::vector<uint8_t>& b) { Put32(b, 22, 0x80000000u); }},
        {"pixels past the end", [](std::vector<uint8_t>& b) { Put32(b, 10, static_cast<uint32_t>(b.size() - 8)); }},
        {"pixels inside the header", [](std::vector<uint8_t>& b) { Put32(b, 10, 20); }},
        {"offset far away", [](std::vector<uint8_t>& b) { Put32(b, 10, 0xFFFFFFFFu); }},
        {"rows beyond the data", [](std::vector<uint8_t>& b) { Put32(b, 22, 8192); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        BitmapImage image;
        image.width = 7;
        EXPECT_FALSE(ReadBitmap(bytes.data(), bytes.size(), image)) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
    BitmapImage image;
    EXPECT_TRUE(ReadBitmap(good.data(), good.size(), image));
    EXPECT_FALSE(ReadBitmap(nullptr, 100, image));
}

TEST(BitmapFile, LoadsRegularFilesOnlyAndScalesToAHeight)
{
    char folder[] = "/tmp/bitmap-file-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/banner.bmp";
    const std::vector<uint8_t> bytes = MakeBitmap(20, 10, 24, false, &Pattern);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    BitmapImage image;
    EXPECT_TRUE(LoadBitmapFile(path.c_str(), image));
    EXPECT_EQ(image.pixels.size(), 200u);
    EXPECT_FALSE(LoadBitmapFile(folder, image));
    EXPECT_FALSE(LoadBitmapFile((std::string(folder) + "/missing.bmp").c_str(), image));
    EXPECT_FALSE(LoadBitmapFile(nullptr, image));
    unlink(path.c_str());
    rmdir(folder);

    ReadBitmap(bytes.data(), bytes.size(), image);
    // trunc(25 / 10 * 20 + 0.5) = 50.
    const BitmapImage scaled = ScaleBitmapToHeight(image, 25);
    EXPECT_EQ(scaled.width, 50);
    EXPECT_EQ(scaled.height, 25);
    EXPECT_EQ(scaled.pixels.front(), Pattern(0, 0));
    EXPECT_EQ(scaled.pixels.back(), Pattern(19, 9));
    EXPECT_EQ(ScaleBitmapToHeight(image, 7).width, 14); // 14.5 in single precision: trunc(14.5) = 14
    // A one-pixel strip scaled tall stays within the side limit.
    BitmapImage strip;
    strip.width = kMaxBitmapSide;
    strip.height = 1;
    strip.pixels.assign(size_t(kMaxBitmapSide), 0x123456);
    EXPECT_EQ(ScaleBitmapToHeight(strip, 100).width, kMaxBitmapSide);
}
} // namespace bitmap_file_tests
