#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <utility>

namespace {
// A 2D texture that logs its mip rebuilds.
class RebuildCountingTexture : public Texture2D
{
public:
    static constexpr int kClassID = 301;
    RebuildCountingTexture(int label, ObjectCreationMode mode) : Texture2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void RebuildMipMap() override
    {
        ++rebuilds;
        Texture2D::RebuildMipMap();
    }
    int rebuilds = 0;
};

class Texture2DTest : public TextureTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterObjectClass(RebuildCountingTexture::kClassID, Texture2D::kClassID, "RebuildCountingTexture",
                            sizeof(RebuildCountingTexture), &ProduceInstance<RebuildCountingTexture>, false, false);
    }
    void TearDown() override
    {
        Texture::SetMasterTextureLimit(0, false);
        TextureTest::TearDown();
    }

    static std::vector<PackedColor32> Gradient(int count)
    {
        std::vector<PackedColor32> colors;
        for (int i = 0; i < count; ++i)
            colors.emplace_back(uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 3), uint8_t(128 + i));
        return colors;
    }

    std::string Id(const Texture& texture) { return std::to_string(texture.GetDeviceTextureId()); }
};

TEST_F(Texture2DTest, MipMappedRGBA32UploadsThreeLevelsAndReadsBackEqual)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(texture->GetMipmapCount(), 3);
    EXPECT_EQ(texture->CountMipmaps(), 3);
    const std::vector<PackedColor32> colors = Gradient(16);
    ASSERT_TRUE(texture->SetPixels32(0, colors.data(), 16));
    m_Device.ClearCalls();
    texture->Apply(true, false);

    EXPECT_EQ(CallsStartingWith("UploadTexture2D"),
              (std::vector<std::string>{"UploadTexture2D " + Id(*texture) + ",2,84,4,4,4,3,0,0,0"}));
    ASSERT_EQ(m_Device.lastTextureUpload.size(), 84u);
    EXPECT_EQ(std::memcmp(m_Device.lastTextureUpload.data(), colors.data(), 64), 0);
    std::vector<PackedColor32> back(16);
    ASSERT_TRUE(texture->GetPixels32(0, back.data(), 16));
    EXPECT_EQ(back, colors);
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_NE(texture->GetImageData(), nullptr);
}

TEST_F(Texture2DTest, MipRebuildAveragesEachLevelFromTheOneAbove)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBAFloat));
    const ColorRGBAf level0[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 0}, {1, 1, 1, 0}};
    ASSERT_TRUE(texture->SetPixels(0, 0, 2, 2, 4, level0, 0, 0));
    texture->RebuildMipMap();
    ColorRGBAf level1;
    ASSERT_TRUE(texture->GetPixels(0, 0, 1, 1, 1, &level1, 0));
    EXPECT_EQ(level1, ColorRGBAf(0.5f, 0.5f, 0.25f, 0.5f));
}

TEST_F(Texture2DTest, MasterTextureLimitSkipsTopLevelsOnlyInsideTheMipCount)
{
    struct Case
    {
        int limit;
        bool mipmaps;
        std::string upload;
    };
    const Case cases[] = {
        {1, true, ",2,84,4,4,4,3,0,0,0"},   // 8x8: drops 256 bytes and one level
        {9, true, ",2,4,1,1,4,1,0,0,0"},    // never beyond the last level
        {2, false, ",2,256,8,8,4,1,0,0,0"}, // no mip levels: nothing to skip
    };
    for (const Case& c : cases) {
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D* texture = Produce<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, c.mipmaps ? Texture2D::kMipmapMask : 0));
        m_Device.ClearCalls();
        texture->UpdateImageDataDontTouchMipmap();
        const std::vector<std::string> uploads = CallsStartingWith("UploadTexture2D");
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0], "UploadTexture2D " + Id(*texture) + c.upload) << c.limit;
    }
}

// Without the non-power-of-two support a texture needs, the device holds it padded to powers of two and the
// texture reports that size; its levels sit at texture coordinate 0 with their last column and row repeated.
TEST_F(Texture2DTest, ATextureTheDeviceCannotUseAtItsOwnSizeIsHeldAndReportedPadded)
{
    struct Case
    {
        int width, height, format, flags, npot, limit;
        int storedWidth, storedHeight, mipmaps;
        std::string upload;
    };
    const Case cases[] = {
        {3, 2, kTexFormatRGBA32, 0, 0, 0, 4, 2, 1, ",2,32,4,2,4,1,0,0,0"},
        {3, 2, kTexFormatRGBA32, 0, 1, 0, 3, 2, 1, ",2,24,3,2,4,1,0,0,0"}, // restricted support: no mip levels
        {6, 3, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 0, 8, 4, 4, ",2,168,8,4,4,3,0,0,0"},
        {6, 3, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 1, 8, 4, 4, ",2,40,4,2,4,2,0,0,0"},
        {6, 3, kTexFormatRGBA32, Texture2D::kMipmapMask, 2, 0, 6, 3, 3, ",2,88,6,3,4,3,0,0,0"},
        {12, 8, kTexFormatDXT1, 0, 0, 0, 16, 8, 1, ",2,64,16,8,10,1,0,0,0"},
        {12, 8, kTexFormatDXT1Crunched, 0, 0, 0, 12, 8, 1, ""}, // no level layout to pad
    };
    for (const Case& c : cases) {
        GetGpuCaps().npot = c.npot;
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D* texture = Produce<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, c.format, c.flags));
        EXPECT_EQ(texture->GetStoredWidth(), c.storedWidth) << c.width << " npot " << c.npot;
        EXPECT_EQ(texture->GetStoredHeight(), c.storedHeight) << c.width << " npot " << c.npot;
        EXPECT_EQ(texture->CountMipmaps(), c.mipmaps) << c.width << " npot " << c.npot;
        EXPECT_EQ(texture->GetWidth(), c.width);
        if (c.upload.empty())
            continue;
        std::vector<PackedColor32> colors = Gradient(c.width * c.height);
        if (c.format == kTexFormatRGBA32) {
            ASSERT_TRUE(texture->SetPixels32(0, colors.data(), int(colors.size())));
        }
        m_Device.ClearCalls();
        texture->UpdateImageDataDontTouchMipmap();
        EXPECT_EQ(CallsStartingWith("UploadTexture2D"),
                  (std::vector<std::string>{"UploadTexture2D " + Id(*texture) + c.upload}))
            << c.width << " npot " << c.npot;
    }
    Texture::SetMasterTextureLimit(0, false);

    // The 3 x 2 texture held as 4 x 2: each row's last texel is repeated once.
    GetGpuCaps().npot = 0;
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(3, 2, kTexFormatRGBA32, 0));
    const std::vector<PackedColor32> colors = Gradient(6);
    ASSERT_TRUE(texture->SetPixels32(0, colors.data(), 6));
    texture->UpdateImageDataDontTouchMipmap();
    const std::vector<PackedColor32> expected = {colors[0], colors[1], colors[2], colors[2],
                                                 colors[3], colors[4], colors[5], colors[5]};
    ASSERT_EQ(m_Device.lastTextureUpload.size(), expected.size() * 4);
    EXPECT_EQ(std::memcmp(m_Device.lastTextureUpload.data(), expected.data(), 32), 0);
    // The 6 x 3 texture's 3 x 1 level held as 4 x 2: its one row is repeated upwards.
    GetGpuCaps().npot = 1;
    ASSERT_TRUE(texture->InitTexture(6, 3, kTexFormatRGBA32));
    const std::vector<PackedColor32> level1 = Gradient(3);
    ASSERT_TRUE(texture->SetPixels32Block(0, 0, 3, 1, 1, level1.data()));
    texture->UpdateImageDataDontTouchMipmap();
    ASSERT_EQ(m_Device.lastTextureUpload.size(), 168u);
    const std::vector<PackedColor32> paddedLevel1 = {level1[0], level1[1], level1[2], level1[2],
                                                     level1[0], level1[1], level1[2], level1[2]};
    EXPECT_EQ(std::memcmp(m_Device.lastTextureUpload.data() + 128, paddedLevel1.data(), 32), 0);
}

TEST_F(Texture2DTest, ApplyMakingUnreadableDropsPixelsAndKeepsTheDeviceCopyOnReload)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    texture->Apply(false, true);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_TRUE(texture->IsUnreloadable());
    EXPECT_EQ(texture->GetImageData(), nullptr);
    m_Device.ClearCalls();
    ReloadAllTextures(true, true);
    EXPECT_EQ(m_Device.CountCalls("DeleteTexture"), 0);
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(m_Device.CountCalls("DeleteTexture"), 1);
}

TEST_F(Texture2DTest, ReloadSendsReadableTexturesAgain)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGB24, 0));
    texture->Apply(false, false);
    m_Device.ClearCalls();
    ReloadAllTextures(true, true);
    EXPECT_EQ(CallsStartingWith("DeleteTexture"), (std::vector<std::string>{"DeleteTexture " + Id(*texture)}));
    EXPECT_EQ(m_Device.CountCalls("UploadTexture2D"), 1);
    // The device layer reaches the reload through its externals.
    ASSERT_NE(GetGfxDeviceExternals().reloadAllTextures, nullptr);
}

TEST_F(Texture2DTest, ApplyPackedTextureWithoutImageDataReadsAsFormat5AndRebuilds)
{
    RebuildCountingTexture* texture = Produce<RebuildCountingTexture>();
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    ApplyPackedTexture(*texture, false);
    EXPECT_EQ(texture->rebuilds, 1);
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_FALSE(texture->IsUnreloadable());
}

TEST_F(Texture2DTest, ApplyPackedTextureUploadsCrunchedDataWithoutARebuild)
{
    RebuildCountingTexture* texture = Produce<RebuildCountingTexture>();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1Crunched));
    m_Device.ClearCalls();
    ReportCapture capture;
    ApplyPackedTexture(*texture, false);
    EXPECT_EQ(texture->rebuilds, 0);
    EXPECT_EQ(m_Device.CountCalls("UploadTexture2D"), 1);
    EXPECT_FALSE(capture.Contains("Rebuilding mipmaps"));
}

// The packed atlas gives up its pixels; were it reloadable, a reload would delete its device copy with nothing
// left to send again.
TEST_F(Texture2DTest, ApplyPackedTextureMakingUnreadableKeepsTheDeviceCopyAcrossReloads)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    ApplyPackedTexture(*texture, true);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(texture->GetImageData(), nullptr);
    m_Device.ClearCalls();
    ReloadAllTextures(true, true);
    EXPECT_EQ(m_Device.CountCalls("DeleteTexture"), 0);
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(Texture2DTest, CompressedTexturesUploadTheirLevelsAsTheyAre)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1));
    m_Device.ClearCalls();
    {
        ReportCapture capture;
        texture->UpdateImageData();
        EXPECT_TRUE(capture.Contains("Rebuilding mipmaps of compressed textures is not supported"));
    }
    EXPECT_EQ(CallsStartingWith("UploadTexture2D"),
              (std::vector<std::string>{"UploadTexture2D " + Id(*texture) + ",2,56,8,8,10,4,0,0,0"}));
    // Apply never asks to rebuild them.
    ReportCapture capture;
    texture->Apply(true, false);
    EXPECT_FALSE(capture.Contains("Rebuilding mipmaps"));
    EXPECT_EQ(m_Device.CountCalls("UploadTexture2D"), 2);
}

TEST_F(Texture2DTest, InitTextureRefusesBadParameters)
{
    Texture2D* texture = Produce<Texture2D>();
    struct Case
    {
        int width;
        int height;
        int format;
        const char* message;
    };
    const Case cases[] = {
        {0, 4, kTexFormatRGBA32, "Texture has out of range width / height"},
        {16385, 4, kTexFormatRGBA32, "Texture has out of range width / height"},
        {4, -2, kTexFormatRGBA32, "Texture has out of range width / height"},
        {4, 4, 0, "TextureFormat is invalid!"},
        {4, 4, 25, "TextureFormat is invalid!"},
        {4, 4, 99, "TextureFormat is invalid!"},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.format));
        EXPECT_TRUE(capture.Contains(c.message)) << c.width << " " << c.format;
    }
    EXPECT_EQ(texture->GetImageData(), nullptr);
}

TEST_F(Texture2DTest, ResizeNeedsAReadableTextureAndAnUncompressedFormat)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    {
        ReportCapture capture;
        EXPECT_FALSE(texture->Resize(8, 8, kTexFormatDXT5, true));
        EXPECT_TRUE(capture.Contains("Can't resize to a compressed texture format"));
    }
    EXPECT_TRUE(texture->Resize(16, 2, kTexFormatRGB24, false));
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 0.5f);
    texture->SetIsReadable(false);
    ReportCapture capture;
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatRGB24, false));
    EXPECT_TRUE(capture.Contains("Texture is not readable."));
}

TEST_F(Texture2DTest, PixelAccessReportsUndefinedImagesAndUnsupportedFormats)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    {
        ReportCapture capture;
        texture->SetPixel(1, 0, 0, ColorRGBAf(1, 1, 1, 1));
        texture->GetPixel(-1, 0, 0);
        texture->GetPixelBilinear(2, 0, 0);
        ColorRGBAf color;
        EXPECT_FALSE(texture->SetPixels(0, 0, 1, 1, 1, &color, 0, 3));
        EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 5, &color, 0));
        EXPECT_FALSE(texture->GetPixels(3, 3, 2, 2, 0, &color, 0));
        EXPECT_TRUE(texture->GetPixels(0, 0, 0, 5, 0, nullptr, 0));
        const std::string& text = capture.Finish();
        for (const char* message : {"SetPixel called on an undefined image (valid values are 0 - 0",
                                    "GetPixel called on an undefined image (valid values are 0 - 0",
                                    "GetPixelBilinear called on an undefined image (valid values are 0 - 0",
                                    "SetPixels called on an undefined image (valid values are 0 - 0",
                                    "Invalid mip level", "Texture rectangle is out of bounds"})
            EXPECT_NE(text.find(message), std::string::npos) << message;
    }
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatDXT1));
    ReportCapture capture;
    texture->SetPixel(0, 0, 0, ColorRGBAf(1, 0, 0, 1));
    EXPECT_TRUE(capture.Contains(
        "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
}

TEST_F(Texture2DTest, GetPixels32ChecksTheBufferSize)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatRGBA32));
    std::vector<PackedColor32> colors(8);
    ReportCapture capture;
    EXPECT_FALSE(texture->GetPixels32(0, colors.data(), 7));
    EXPECT_TRUE(capture.Contains("GetPixels32 failed: insufficent pixel buffer size (7), must be at least 4 x 2"));
    EXPECT_TRUE(texture->GetPixels32(1, colors.data(), 2));
    // Blocks outside the level are refused before anything is sized by them.
    EXPECT_FALSE(texture->GetPixels32Block(0, 0, 1 << 30, 1 << 30, 0, colors.data()));
    EXPECT_FALSE(texture->SetPixels32Block(3, 1, 2, 2, 0, colors.data()));
    EXPECT_TRUE(texture->SetPixels32Block(2, 1, 2, 1, 0, colors.data()));
}

// Float texels come from data or scripts and may be NaN: as 8-bit channels they read as 0, in every format that
// stores fixed point.
TEST_F(Texture2DTest, NaNChannelsStoreAsZeroInFixedPointFormats)
{
    const float nan = std::nanf("");
    Texture2D* floats = Produce<Texture2D>();
    ASSERT_TRUE(floats->InitTexture(1, 1, kTexFormatRGBAFloat, 0));
    floats->SetPixel(0, 0, 0, ColorRGBAf(nan, 1.0f, nan, nan));
    PackedColor32 color;
    ASSERT_TRUE(floats->GetPixels32(0, &color, 1));
    EXPECT_EQ(color.r, 0);
    EXPECT_EQ(color.g, 255);
    EXPECT_EQ(color.a, 0);

    Texture2D* bytes = Produce<Texture2D>();
    ASSERT_TRUE(bytes->InitTexture(1, 1, kTexFormatRGBA32, 0));
    bytes->SetPixel(0, 0, 0, ColorRGBAf(nan, 1.0f, nan, nan));
    const ColorRGBAf stored = bytes->GetPixel(0, 0, 0);
    EXPECT_EQ(stored.r, 0.0f);
    EXPECT_EQ(stored.g, 1.0f);
}

TEST_F(Texture2DTest, PixelsWrapOrClampAndFilterBilinearly)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 1, kTexFormatRGBAFloat, 0));
    texture->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 1));
    texture->SetPixel(0, 1, 0, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(texture->GetPixel(0, 3, 0).r, 1.0f);
    EXPECT_EQ(texture->GetPixel(0, -2, 0).r, 0.0f);
    EXPECT_FLOAT_EQ(texture->GetPixelBilinear(0, 0.5f, 0.5f).r, 0.5f);
    // Repeat: left of the first centre blends with the last texel.
    EXPECT_FLOAT_EQ(texture->GetPixelBilinear(0, 0.0f, 0.5f).r, 0.5f);
    EXPECT_FLOAT_EQ(texture->GetPixelBilinear(0, 1e9f, 0.5f).r, texture->GetPixelBilinear(0, 1e9f, 0.5f).r);
    texture->SetWrapMode(kTexWrapClamp);
    EXPECT_EQ(texture->GetPixel(0, 3, 0).r, 1.0f);
    EXPECT_EQ(texture->GetPixel(0, -2, 0).r, 0.0f);
    EXPECT_FLOAT_EQ(texture->GetPixelBilinear(0, 0.0f, 0.5f).r, 0.0f);
    EXPECT_FLOAT_EQ(texture->GetPixelBilinear(0, -50.0f, 0.5f).r, 0.0f);
}

TEST_F(Texture2DTest, SharedPixelsAreCopiedBeforeAWrite)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0));
    TextureImageData* shared = texture->GetImageData();
    shared->AddRef();
    texture->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 1));
    EXPECT_NE(texture->GetImageData(), shared);
    EXPECT_EQ(shared->GetData()[0], 0);
    EXPECT_EQ(texture->GetImageData()->GetData()[0], 255);
    shared->Release();
    TextureImageView view;
    EXPECT_TRUE(texture->GetWritableImage(0, 0, view));
    EXPECT_EQ(view.rowBytes, 8u);
    EXPECT_FALSE(texture->GetWritableImage(0, 1, view));
}

TEST_F(Texture2DTest, LoadRawTextureDataNeedsTheWholeImage)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0));
    std::vector<uint8_t> bytes(16, 7);
    EXPECT_FALSE(texture->LoadRawTextureData(bytes.data(), 15));
    EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), 16));
    EXPECT_FLOAT_EQ(texture->GetPixel(0, 1, 1).r, 7.0f / 255.0f);
    // Crunched data takes whatever size it comes in.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT5Crunched, 0));
    EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), 5));
    EXPECT_EQ(texture->GetImageData()->GetDataSize(), 5u);
}

TEST_F(Texture2DTest, CompressTurnsLevelsIntoDXTBlocks)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGB24));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texture->SetPixel(0, x, y, ColorRGBAf(1, 0, 0, 1));
    texture->Compress(false);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatDXT1);
    EXPECT_EQ(texture->GetImageData()->GetDataSize(), 32u + 8u + 8u + 8u);
    // A solid red block: both end points pure red in 5:6:5.
    const uint8_t* block = texture->GetImageData()->GetData();
    EXPECT_EQ(block[0] | (block[1] << 8), 0xF800);

    Texture2D* alpha = Produce<Texture2D>();
    ASSERT_TRUE(alpha->InitTexture(4, 4, kTexFormatRGBA32, 0));
    alpha->Compress(true);
    EXPECT_EQ(alpha->GetTextureFormat(), kTexFormatDXT5);

    alpha->SetIsReadable(false);
    ReportCapture capture;
    alpha->Compress(false);
    EXPECT_TRUE(capture.Contains("is not readable, Compress will not work."));
}

TEST_F(Texture2DTest, PackTexturesPlacesEachDistinctTextureOnce)
{
    Texture2D* a = Produce<Texture2D>();
    Texture2D* b = Produce<Texture2D>();
    ASSERT_TRUE(a->InitTexture(4, 4, kTexFormatRGBA32, 0));
    ASSERT_TRUE(b->InitTexture(2, 2, kTexFormatRGBA32, 0));
    a->SetPixel(0, 0, 0, ColorRGBAf(1, 0, 0, 1));
    b->SetPixel(0, 1, 1, ColorRGBAf(0, 0, 1, 1));
    Texture2D* atlas = Produce<Texture2D>();
    Texture2D* const inputs[] = {a, nullptr, b, a};
    Rectf rects[4];
    m_Device.ClearCalls();
    ASSERT_TRUE(PackTextures(*atlas, 64, 4, inputs, rects, 1, true, false));
    EXPECT_EQ(atlas->GetWidth(), 8);
    EXPECT_EQ(rects[1].width, 0.0f);
    EXPECT_EQ(rects[0].x, rects[3].x);
    EXPECT_EQ(rects[0].width, 0.5f);
    EXPECT_EQ(m_Device.CountCalls("UploadTexture2D"), 1);
    const int bx = int(rects[2].x * 8) + 1;
    const int by = int(rects[2].y * 8) + 1;
    EXPECT_EQ(atlas->GetPixel(0, bx, by), ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(atlas->GetPixel(0, int(rects[0].x * 8), int(rects[0].y * 8)), ColorRGBAf(1, 0, 0, 1));
    // Too small a maximum: no rectangles written.
    Rectf untouched[1] = {Rectf(9, 9, 9, 9)};
    EXPECT_FALSE(PackTextures(*atlas, 2, 1, inputs, untouched, 0, false, false));
    EXPECT_EQ(untouched[0].x, 9.0f);
}

TEST_F(Texture2DTest, PackTexturesPlacesLargestFirstInATree)
{
    // Given smallest first: the 2 x 2 still goes first, the 1 x 1s fill the cuts beside it.
    Texture2D* big = Produce<Texture2D>();
    ASSERT_TRUE(big->InitTexture(2, 2, kTexFormatRGBA32, 0));
    Texture2D* small[3];
    for (int i = 0; i < 3; ++i) {
        small[i] = Produce<Texture2D>();
        ASSERT_TRUE(small[i]->InitTexture(1, 1, kTexFormatRGBA32, 0));
        small[i]->SetPixel(0, 0, 0, ColorRGBAf(i == 2 ? 1.0f : 0.0f, 0, 0, 1));
    }
    Texture2D* atlas = Produce<Texture2D>();
    Texture2D* const inputs[] = {small[0], small[1], small[2], big};
    Rectf rects[4];
    ASSERT_TRUE(PackTextures(*atlas, 64, 4, inputs, rects, 0, false, false));
    EXPECT_EQ(atlas->GetWidth(), 4);
    const std::pair<float, float> expected[] = {{2, 0}, {3, 0}, {2, 1}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::make_pair(rects[i].x * 4, rects[i].y * 4), expected[i]) << i;
    }
    EXPECT_EQ(atlas->GetPixel(0, 2, 1), ColorRGBAf(1, 0, 0, 1));
}
} // namespace
