#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace {
using TextureStoredFormTest = TextureTest;

// Layout of a stored texture named "Tex" after its name (8 bytes: length and text, aligned): the figures, then
// the image bytes.
constexpr size_t kWidthOffset = 8;
constexpr size_t kCompleteSizeOffset = kWidthOffset + 8;
constexpr size_t kFormatOffset = kWidthOffset + 12;
constexpr size_t kMipCountOffset = kWidthOffset + 16;
constexpr size_t kImageCountOffset = kWidthOffset + 24;
constexpr size_t kDataSizeOffset = kWidthOffset + 52;

dynamic_array<uint8_t> Write(Texture2D& texture, uint32_t flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(texture, buffer, flags));
    return buffer;
}

void Poke(dynamic_array<uint8_t>& buffer, size_t offset, int32_t value)
{
    std::memcpy(buffer.data() + offset, &value, sizeof(value));
}

Texture2D* MakeChecker(Texture2D* texture)
{
    texture->SetName("Tex");
    EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texture->SetPixel(0, x, y, (x + y) % 2 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 1));
    texture->RebuildMipMap();
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetAnisoLevel(4);
    texture->SetUsageMode(2);
    texture->SetStoredColorSpace(0);
    texture->SetIsReadable(false);
    return texture;
}

TEST_F(TextureStoredFormTest, WrittenTexturesReadBackInBothByteOrders)
{
    Texture2D* original = MakeChecker(Produce<Texture2D>());
    for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        const dynamic_array<uint8_t> stored = Write(*original, flags);
        EXPECT_EQ(stored.size(), kDataSizeOffset + 4 + 84);
        Texture2D* copy = Produce<Texture2D>();
        ASSERT_TRUE(flags ? ReadSwappedObjectFromBuffer(*copy, stored, flags) : ReadObjectFromBuffer(*copy, stored));
        EXPECT_STREQ(copy->GetName(), "Tex");
        EXPECT_EQ(copy->GetWidth(), 4);
        EXPECT_EQ(copy->GetMipmapCount(), 3);
        EXPECT_EQ(copy->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_FALSE(copy->IsReadable());
        EXPECT_EQ(copy->GetFilterMode(), kTexFilterNearest);
        EXPECT_EQ(copy->GetWrapMode(), kTexWrapClamp);
        EXPECT_EQ(copy->GetAnisoLevel(), 4);
        EXPECT_EQ(copy->GetUsageMode(), 2);
        EXPECT_EQ(copy->GetStoredColorSpace(), 0);
        EXPECT_FLOAT_EQ(copy->GetTexelSizeX(), 0.25f);
        ASSERT_NE(copy->GetImageData(), nullptr);
        EXPECT_EQ(std::memcmp(copy->GetImageData()->GetData(), original->GetImageData()->GetData(), 84), 0);
    }
}

// A 4 x 2 texture named "Tex" with its levels, each byte of its pixels unlike its neighbours.
Texture2D* MakePatterned(Texture2D* texture, int format)
{
    texture->SetName("Tex");
    EXPECT_TRUE(texture->InitTexture(4, 2, format));
    TextureImageData* pixels = texture->GetImageData();
    for (size_t i = 0; pixels && i < pixels->GetDataSize(); ++i)
        pixels->GetData()[i] = uint8_t(i * 37 + 11);
    return texture;
}

// The other byte order's stored form of a texture named "Tex", made by hand from the little-endian one: every
// int32 figure reversed, the readable flag as it is, and the image bytes reversed in units of `unit` bytes.
dynamic_array<uint8_t> BigEndianTwin(const dynamic_array<uint8_t>& little, size_t unit)
{
    dynamic_array<uint8_t> big(little);
    auto reverse = [&big](size_t offset, size_t count) {
        std::reverse(big.begin() + offset, big.begin() + offset + count);
    };
    constexpr size_t kReadableOffset = kWidthOffset + 20;
    reverse(0, 4); // the name's length
    for (size_t offset = kWidthOffset; offset <= kDataSizeOffset; offset += 4)
        if (offset != kReadableOffset)
            reverse(offset, 4);
    for (size_t offset = kDataSizeOffset + 4; offset + unit <= big.size(); offset += unit)
        reverse(offset, unit);
    return big;
}

// Texels whose channels (or packed words) are 16 or 32 bits wide are stored in the file's byte order; byte
// channels and compressed blocks are stored as they are.
TEST_F(TextureStoredFormTest, BigEndianTexelsAreStoredInTheirByteOrderAndReadAsTheLittleEndianTwin)
{
    struct Case
    {
        int format;
        size_t unit;
    };
    const Case cases[] = {
        {kTexFormatARGB4444, 2}, {kTexFormatRGB565, 2},  {kTexFormatR16, 2},       {kTexFormatRGBA4444, 2},
        {kTexFormatRHalf, 2},    {kTexFormatRGHalf, 2},  {kTexFormatRGBAHalf, 2},  {kTexFormatARGBFloat, 4},
        {kTexFormatRFloat, 4},   {kTexFormatRGFloat, 4}, {kTexFormatRGBAFloat, 4}, {kTexFormatRGB9e5Float, 4},
        {kTexFormatAlpha8, 1},   {kTexFormatRGB24, 1},   {kTexFormatRGBA32, 1},    {kTexFormatARGB32, 1},
        {kTexFormatBGRA32, 1},   {kTexFormatYUY2, 1},    {kTexFormatDXT1, 1},      {kTexFormatETC_RGB4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        Texture2D* original = MakePatterned(Produce<Texture2D>(), c.format);
        ASSERT_NE(original->GetImageData(), nullptr);
        const TextureImageData& pixels = *original->GetImageData();
        const dynamic_array<uint8_t> little = Write(*original);
        const dynamic_array<uint8_t> big = BigEndianTwin(little, c.unit);

        const dynamic_array<uint8_t> written = Write(*original, kSwapByteOrder);
        ASSERT_EQ(written.size(), big.size());
        EXPECT_EQ(std::memcmp(written.data(), big.data(), big.size()), 0);

        TypeTree tree;
        GenerateTypeTree(*original, tree);
        for (bool withTree : {false, true}) {
            Texture2D* copy = Produce<Texture2D>();
            ASSERT_TRUE(withTree ? ReadObjectWithTypeTree(*copy, tree, big, kSwapByteOrder)
                                 : ReadSwappedObjectFromBuffer(*copy, big, kSwapByteOrder));
            ASSERT_NE(copy->GetImageData(), nullptr) << withTree;
            ASSERT_EQ(copy->GetImageData()->GetDataSize(), pixels.GetDataSize());
            EXPECT_EQ(std::memcmp(copy->GetImageData()->GetData(), pixels.GetData(), pixels.GetDataSize()), 0)
                << (withTree ? "type-tree reader" : "swapped reader");
        }
    }
}

TEST_F(TextureStoredFormTest, LoadedTextureUploadsAndDropsItsPixelsUnlessReadable)
{
    Texture2D* original = MakeChecker(Produce<Texture2D>());
    const dynamic_array<uint8_t> stored = Write(*original);
    original->SetIsReadable(true);
    const dynamic_array<uint8_t> storedReadable = Write(*original);
    Texture2D* copy = Produce<Texture2D>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, stored));
    m_Device.ClearCalls();
    copy->AwakeAfterLoad(0);
    EXPECT_EQ(m_Device.CountCalls("UploadTexture2D"), 1);
    EXPECT_EQ(copy->GetImageData(), nullptr);
    ReloadAllTextures(true, true);
    EXPECT_EQ(m_Device.CountCalls("DeleteTexture"), 0);

    Texture2D* readable = Produce<Texture2D>();
    ASSERT_TRUE(ReadObjectFromBuffer(*readable, storedReadable));
    readable->AwakeAfterLoad(0);
    EXPECT_NE(readable->GetImageData(), nullptr);
    EXPECT_FALSE(readable->IsUnreloadable());
}

TEST_F(TextureStoredFormTest, FiguresThatDisagreeWithTheBytesAreRefusedWithOneError)
{
    Texture2D* original = MakeChecker(Produce<Texture2D>());
    const dynamic_array<uint8_t> good = Write(*original);
    struct Case
    {
        const char* name;
        size_t offset;
        int32_t value;
    };
    const Case cases[] = {
        {"wider than its bytes", kWidthOffset, 8},
        {"empty size", kWidthOffset, 0},
        {"beyond the largest size", kWidthOffset, 100000},
        {"unknown format", kFormatOffset, 25},
        {"more levels than the size has", kMipCountOffset, 4},
        {"no levels", kMipCountOffset, 0},
        {"six images in a 2D texture", kImageCountOffset, 6},
        {"complete size disagrees", kCompleteSizeOffset, 80},
        {"image bytes cut short", kDataSizeOffset, 1000000},
        {"negative byte count", kDataSizeOffset, -4},
    };
    for (const Case& c : cases) {
        dynamic_array<uint8_t> bad(good);
        Poke(bad, c.offset, c.value);
        Texture2D* texture = Produce<Texture2D>();
        ReportCapture capture;
        ReadObjectFromBuffer(*texture, bad);
        const std::string& text = capture.Finish();
        EXPECT_NE(text.find("Texture 'Tex' refused"), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("refused", text.find("refused") + 1), std::string::npos) << c.name;
        EXPECT_EQ(texture->GetImageData(), nullptr) << c.name;
        EXPECT_EQ(texture->GetWidth(), 0) << c.name;
        m_Device.ClearCalls();
        texture->AwakeAfterLoad(0);
        EXPECT_EQ(m_Device.CountCalls("UploadTexture2D"), 0) << c.name;
    }
    // A texture truncated inside its image bytes.
    dynamic_array<uint8_t> truncated(good);
    truncated.resize_uninitialized(good.size() - 10);
    Texture2D* texture = Produce<Texture2D>();
    ReportCapture capture;
    EXPECT_FALSE(ReadObjectFromBuffer(*texture, truncated));
    EXPECT_TRUE(capture.Contains("Texture 'Tex' refused"));
    EXPECT_EQ(texture->GetImageData(), nullptr);
}

TEST_F(TextureStoredFormTest, CubemapsStoreSixFaces)
{
    Cubemap* cube = Produce<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGB24, 0));
    cube->SetPixel(5, 1, 1, ColorRGBAf(1, 0, 0, 1));
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*cube, stored));
    Cubemap* copy = Produce<Cubemap>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, stored));
    EXPECT_EQ(copy->GetImageCount(), 6);
    EXPECT_EQ(copy->GetPixel(5, 1, 1), ColorRGBAf(1, 0, 0, 1));
    // A 2D texture's data is not a cube's.
    Texture2D* flat = Produce<Texture2D>();
    ReportCapture capture;
    ReadObjectFromBuffer(*flat, stored);
    EXPECT_TRUE(capture.Contains("refused"));
}

// Seeds of the texture fuzz program: set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them.
TEST_F(TextureStoredFormTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    auto save = [folder](const char* name, const dynamic_array<uint8_t>& bytes) { WriteFuzzSeed(folder, name, bytes); };
    Texture2D* checker = MakeChecker(Produce<Texture2D>());
    save("texture-rgba32-mips", Write(*checker));
    save("texture-rgba32-mips-big", Write(*checker, kSwapByteOrder));
    Texture2D* compressed = Produce<Texture2D>();
    ASSERT_TRUE(compressed->InitTexture(8, 4, kTexFormatDXT5));
    save("texture-dxt5", Write(*compressed));
    Cubemap* cube = Produce<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBAHalf, 0));
    dynamic_array<uint8_t> cubeBytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*cube, cubeBytes));
    save("cubemap-half", cubeBytes);
    // Texels the other byte order reverses, in 2- and 4-byte units.
    for (auto [format, name] : {std::pair{kTexFormatRGB565, "texture-rgb565-mips-big"},
                                std::pair{kTexFormatRGBAFloat, "texture-rgbafloat-mips-big"}}) {
        save(name, Write(*MakePatterned(Produce<Texture2D>(), format), kSwapByteOrder));
    }
}
} // namespace
