#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ScreenReadPermission.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"
#include "Runtime/Textures/Texture2D.h"

#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
// A 3 x 2 picture in file order (top row first): red, green, blue over white, black, half-transparent grey.
const uint8_t kTopDown[2][3][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
                                   {{255, 255, 255, 255}, {0, 0, 0, 255}, {128, 128, 128, 64}}};

// A PNG written straight by the library, rows in file order.
std::vector<uint8_t> WritePNG(const uint8_t* rgba, int width, int height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, rgba, 0, nullptr));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba, 0, nullptr));
    bytes.resize(size);
    return bytes;
}

// Signature, an IHDR chunk claiming the size (8-bit RGBA) and the start of a pixel data chunk with nothing in
// it: enough for the header to be read, no rows at all.
std::vector<uint8_t> HeaderOnlyPNG(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    auto chunk = [&bytes](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t length = uint32_t(data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(length >> shift));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(crc >> shift));
    };
    std::vector<uint8_t> header;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(uint8_t(value >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", {0x78, 0x9c});
    return bytes;
}

// Decodes a PNG with the library into RGBA rows in file order.
std::vector<uint8_t> ReadPNG(const uint8_t* bytes, size_t size, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size))
        return {};
    image.format = PNG_FORMAT_RGBA;
    width = int(image.width);
    height = int(image.height);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}

class ImageCodecTest : public TextureTest
{
protected:
    Texture2D& MakeTexture(int format = kTexFormatRGBA32, int flags = 0)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->InitTexture(4, 4, format, flags);
        return *texture;
    }

    static void ExpectPlaceholder(const Texture2D& texture)
    {
        const TextureImageData* data = texture.GetImageData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetWidth(), kImagePlaceholderSize);
        EXPECT_EQ(data->GetHeight(), kImagePlaceholderSize);
        EXPECT_EQ(data->GetFormat(), kTexFormatRGB24);
        EXPECT_EQ(std::memcmp(data->GetLevelData(0, 0), GetImagePlaceholderPixels(), kImagePlaceholderBytes), 0);
    }

    static PackedColor32 Texel(const Texture2D& texture, int x, int y)
    {
        const ColorRGBAf color = texture.GetPixel(0, x, y);
        return PackedColor32(uint8_t(color.r * 255.0f + 0.5f), uint8_t(color.g * 255.0f + 0.5f),
                             uint8_t(color.b * 255.0f + 0.5f), uint8_t(color.a * 255.0f + 0.5f));
    }
};

TEST_F(ImageCodecTest, NonImageBytesLeaveThePlaceholderAndUploadIt)
{
    const std::vector<std::vector<uint8_t>> inputs = {
        {'G', 'I', 'F', '8', '9', 'a'}, {137, 'P', 'N', 'G'}, {255, 216, 255, 0, 1}, {255}, {137}};
    for (const std::vector<uint8_t>& bytes : inputs) {
        Texture2D& texture = MakeTexture();
        ReportCapture capture;
        EXPECT_FALSE(LoadMemoryBufferIntoTexture(texture, bytes.data(), bytes.size(), 0, false));
        EXPECT_TRUE(capture.Contains("Could not load image (" + std::to_string(bytes.size()) + " bytes)"));
        ExpectPlaceholder(texture);
        EXPECT_TRUE(texture.IsUploaded());
    }
    // No data at all (a failed download): the placeholder without a report, made unreadable on request.
    Texture2D& texture = MakeTexture();
    ReportCapture capture;
    EXPECT_FALSE(LoadImageIntoTexture(texture, nullptr, 0, 0, true));
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(texture.GetImageData(), nullptr);
    EXPECT_FALSE(texture.IsReadable());
    EXPECT_TRUE(texture.IsUnreloadable());
    EXPECT_EQ(texture.GetWidth(), kImagePlaceholderSize);
}

TEST_F(ImageCodecTest, OversizedImagesAreRefusedBeforeAnythingIsDecodedOrAllocated)
{
    // The header alone claims the size: a decoder that went on to allocate or read rows would need 40 GB for the
    // first and finds no pixel data for either.
    struct Case
    {
        uint32_t width, height;
    };
    for (const Case& c : {Case{100000, 100000}, Case{4097, 1}, Case{1, 5000}}) {
        const std::vector<uint8_t> bytes = HeaderOnlyPNG(c.width, c.height);
        Texture2D& texture = MakeTexture();
        ReportCapture capture;
        EXPECT_FALSE(LoadMemoryBufferIntoTexture(texture, bytes.data(), bytes.size(), 0, false));
        const std::string expected = "image of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                     " texels is refused (the largest side allowed is 4096)";
        EXPECT_TRUE(capture.Contains(expected)) << capture.Finish();
        EXPECT_FALSE(capture.Contains("could not be decoded"));
        EXPECT_FALSE(capture.Contains("out of range"));
        ExpectPlaceholder(texture);
    }
}

TEST_F(ImageCodecTest, PNGLoadsWithItsSizeBottomRowFirst)
{
    const std::vector<uint8_t> bytes = WritePNG(&kTopDown[0][0][0], 3, 2);
    Texture2D& texture = MakeTexture(kTexFormatRGBA32, Texture2D::kMipmapMask);
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(texture, bytes.data(), bytes.size(), 0, false));
    EXPECT_EQ(texture.GetWidth(), 3);
    EXPECT_EQ(texture.GetHeight(), 2);
    EXPECT_EQ(texture.GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(texture.GetMipmapCount(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* expected = kTopDown[1 - y][x];
            const PackedColor32 texel = Texel(texture, x, y);
            EXPECT_EQ(texel.r, expected[0]) << x << "," << y;
            EXPECT_EQ(texel.g, expected[1]) << x << "," << y;
            EXPECT_EQ(texel.b, expected[2]) << x << "," << y;
            EXPECT_EQ(texel.a, expected[3]) << x << "," << y;
        }
    EXPECT_EQ(CallsStartingWith("UploadTexture2D").size(), 1u);
}

TEST_F(ImageCodecTest, TheTextureFormatDecidesTheResult)
{
    std::vector<uint8_t> rgba(8 * 8 * 4, 200);
    const std::vector<uint8_t> bytes = WritePNG(rgba.data(), 8, 8);
    struct Case
    {
        int textureFormat;
        int kind;
        bool dxtDevice;
        int result;
    };
    const Case cases[] = {
        {kTexFormatARGB32, 0, true, kTexFormatARGB32}, {kTexFormatRGB24, 2, true, kTexFormatRGB24},
        {kTexFormatDXT5, 2, true, kTexFormatDXT5},     {kTexFormatDXT1, 1, true, kTexFormatDXT1},
        {kTexFormatDXT5, 0, true, kTexFormatRGBA32},   {kTexFormatDXT1, 0, true, kTexFormatRGB24},
        {kTexFormatDXT5, 2, false, kTexFormatRGBA32},  {kTexFormatETC_RGB4, 0, true, kTexFormatRGBA32},
    };
    for (const Case& c : cases) {
        GetGpuCaps().hasS3TCCompression = c.dxtDevice;
        Texture2D& texture = MakeTexture(c.textureFormat, Texture2D::kMipmapMask);
        EXPECT_TRUE(LoadMemoryBufferIntoTexture(texture, bytes.data(), bytes.size(), c.kind, false));
        EXPECT_EQ(texture.GetTextureFormat(), c.result) << c.textureFormat << " kind " << c.kind;
        EXPECT_EQ(texture.GetMipmapCount(), 4);
    }
    GetGpuCaps().hasS3TCCompression = true;
}

TEST_F(ImageCodecTest, JPEGRoundTripKeepsSizeAndRowOrder)
{
    // Top half red, bottom half blue, in the texture's bottom-up rows.
    Texture2D& source = MakeTexture();
    source.InitTexture(16, 16, kTexFormatRGB24, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            source.SetPixel(0, x, y, y < 8 ? ColorRGBAf(0, 0, 1, 1) : ColorRGBAf(1, 0, 0, 1));
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(source.EncodeToJPG(jpeg, 90));
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 255);

    Texture2D& loaded = MakeTexture(kTexFormatRGBA32);
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(loaded, jpeg.data(), jpeg.size(), 0, false));
    EXPECT_EQ(loaded.GetWidth(), 16);
    EXPECT_EQ(loaded.GetHeight(), 16);
    EXPECT_GT(Texel(loaded, 4, 2).b, 200);
    EXPECT_LT(Texel(loaded, 4, 2).r, 50);
    EXPECT_GT(Texel(loaded, 4, 13).r, 200);
    EXPECT_LT(Texel(loaded, 4, 13).b, 50);

    // Quality outside 0-100 is clamped; a truncated stream still decodes what it holds, garbage after the
    // marker does not crash.
    dynamic_array<uint8_t> low;
    EXPECT_TRUE(source.EncodeToJPG(low, -3));
    std::vector<uint8_t> broken(jpeg.begin(), jpeg.begin() + 20);
    broken.resize(200, 0x5a);
    Texture2D& damaged = MakeTexture();
    ReportCapture capture;
    EXPECT_FALSE(LoadMemoryBufferIntoTexture(damaged, broken.data(), broken.size(), 0, false));
    EXPECT_TRUE(capture.Contains("JPEG data could not be decoded"));
    ExpectPlaceholder(damaged);
}

TEST_F(ImageCodecTest, EncodeToPNGRoundTrip)
{
    const std::vector<uint8_t> bytes = WritePNG(&kTopDown[0][0][0], 3, 2);
    Texture2D& texture = MakeTexture();
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(texture, bytes.data(), bytes.size(), 0, false));
    dynamic_array<uint8_t> encoded;
    ASSERT_TRUE(texture.EncodeToPNG(encoded));
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadPNG(encoded.data(), encoded.size(), width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(std::memcmp(pixels.data(), &kTopDown[0][0][0], sizeof(kTopDown)), 0);

    // Compressed pixels and textures without pixels give nothing.
    Texture2D& compressed = MakeTexture(kTexFormatDXT1);
    EXPECT_FALSE(compressed.EncodeToPNG(encoded));
    Texture2D& unreadable = MakeTexture();
    unreadable.Apply(false, true);
    EXPECT_FALSE(unreadable.EncodeToPNG(encoded));
    EXPECT_FALSE(unreadable.EncodeToJPG(encoded, 50));
}

TEST_F(ImageCodecTest, SaveImageToPNGFileWritesTheLastRowFirst)
{
    LocalFileSystemScope<> files;
    TemporaryFolder folder;
    struct Case
    {
        int format;
        int channels;
    };
    for (const Case& c : {Case{kTexFormatRGB24, 3}, Case{kTexFormatRGBA32, 4}, Case{kTexFormatARGB32, 4}}) {
        Image image(2, 3, kTexFormatRGBA32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) {
                uint8_t* texel = image.GetRowPtr(y) + x * 4;
                texel[0] = uint8_t(10 * y + x);
                texel[1] = uint8_t(100 + y);
                texel[2] = uint8_t(200 + x);
                texel[3] = uint8_t(50 + y);
            }
        image.Reformat(2, 3, c.format);
        const EngineString path = folder / ("saved-" + std::to_string(c.format) + ".png");
        ASSERT_TRUE(SaveImageToPNGFile(image, path));

        png_image read;
        std::memset(&read, 0, sizeof(read));
        read.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
        EXPECT_EQ(PNG_IMAGE_SAMPLE_CHANNELS(read.format), unsigned(c.channels));
        read.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read));
        ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
        for (int row = 0; row < 3; ++row) {
            const int y = 2 - row;
            EXPECT_EQ(pixels[size_t(row) * 8 + 4], 10 * y + 1) << c.format;
            EXPECT_EQ(pixels[size_t(row) * 8 + 1], 100 + y) << c.format;
            EXPECT_EQ(pixels[size_t(row) * 8 + 3], c.channels == 3 ? 255 : 50 + y) << c.format;
        }
    }
    // An image without pixels and a path that cannot be written fail.
    EXPECT_FALSE(SaveImageToPNGFile(Image(), folder / "empty.png"));
    EXPECT_FALSE(SaveImageToPNGFile(Image(1, 1, kTexFormatRGB24), folder / "missing/x.png"));
}

// Seeds of the image decoding fuzz program: set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them.
TEST_F(ImageCodecTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    auto save = [folder](const char* name, const uint8_t* bytes, size_t size) {
        WriteFuzzSeed(folder, name, bytes, size);
    };
    const std::vector<uint8_t> png = WritePNG(&kTopDown[0][0][0], 3, 2);
    save("png-rgba-3x2", png.data(), png.size());
    Texture2D& texture = MakeTexture();
    texture.InitTexture(8, 8, kTexFormatRGB24, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texture.SetPixel(0, x, y, ColorRGBAf(float(x) / 7.0f, float(y) / 7.0f, 0.5f, 1.0f));
    dynamic_array<uint8_t> encoded;
    ASSERT_TRUE(texture.EncodeToJPG(encoded, 75));
    save("jpeg-rgb-8x8", encoded.data(), encoded.size());
    ASSERT_TRUE(texture.EncodeToPNG(encoded));
    save("png-rgb-8x8", encoded.data(), encoded.size());
}

TEST(ScreenReadPermission, RevokedForTheRestOfTheProcessUntilReset)
{
    EXPECT_TRUE(ScreenReadPermission::IsGranted());
    EXPECT_EQ(ScreenReadPermission::CheckReadScreen(), nullptr);
    ScreenReadPermission::Revoke();
    EXPECT_FALSE(ScreenReadPermission::IsGranted());
    EXPECT_STREQ(ScreenReadPermission::CheckReadScreen(),
                 "Reading from the screen is not allowed when you have used a downloaded texture without proper "
                 "crossdomain.xml authorization");
    ScreenReadPermission::Reset();
    EXPECT_TRUE(ScreenReadPermission::IsGranted());
}
} // namespace
