#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Caps that allow deferred lighting except where a case changes them.
GpuCaps DeferredCapableCaps(int renderTargets)
{
    GpuCaps caps;
    caps.Initialize();
    caps.shaderCaps = 30;
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = 1;
    caps.hasRenderTargetStencil = true;
    caps.hasTwoSidedStencil = true;
    caps.maxMRTs = renderTargets;
    return caps;
}

std::string MinimumSpecText(GpuCaps caps, int rendererKind)
{
    caps.rendererString = "TestGPU";
    return std::string(caps.CheckMinimumSpec(rendererKind).c_str());
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

TEST(GpuCaps, FreshRecordReportsTheDefaults)
{
    const GpuCaps& caps = GetGpuCaps();
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.defaultStreamChannelMask, 4u);
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxCubeMapSize, 64);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.maxTexUnits, 8);
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_EQ(caps.maxMRTs, 1);
    EXPECT_TRUE(caps.hasVertexTextures);
    EXPECT_TRUE(caps.hasD16DepthTexture);
    EXPECT_TRUE(caps.hasRawShadowDepthSampling);
    EXPECT_TRUE(caps.hasClearLimitedToViewport);
    EXPECT_TRUE(caps.useDynamicGeometryForImmediateMode);
    EXPECT_FALSE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasSRGBReadWrite);
    EXPECT_FALSE(caps.hasPrePassRenderLoop);
    EXPECT_FALSE(caps.usesOpenGLTextureCoords);
    for (int format = 0; format < kTextureFormatCount; ++format)
        EXPECT_EQ(caps.supportsTextureFormat[format] != 0, format <= 21) << "texture format " << format;
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        EXPECT_EQ(caps.supportsRenderTextureFormat[format] != 0, format == 7 || format == 9)
            << "render-texture format " << format;
    EXPECT_EQ(caps.supportedMSAASamples[0], 0xFFFFFFFFu);
    EXPECT_EQ(caps.supportedMSAASamplesDepth24, 0xFFFFFFFFu);
}

TEST(GpuCaps, FormatQueriesRejectCodesOutsideTheTables)
{
    GpuCaps caps;
    caps.Initialize();
    EXPECT_TRUE(caps.SupportsTextureFormat(21));
    EXPECT_FALSE(caps.SupportsTextureFormat(22));
    EXPECT_FALSE(caps.SupportsTextureFormat(kTextureFormatCount));
    EXPECT_FALSE(caps.SupportsTextureFormat(-1));
    EXPECT_FALSE(caps.SupportsRenderTextureFormat(7)) << "no render textures at all";
    caps.hasRenderToTexture = true;
    EXPECT_TRUE(caps.SupportsRenderTextureFormat(7));
    EXPECT_FALSE(caps.SupportsRenderTextureFormat(kRenderTextureFormatCount));
}

TEST(GpuCaps, DerivesDeferredPathsFromTargetsMemoryAndFeatures)
{
    struct Case
    {
        const char* what;
        GpuCaps caps;
        int memoryMB;
        bool lighting;
        bool shading;
    };
    GpuCaps noTwoSidedStencil = DeferredCapableCaps(4);
    noTwoSidedStencil.hasTwoSidedStencil = false;
    GpuCaps shaderModel2 = DeferredCapableCaps(4);
    shaderModel2.shaderCaps = 20;
    GpuCaps noDepthTarget = DeferredCapableCaps(4);
    noDepthTarget.supportsRenderTextureFormat[kRTFormatDepth] = 0;
    const Case cases[] = {
        {"3 targets", DeferredCapableCaps(3), 4096, true, false},
        {"4 targets", DeferredCapableCaps(4), 4096, true, true},
        {"256 MB", DeferredCapableCaps(4), 256, false, false},
        {"450 MB", DeferredCapableCaps(4), 450, true, true},
        {"memory not reported", DeferredCapableCaps(4), 0, true, true},
        {"one-sided stencil", noTwoSidedStencil, 4096, false, false},
        {"shader model 2", shaderModel2, 4096, false, false},
        {"no depth render texture", noDepthTarget, 4096, false, false},
    };
    for (Case c : cases) {
        c.caps.DeriveValues(c.memoryMB);
        EXPECT_EQ(c.caps.hasPrePassRenderLoop, c.lighting) << c.what;
        EXPECT_EQ(c.caps.hasDeferredRenderLoop, c.shading) << c.what;
    }
}

TEST(GpuCaps, MinimumSpecificationByRendererKind)
{
    struct Case
    {
        const char* what;
        int renderer;
        int glVersion;
        uint32_t vertexShader;
        uint32_t pixelShader;
        int glesLevel;
        int major;
        int minor;
        const char* expected; // empty: passes
    };
    const Case cases[] = {
        {"D3D9 vs 0, ps 2.0", kGfxRendererD3D9, 0, 0, 0x0200, 0, 0, 0, ""},
        {"D3D9 ps 1.4", kGfxRendererD3D9, 0, 0x0300, 0x0104, 0, 0, 0,
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (TestGPU)\r\nonly supports Shader Model 1.4"},
        {"D3D9 vs 1.1", kGfxRendererD3D9, 0, 0x0101, 0x0300, 0, 0, 0,
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (TestGPU)\r\nonly supports Shader Model 3.0"},
        {"GL core 3.1", kGfxRendererOpenGLCore, 0, 0, 0, 0, 3, 1,
         "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
        {"GL core 3.2", kGfxRendererOpenGLCore, 0, 0, 0, 0, 3, 2, ""},
        {"GL core 4.0", kGfxRendererOpenGLCore, 0, 0, 0, 0, 4, 0, ""},
        {"legacy GL 1.5", kGfxRendererOpenGL, 15, 0, 0, 0, 0, 0,
         "OpenGL 2.0 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 1.5"},
        {"legacy GL 2.1", kGfxRendererOpenGL, 21, 0, 0, 0, 0, 0, ""},
        {"ES level 1, 1.1", kGfxRendererOpenGLES20, 0, 0, 0, 1, 1, 1,
         "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {"ES level 2, 0.0", kGfxRendererOpenGLES3x, 0, 0, 0, 2, 0, 0,
         "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {"ES level 2, 2.0", kGfxRendererOpenGLES3x, 0, 0, 0, 2, 2, 0,
         "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {"ES level 3, 3.0", kGfxRendererOpenGLES3x, 0, 0, 0, 3, 3, 0,
         "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {"ES level 4, 3.1", kGfxRendererOpenGLES3x, 0, 0, 0, 4, 3, 1, ""},
        {"ES level 7", kGfxRendererOpenGLES3x, 0, 0, 0, 7, 0, 0, ""},
        {"Direct3D 11", kGfxRendererD3D11, 0, 0, 0, 0, 0, 0, ""},
        {"null", kGfxRendererNull, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        GpuCaps caps;
        caps.Initialize();
        caps.glVersion = c.glVersion;
        caps.d3d9VertexShaderVersion = c.vertexShader;
        caps.d3d9PixelShaderVersion = c.pixelShader;
        caps.glesLevel = c.glesLevel;
        caps.glMajorVersion = c.major;
        caps.glMinorVersion = c.minor;
        EXPECT_EQ(MinimumSpecText(caps, c.renderer), c.expected) << c.what;
    }
    GpuCaps d3d9;
    d3d9.Initialize();
    d3d9.d3d9PixelShaderVersion = 0x0104;
    EXPECT_TRUE(EndsWith(MinimumSpecText(d3d9, kGfxRendererD3D9), "only supports Shader Model 1.4"));
}

TEST(GpuCaps, ClearingStringsEmptiesTheFiveTexts)
{
    GpuCaps& caps = GetGpuCaps();
    GpuCaps saved = caps;
    caps.rendererString = "renderer";
    caps.vendorString = "vendor";
    caps.driverVersionString = "driver";
    caps.fixedVersionString = "version";
    caps.driverLibraryString = "library";
    caps.maxTextureSize = 4096;
    ClearGpuCapsStrings();
    EXPECT_TRUE(caps.rendererString.empty() && caps.vendorString.empty() && caps.driverVersionString.empty() &&
                caps.fixedVersionString.empty() && caps.driverLibraryString.empty());
    EXPECT_EQ(caps.maxTextureSize, 4096) << "numbers stay";
    caps = saved;
}

TEST(GpuCaps, LinearColorSpaceNeedsTheCapability)
{
    GpuCaps& caps = GetGpuCaps();
    bool savedLinear = caps.hasSRGBReadWrite;
    SetColorSpaceSources({[] { return static_cast<int>(kLinearColorSpace); }, &GpuCapsSupportLinearColorSpace});

    caps.hasSRGBReadWrite = false;
    EXPECT_EQ(GetActiveColorSpace(), kGammaColorSpace);
    EXPECT_EQ(GetCachedActiveColorSpace(), kGammaColorSpace);
    caps.hasSRGBReadWrite = true;
    EXPECT_EQ(GetActiveColorSpace(), kLinearColorSpace);

    caps.hasSRGBReadWrite = savedLinear;
    SetColorSpaceSources({});
}
