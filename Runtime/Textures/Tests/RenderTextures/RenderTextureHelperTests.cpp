#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/Tests/Support/RenderTextureFixture.h"

#include <cstdint>

namespace {
using RenderTextureHelperTest = RenderTextureTest;

TEST_F(RenderTextureHelperTest, MemorySizeByFormatDepthMipsAndDimension)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        int volumeDepth;
        int colorFormat;
        int depthFormat;
        int dimension;
        bool mipmaps;
        bool autoMips;
        bool nativeDepth;
        int64_t expected;
    };
    const Case cases[] = {
        {"colour and 24-bit depth", 256, 256, 1, 0, 2, kTexDim2D, false, true, false, 524288},
        {"mips add a third of the colour only", 256, 256, 1, 0, 2, kTexDim2D, true, true, false,
         262144 + 87381 + 262144},
        {"mips without device generation add nothing", 256, 256, 1, 0, 2, kTexDim2D, true, false, false, 524288},
        {"16-bit depth", 16, 16, 1, 16, 1, kTexDim2D, false, true, false, 256 + 512},
        {"cube counts six faces", 64, 64, 1, 2, 0, kTexDimCube, false, true, false, 196608},
        {"cube depth counted once", 64, 64, 1, 2, 2, kTexDimCube, false, true, false, 196608 + 16384},
        {"volume counts its slices", 32, 32, 4, 16, 1, kTexDim3D, false, true, false, 4096 + 2048},
        {"depth format kept natively has no colour", 256, 256, 1, 1, 2, kTexDim2D, false, true, true, 262144},
        {"depth format without native depth", 256, 256, 1, 1, 0, kTexDim2D, false, true, false, 262144},
        {"sixteen-byte format", 8, 8, 1, 17, 0, kTexDim2D, false, true, false, 1024},
        {"unknown format has no colour", 8, 8, 1, 99, 1, kTexDim2D, false, true, false, 128},
        {"past 32 bits", 16384, 16384, 1, 11, 2, kTexDimCube, false, true, false,
         int64_t(16) * 16384 * 16384 * 6 + int64_t(4) * 16384 * 16384},
    };
    GpuCaps& caps = GetGpuCaps();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        caps.hasAutoMipMapGeneration = test.autoMips;
        caps.hasNativeDepthTexture = test.nativeDepth;
        EXPECT_EQ(GetRenderTextureMemorySize(test.width, test.height, test.volumeDepth, test.colorFormat,
                                             test.depthFormat, test.dimension, test.mipmaps),
                  test.expected);
    }
    caps.hasNativeShadowMap = true;
    EXPECT_EQ(GetRenderTextureMemorySize(16, 16, 1, kRTFormatShadowMap, 1, kTexDim2D, false), 512);
}

TEST_F(RenderTextureHelperTest, RuntimeMemorySizeMultipliesBySamples)
{
    RenderTexture* texture = MakeRenderTexture(256, 256);
    texture->SetAntiAliasing(4);
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 2097152);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetRegisteredMemorySize(), 2097152);
    EXPECT_EQ(m_Device.GetRenderTextureBytes(), 2097152);
}

TEST_F(RenderTextureHelperTest, AntiAliasingClampsToWhatBothFormatsAllow)
{
    GpuCaps& caps = GetGpuCaps();
    int samples = 8;
    ClampAntiAliasingToDevice(kRTFormatARGB32, samples, false, kDepthFormat24Stencil);
    EXPECT_EQ(samples, 4);

    caps.supportedMSAASamplesSRGB[kRTFormatARGB32] = 1u << 2;
    samples = 8;
    ClampAntiAliasingToDevice(kRTFormatARGB32, samples, true, kDepthFormat24Stencil);
    EXPECT_EQ(samples, 2);

    caps.supportedMSAASamplesDepth16 = 1u << 1;
    samples = 4;
    ClampAntiAliasingToDevice(kRTFormatARGB32, samples, false, kDepthFormat16);
    EXPECT_EQ(samples, 1);

    caps.hasMultiSampledRenderTextures = false;
    samples = 8;
    ClampAntiAliasingToDevice(kRTFormatARGB32, samples, false, kDepthFormat24Stencil);
    EXPECT_EQ(samples, 1);
}

TEST_F(RenderTextureHelperTest, MipDecisionFollowsTheDevice)
{
    struct Case
    {
        const char* name;
        bool requested;
        int dimension;
        bool autoMips;
        bool noCubeMips;
        bool noVolumeMips;
        bool expected;
    };
    const Case cases[] = {
        {"requested and generated", true, kTexDim2D, true, false, false, true},
        {"not requested", false, kTexDim2D, true, false, false, false},
        {"no automatic generation", true, kTexDim2D, false, false, false, false},
        {"cube without cube mips", true, kTexDimCube, true, true, false, false},
        {"cube flag leaves 2D alone", true, kTexDim2D, true, true, true, true},
        {"volume without volume mips", true, kTexDim3D, true, false, true, false},
        {"volume with volume mips", true, kTexDim3D, true, true, false, true},
    };
    GpuCaps& caps = GetGpuCaps();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        caps.hasAutoMipMapGeneration = test.autoMips;
        caps.noMipsForCubeRenderTextures = test.noCubeMips;
        caps.noMipsForVolumeRenderTextures = test.noVolumeMips;
        RenderTexture* texture = MakeRenderTexture(16, 16);
        texture->SetDimension(test.dimension);
        EXPECT_EQ(texture->ResolveMipMapFlag(test.requested), test.expected);
        texture->SetMipMap(test.requested);
        EXPECT_EQ(texture->GetMipMap(), test.expected);
    }
}

TEST_F(RenderTextureHelperTest, TexelSizeMipCountAndVerticalSign)
{
    RenderTexture* texture = MakeRenderTexture(64, 16);
    texture->UpdateTexelSizeAndMipCount(true);
    EXPECT_EQ(texture->GetMipCount(), 7);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 16);

    texture->SetVerticalTexelSign(false);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), -1.0f / 16);
    texture->SetVerticalTexelSign(false);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), -1.0f / 16);
    texture->SetVerticalTexelSign(true);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 16);
    GetGpuCaps().renderTexturesNeedNoFlip = true;
    texture->SetVerticalTexelSign(false);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 16);

    // A zero side keeps the texel size it had and leaves one mip.
    texture->SetHeight(0);
    texture->UpdateTexelSizeAndMipCount(true);
    EXPECT_EQ(texture->GetMipCount(), 1);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 64);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 16);
}

TEST_F(RenderTextureHelperTest, PowerOfTwoAndStencil)
{
    RenderTexture* texture = MakeRenderTexture(0, 256);
    EXPECT_TRUE(texture->IsPowerOfTwo());
    texture->SetWidth(256);
    texture->SetHeight(100);
    EXPECT_FALSE(texture->IsPowerOfTwo());

    GpuCaps& caps = GetGpuCaps();
    caps.hasStencil = true;
    texture->SetDepthFormat(kDepthFormat16);
    EXPECT_FALSE(RenderTexture::SupportsStencil(texture));
    texture->SetDepthFormat(kDepthFormat24Stencil);
    EXPECT_TRUE(RenderTexture::SupportsStencil(texture));
    m_Device.SetBackBufferDepthFormat(kDepthFormat16);
    EXPECT_FALSE(RenderTexture::SupportsStencil(nullptr));
    m_Device.SetBackBufferDepthFormat(kDepthFormat24Stencil);
    EXPECT_TRUE(RenderTexture::SupportsStencil(nullptr));
    caps.hasStencil = false;
    EXPECT_FALSE(RenderTexture::SupportsStencil(texture));
    EXPECT_FALSE(RenderTexture::SupportsStencil(nullptr));
}

TEST_F(RenderTextureHelperTest, DestroySurfacesReturnsToTheUncreatedState)
{
    int announced = 0;
    static int* s_Announced = nullptr;
    s_Announced = &announced;
    CameraRenderListAccess access;
    access.onRenderSurfaceDestroyed = [](RenderSurface*, RenderTexture*) { ++*s_Announced; };
    SetCameraRenderListAccess(access);

    RenderTexture* never = MakeRenderTexture(32, 32);
    m_Device.ClearCalls();
    never->DestroySurfaces();
    EXPECT_TRUE(m_Device.GetCalls().empty());
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(never->GetRegisteredMemorySize(), 0);

    RenderTexture* texture = MakeRenderTexture(32, 32);
    ASSERT_TRUE(texture->Create());
    const int64_t before = m_Device.GetRenderTextureBytes();
    texture->DestroySurfaces();
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(texture->GetColorSurface(), nullptr);
    EXPECT_EQ(texture->GetDepthSurface(), nullptr);
    EXPECT_EQ(texture->GetRegisteredMemorySize(), 0);
    EXPECT_EQ(m_Device.GetRenderTextureBytes(), before - (32 * 32 * 4 + 32 * 32 * 4));
    EXPECT_EQ(announced, 2);
    // The description stays, so the surfaces can be made again.
    EXPECT_EQ(texture->GetWidth(), 32);
    EXPECT_TRUE(texture->Create());
}

TEST_F(RenderTextureHelperTest, ShadowSamplingModeOnlyForShadowMaps)
{
    RenderTexture* color = MakeRenderTexture(16, 16);
    color->SetColorFormat(kRTFormatARGBHalf);
    m_Device.ClearCalls();
    color->SetShadowSamplingMode(1);
    EXPECT_EQ(color->GetShadowSamplingMode(), 2);
    EXPECT_EQ(m_Device.CountCalls("SetTextureParams"), 0);

    RenderTexture* shadow = MakeRenderTexture(16, 16);
    shadow->SetColorFormat(kRTFormatShadowMap);
    m_Device.ClearCalls();
    shadow->SetShadowSamplingMode(2);
    EXPECT_EQ(m_Device.CountCalls("SetTextureParams"), 0);
    shadow->SetShadowSamplingMode(1);
    EXPECT_EQ(shadow->GetShadowSamplingMode(), 1);
    EXPECT_EQ(m_Device.CountCalls("SetTextureParams"), 1);
}

TEST_F(RenderTextureHelperTest, SamplingSettingsDropWhatTheDeviceCannotFilter)
{
    struct Case
    {
        const char* name;
        GfxRendererKind renderer;
        int colorFormat;
        bool halfFilter;
        bool floatFilter;
        bool depthFilter;
        int expectedFilter;
        int expectedAniso;
    };
    const Case cases[] = {
        {"half float on OpenGL core without half filtering", kGfxRendererOpenGLCore, 13, false, true, true, 0, 4},
        {"half float with half filtering", kGfxRendererOpenGLCore, 13, true, true, true, 1, 4},
        {"float on OpenGL ES 3 without float filtering", kGfxRendererOpenGLES3x, 12, true, false, true, 0, 4},
        {"depth on OpenGL ES 2 without depth filtering", kGfxRendererOpenGLES20, 1, true, true, false, 0, 0},
        {"other renderers keep the filter", kGfxRendererD3D11, 13, false, false, false, 1, 4},
        {"shadow maps lose anisotropy everywhere", kGfxRendererD3D11, 3, false, false, false, 1, 0},
    };
    GpuCaps& caps = GetGpuCaps();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_Device.SetRendererKind(test.renderer);
        caps.hasHalfFloatLinearFilter = test.halfFilter;
        caps.hasFloatLinearFilter = test.floatFilter;
        caps.hasDepthTextureLinearFilter = test.depthFilter;
        RenderTexture* texture = MakeRenderTexture(16, 16);
        texture->SetColorFormat(test.colorFormat);
        texture->SetAnisoLevel(4);
        texture->SetFilterMode(kTexFilterBilinear);
        EXPECT_EQ(texture->GetSettings().m_FilterMode, test.expectedFilter);
        EXPECT_EQ(texture->GetSettings().m_Aniso, test.expectedAniso);
    }
}
} // namespace
