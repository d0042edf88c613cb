#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/Tests/Support/RenderTextureFixture.h"

#include <functional>

namespace {
using RenderTextureLifeTest = RenderTextureTest;

TEST_F(RenderTextureLifeTest, ConstructionDefaults)
{
    RenderTexture* texture = Produce<RenderTexture>();
    EXPECT_EQ(texture->GetShadowSamplingMode(), 2);
    EXPECT_NE(texture->GetDepthTextureId(), texture->GetDeviceTextureId());
    EXPECT_EQ(RenderTexture::FindByTextureID(texture->GetDepthTextureId()), texture);
    EXPECT_EQ(RenderTexture::FindByTextureID(texture->GetDeviceTextureId()), texture);
    EXPECT_FALSE(texture->IsCreated());
}

TEST_F(RenderTextureLifeTest, CreateMakesSurfacesAndCountsTheirMemory)
{
    RenderTexture* texture = MakeRenderTexture(64, 32);
    texture->SetMipMap(true);
    ASSERT_TRUE(texture->Create());
    ASSERT_NE(texture->GetColorSurface(), nullptr);
    ASSERT_NE(texture->GetDepthSurface(), nullptr);
    EXPECT_EQ(texture->GetMipCount(), 7);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 64);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 32);
    // ARGB32 with a third more for mips, plus a 24-bit depth buffer once.
    const int expected = 64 * 32 * 4 + 64 * 32 * 4 / 3 + 64 * 32 * 4;
    EXPECT_EQ(texture->GetRegisteredMemorySize(), expected);
    EXPECT_EQ(m_Device.GetRenderTextureBytes(), expected);
    const int surfaces = m_Device.CountCalls("CreateColorSurfacePlatform");
    EXPECT_TRUE(texture->Create());
    EXPECT_EQ(m_Device.CountCalls("CreateColorSurfacePlatform"), surfaces);
    texture->Release();
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(m_Device.GetRenderTextureBytes(), 0);
}

TEST_F(RenderTextureLifeTest, DepthTexturesAreSampledThroughTheirDepthSurface)
{
    // What shaders bind is the texture's own ID: a depth or shadow-map texture keeps it on its depth surface.
    for (int format : {kRTFormatDepth, kRTFormatShadowMap, kRTFormatARGB32}) {
        RenderTexture* texture = MakeRenderTexture(16, 16);
        texture->SetColorFormat(format);
        texture->SetDepthFormat(1);
        ASSERT_TRUE(texture->Create()) << format;
        const bool depth = format != kRTFormatARGB32;
        EXPECT_EQ(texture->GetColorSurface()->textureID, depth ? 0 : texture->GetDeviceTextureId()) << format;
        EXPECT_EQ(texture->GetDepthSurface()->textureID,
                  depth ? texture->GetDeviceTextureId() : texture->GetDepthTextureId())
            << format;
        EXPECT_EQ((texture->GetDepthSurface()->flags & kSurfaceCreateShadowmap) != 0, format == kRTFormatShadowMap);
    }
}

TEST_F(RenderTextureLifeTest, MipsAndSamplesFollowTheDevice)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        int antiAliasing;
        int expectedMips;
        int expectedSamples;
    };
    const Case cases[] = {
        {"power of two keeps mips", 16, 16, 1, 5, 1},
        {"non power of two drops them", 100, 16, 1, 1, 1},
        {"multisampled 2D drops them", 16, 16, 4, 1, 4},
        {"eight samples clamp to the device's four", 16, 16, 8, 1, 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RenderTexture* texture = MakeRenderTexture(test.width, test.height);
        texture->SetMipMap(true);
        texture->SetAntiAliasing(test.antiAliasing);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(texture->GetMipCount(), test.expectedMips);
        EXPECT_EQ(texture->GetColorSurface()->samples, test.expectedSamples);
        EXPECT_EQ(texture->GetDepthSurface()->samples, test.expectedSamples);
    }
    GetGpuCaps().hasMultiSampledRenderTextures = false;
    RenderTexture* single = MakeRenderTexture(8, 8);
    single->SetAntiAliasing(4);
    ASSERT_TRUE(single->Create());
    EXPECT_EQ(single->GetColorSurface()->samples, 1);
}

TEST_F(RenderTextureLifeTest, CreateRefusesBadDescriptions)
{
    struct Case
    {
        const char* name;
        std::function<void(RenderTexture&)> describe;
        const char* message;
    };
    const Case cases[] = {
        {"zero width", [](RenderTexture& t) { t.SetWidth(0); }, "width & height must be larger than 0"},
        {"too large", [](RenderTexture& t) { t.SetHeight(8192); }, "requested size is too large."},
        {"cube not square",
         [](RenderTexture& t) {
             t.SetDimension(kTexDimCube);
             t.SetHeight(32);
         },
         "cube maps must be power of two and width must match height."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RenderTexture* texture = MakeRenderTexture(64, 64);
        test.describe(*texture);
        ReportCapture capture;
        EXPECT_FALSE(texture->Create());
        EXPECT_TRUE(capture.Contains(std::string("RenderTexture.Create failed: ") + test.message));
        EXPECT_FALSE(texture->IsCreated());
    }
    GetGpuCaps().hasRenderToTexture = false;
    RenderTexture* texture = MakeRenderTexture(64, 64);
    ReportCapture capture;
    EXPECT_FALSE(texture->Create());
    EXPECT_TRUE(capture.Contains("RenderTexture.Create failed: render textures are not supported."));
    EXPECT_EQ(m_Device.CountCalls("CreateColorSurfacePlatform"), 0);
}

TEST_F(RenderTextureLifeTest, DescriptionIsFixedOnceCreated)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    ASSERT_TRUE(texture->Create());
    struct Case
    {
        const char* what;
        std::function<void(RenderTexture&)> change;
    };
    const Case cases[] = {
        {"width", [](RenderTexture& t) { t.SetWidth(32); }},
        {"height", [](RenderTexture& t) { t.SetHeight(32); }},
        {"sRGB mode", [](RenderTexture& t) { t.SetSRGBReadWrite(true); }},
        {"color format", [](RenderTexture& t) { t.SetColorFormat(kRTFormatARGBHalf); }},
        {"depth format", [](RenderTexture& t) { t.SetDepthFormat(kDepthFormat16); }},
        {"mipmap mode", [](RenderTexture& t) { t.SetMipMap(true); }},
        {"mipmap generation", [](RenderTexture& t) { t.SetGenerateMips(false); }},
        {"dimension", [](RenderTexture& t) { t.SetDimension(kTexDimCube); }},
        {"volume depth", [](RenderTexture& t) { t.SetVolumeDepth(4); }},
        {"anti-aliasing", [](RenderTexture& t) { t.SetAntiAliasing(2); }},
        {"random write mode", [](RenderTexture& t) { t.SetEnableRandomWrite(true); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ReportCapture capture;
        test.change(*texture);
        EXPECT_TRUE(capture.Contains(std::string("Setting ") + test.what +
                                     " of already created render texture is not supported!"));
    }
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatARGB32);
    {
        ReportCapture capture;
        texture->SetWidth(16);
        EXPECT_EQ(capture.Finish(), "");
    }
}

TEST_F(RenderTextureLifeTest, SettersRefuseInvalidValues)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    struct Case
    {
        std::function<void(RenderTexture&)> change;
        const char* message;
    };
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetAntiAliasing(3); }, "Invalid antiAliasing value (must be 1, 2, 4 or 8)"},
        {[](RenderTexture& t) { t.SetColorFormat(kRenderTextureFormatCount); }, "Invalid RenderTextureFormat!"},
        {[](RenderTexture& t) { t.SetDepthFormat(3); }, "Invalid DepthBufferFormat!"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        ReportCapture capture;
        test.change(*texture);
        EXPECT_TRUE(capture.Contains(test.message));
    }
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatARGB32);
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat24Stencil);

    texture->SetMipMap(true);
    ReportCapture capture;
    texture->SetGenerateMips(false);
    EXPECT_TRUE(capture.Contains("Mipmapped RenderTextures with manual mip generation can't have depth buffer"));
    EXPECT_TRUE(texture->GetGenerateMips());
}

TEST_F(RenderTextureLifeTest, ActiveTargetAndItsRelease)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), texture);
    {
        ReportCapture capture;
        texture->Release();
        EXPECT_TRUE(capture.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    }
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(m_Device.GetActiveRenderColorSurface(0), m_Device.GetBackBufferColorSurface());
    EXPECT_FALSE(texture->IsCreated());

    // Releasing one that is not active says nothing.
    RenderTexture* other = MakeRenderTexture(8, 8);
    ASSERT_TRUE(other->Create());
    ReportCapture capture;
    other->Release();
    EXPECT_EQ(capture.Finish(), "");
}

TEST_F(RenderTextureLifeTest, DeviceReleaseDropsEverySurface)
{
    RenderTexture* first = MakeRenderTexture(16, 16);
    RenderTexture* second = MakeRenderTexture(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(first));
    ASSERT_TRUE(second->Create());
    {
        // The device entry hands the target back to the back buffer first: no report.
        ReportCapture capture;
        ReloadGfxResources(kReleaseRenderTextures);
        EXPECT_EQ(capture.Finish(), "");
    }
    EXPECT_FALSE(first->IsCreated());
    EXPECT_FALSE(second->IsCreated());
    EXPECT_EQ(m_Device.GetRenderTextureBytes(), 0);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    // Made again on next use.
    ASSERT_TRUE(RenderTexture::SetActive(second));
    EXPECT_EQ(RenderTexture::GetActive(), second);
}

TEST_F(RenderTextureLifeTest, DestroyedSurfacesAreAnnouncedToTheCameras)
{
    static int announced = 0;
    announced = 0;
    CameraRenderListAccess access;
    access.onRenderSurfaceDestroyed = [](RenderSurface*, RenderTexture*) { ++announced; };
    SetCameraRenderListAccess(access);
    RenderTexture* texture = MakeRenderTexture(16, 16);
    ASSERT_TRUE(texture->Create());
    texture->Release();
    EXPECT_EQ(announced, 2);
}

TEST_F(RenderTextureLifeTest, GrabAndDiscard)
{
    RenderTexture* texture = MakeRenderTexture(32, 16);
    m_Device.ClearCalls();
    RenderTexture::GrabActiveTarget(*texture, 4, 2, 100, 100);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(CallsStartingWith("GrabIntoRenderTexture"), std::vector<std::string>{"GrabIntoRenderTexture 4,2,32,16"});
    texture->DiscardContents(true, false);
    EXPECT_EQ(m_Device.CountCalls("DiscardContents"), 1);
    texture->DiscardContents(true, true);
    EXPECT_EQ(m_Device.CountCalls("DiscardContents"), 3);
}

TEST_F(RenderTextureLifeTest, RenderBufferArraysAreCheckedBeforeAnythingChanges)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    ASSERT_TRUE(texture->Create());
    const RenderBufferHandle color{texture->GetColorSurface()};
    const RenderBufferHandle depth{texture->GetDepthSurface()};
    const RenderBufferHandle screenColor{m_Device.GetBackBufferColorSurface()};
    const RenderBufferHandle screenDepth{m_Device.GetBackBufferDepthSurface()};
    const RenderBufferHandle none{};
    struct Case
    {
        int count;
        std::vector<RenderBufferHandle> colors;
        RenderBufferHandle depth;
        const char* expected;
    };
    const Case cases[] = {
        {0, {color}, depth, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {1, {color}, none, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {2, {color, none}, depth, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {2,
         {color, screenColor},
         depth,
         "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen "
         "RenderBuffers."},
        {1,
         {screenColor},
         depth,
         "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from "
         "RenderTexture"},
        {1,
         {color},
         screenDepth,
         "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from "
         "RenderTexture"},
        {1, {color}, depth, nullptr},
        {1, {screenColor}, screenDepth, nullptr},
    };
    for (const Case& test : cases) {
        const char* result = CheckRenderBufferArray(test.count, test.colors.data(), test.depth);
        EXPECT_STREQ(result, test.expected);
    }
    m_Device.ClearCalls();
    EXPECT_FALSE(SetRenderTargetBuffers(1, &screenColor, depth, 0, -1));
    EXPECT_EQ(m_Device.CountCalls("SetRenderTargets"), 0);
    const uint8_t load[] = {2};
    const uint8_t store[] = {1};
    ASSERT_TRUE(SetRenderTargetBuffersWithActions(1, &color, load, store, depth, 1, 2, 0, -1));
    EXPECT_EQ(RenderTexture::GetActive(), texture);
}
} // namespace
