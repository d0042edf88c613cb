#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Textures/ScreenReadPermission.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
// An 8 x 8 RGBA32 back buffer whose texel (x, y) is (10x, 10y, 7, 255); reads happen inside a frame.
class ReadPixelsTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        for (int y = 0; y < kScreenSize; ++y)
            for (int x = 0; x < kScreenSize; ++x)
                m_Screen[y * kScreenSize + x] = ScreenTexel(x, y);
        m_Device.readbackSource = ImageBuffer(kScreenSize, kScreenSize, kScreenSize * 4, kTexFormatRGBA32, m_Screen);
        m_Device.BeginFrame();
        m_Device.ClearCalls();
    }
    void TearDown() override
    {
        ScreenReadPermission::Reset();
        TextureTest::TearDown();
    }

    static PackedColor32 ScreenTexel(int x, int y) { return PackedColor32(uint8_t(x * 10), uint8_t(y * 10), 7, 255); }

    static std::vector<PackedColor32> Texels(const Texture2D& texture, int mip = 0)
    {
        const int size = 4 >> mip;
        std::vector<PackedColor32> texels(size_t(size * size));
        EXPECT_TRUE(texture.GetPixels32(mip, texels.data(), size * size));
        return texels;
    }

    static constexpr int kScreenSize = 8;
    PackedColor32 m_Screen[kScreenSize * kScreenSize];
};

TEST_F(ReadPixelsTest, CopiesTheRectangleClippedToTheTextureAndFlipsOnlyTheCopiedRows)
{
    for (bool flip : {false, true}) {
        Texture2D* texture = Produce<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatARGB32, 0));
        m_Device.ClearCalls();
        texture->ReadPixels(0, 2, 1, 5, 6, 1, 1, flip, false);

        EXPECT_EQ(CallsStartingWith("ReadbackImage"), (std::vector<std::string>{"ReadbackImage 2,1,3,3,1,1"}));
        EXPECT_TRUE(CallsStartingWith("UploadTexture2D").empty());
        const std::vector<PackedColor32> texels = Texels(*texture);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool copied = x >= 1 && y >= 1;
                const int sourceY = flip ? 1 + (3 - y) : y;
                const PackedColor32 expected = copied ? ScreenTexel(x + 1, sourceY) : PackedColor32(0, 0, 0, 0);
                EXPECT_EQ(texels[y * 4 + x], expected) << "flip " << flip << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(ReadPixelsTest, MipFlagRebuildsAndUploadsTheLevels)
{
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatARGB32));
    m_Device.ClearCalls();
    texture->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, true);

    EXPECT_EQ(CallsStartingWith("UploadTexture2D").size(), 1u);
    // Level 1 texel (0, 0) averages screen texels (0..1, 0..1).
    EXPECT_EQ(Texels(*texture, 1)[0], PackedColor32(5, 5, 7, 255));
}

TEST_F(ReadPixelsTest, RefusalsAreReportedAndReadNothing)
{
    struct Case
    {
        const char* message;
        int format;
        int image, width, height, destX, destY;
        bool insideFrame, screenReadGranted;
    };
    const Case cases[] = {
        {"ReadPixels called on undefined image 1 (valid values are 0 - 0", kTexFormatARGB32, 1, 2, 2, 0, 0, true, true},
        {"Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf",
         kTexFormatRGBA32, 0, 2, 2, 0, 0, true, true},
        {"Unable to retrieve image reference", -1, 0, 2, 2, 0, 0, true, true},
        {"Negative read pixels rectangle width|height", kTexFormatRGB24, 0, -1, 2, 0, 0, true, true},
        {"Negative read pixels rectangle width|height", kTexFormatRGB24, 0, 2, -1, 0, 0, true, true},
        {"Trying to read pixels out of bounds", kTexFormatRGBAHalf, 0, 2, 2, 4, 0, true, true},
        {"Trying to read pixels out of bounds", kTexFormatRGBAFloat, 0, 2, 2, 0, -1, true, true},
        {"ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.",
         kTexFormatARGB32, 0, 2, 2, 0, 0, false, true},
        {ScreenReadPermission::kDeniedMessage, kTexFormatARGB32, 0, 2, 2, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        Texture2D* texture = Produce<Texture2D>();
        if (c.format >= 0) {
            ASSERT_TRUE(texture->InitTexture(4, 4, c.format, 0));
        }
        if (!c.insideFrame)
            m_Device.EndFrame();
        if (!c.screenReadGranted)
            ScreenReadPermission::Revoke();
        m_Device.ClearCalls();
        {
            ReportCapture capture;
            texture->ReadPixels(c.image, 0, 0, c.width, c.height, c.destX, c.destY, false, true);
            EXPECT_TRUE(capture.Contains(c.message)) << c.message;
        }
        EXPECT_TRUE(CallsStartingWith("ReadbackImage").empty()) << c.message;
        EXPECT_TRUE(CallsStartingWith("UploadTexture2D").empty()) << c.message;
        ScreenReadPermission::Reset();
        m_Device.BeginFrame();
    }
}
} // namespace
