#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDeviceD3D11/D3D11Caps.h"
#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"

using Caps = D3D11Test;

namespace {
constexpr size_t kMB = size_t(1) << 20;
}

TEST_F(Caps, VideoMemoryFromDedicatedAndSharedMemory)
{
    struct Case
    {
        size_t dedicatedVideo, dedicatedSystem, shared;
        float expected;
    };
    const Case cases[] = {
        {256 * kMB, 0, 4096 * kMB, 2304.0f},  // small dedicated memory gets half the shared memory
        {1024 * kMB, 0, 4096 * kMB, 1024.0f}, // enough dedicated memory stands alone
        {0, 0, 3000 * kMB, 3000.0f},          // no dedicated memory at all: the shared memory
        {0, 700 * kMB, 3000 * kMB, 700.0f},   // dedicated system memory before shared memory
        {64 * kMB, 0, 0, 128.0f},             // never below 128
        {0, 0, 100 * kMB, 128.0f},
    };
    for (const Case& c : cases) {
        D3D11AdapterConfig& adapter = GetD3D11StandInConfig().adapters[0];
        adapter.dedicatedVideoMemory = c.dedicatedVideo;
        adapter.dedicatedSystemMemory = c.dedicatedSystem;
        adapter.sharedSystemMemory = c.shared;
        ASSERT_NE(CreateDevice(), nullptr);
        EXPECT_EQ(GetGpuCaps().videoMemoryMB, c.expected) << c.dedicatedVideo / kMB << "/" << c.shared / kMB;
        DestroyDevice();
    }
}

TEST_F(Caps, LimitsFollowTheFeatureLevel)
{
    struct Case
    {
        D3D_FEATURE_LEVEL level;
        const char* option;
        const char* version;
        int textureSize, cubeSize, renderTargets, shaderLevel, anisotropy, textureUnits;
        bool depthRenderTexture, compute, linear;
    };
    const Case cases[] = {
        {D3D_FEATURE_LEVEL_9_1, "-force-feature-level-9-1", "Direct3D 11.0 [level 9.1]", 2048, 512, 1, 20, 2, 16, false,
         false, false},
        {D3D_FEATURE_LEVEL_9_3, "-force-feature-level-9-3", "Direct3D 11.0 [level 9.3]", 4096, 4096, 4, 20, 16, 16,
         false, false, false},
        {D3D_FEATURE_LEVEL_10_0, "-force-feature-level-10-0", "Direct3D 11.0 [level 10.0]", 8192, 8192, 8, 40, 16, 32,
         true, false, true},
        {D3D_FEATURE_LEVEL_11_0, "-force-feature-level-11-0", "Direct3D 11.0 [level 11.0]", 16384, 16384, 8, 50, 16, 32,
         true, true, true},
    };
    for (const Case& c : cases) {
        GetD3D11StandInConfig().hardwareLevel = c.level;
        SetCommandLine({c.option});
        ASSERT_NE(CreateDevice(), nullptr);
        const GpuCaps& caps = GetGpuCaps();
        EXPECT_EQ(caps.fixedVersionString, c.version);
        EXPECT_EQ(caps.maxTextureSize, c.textureSize) << c.version;
        EXPECT_EQ(caps.maxRenderTextureSize, c.textureSize) << c.version;
        EXPECT_EQ(caps.maxCubeMapSize, c.cubeSize) << c.version;
        EXPECT_EQ(caps.maxMRTs, c.renderTargets) << c.version;
        EXPECT_EQ(caps.shaderCaps, c.shaderLevel) << c.version;
        EXPECT_EQ(caps.maxAnisoLevel, c.anisotropy) << c.version;
        EXPECT_EQ(caps.maxTexUnits, c.textureUnits) << c.version;
        EXPECT_EQ(caps.SupportsRenderTextureFormat(kRTFormatDepth), c.depthRenderTexture) << c.version;
        EXPECT_EQ(caps.hasNativeDepthTexture, c.depthRenderTexture) << c.version;
        EXPECT_EQ(caps.hasComputeShader, c.compute) << c.version;
        EXPECT_EQ(caps.hasSRGBReadWrite, c.linear) << c.version;
        EXPECT_EQ(caps.hasLowFeatureLevelWorkaroundB, !c.linear) << c.version;
        // Formats the capability setup leaves alone.
        EXPECT_TRUE(caps.SupportsRenderTextureFormat(7)) << c.version;
        EXPECT_FALSE(caps.SupportsRenderTextureFormat(21)) << c.version;
        DestroyDevice();
    }
}

TEST_F(Caps, VendorNames)
{
    const std::pair<unsigned, const char*> cases[] = {
        {0x0000, "REFERENCE"},  {0x8086, "Intel"},        {0x1002, "ATI"},
        {0x4144564E, "NVIDIA"}, {0x4D4F4351, "Qualcomm"}, {0xBEEF, "Unknown (ID=beef)"},
    };
    for (const auto& [id, name] : cases) {
        GetD3D11StandInConfig().adapters[0].vendorId = id;
        ASSERT_NE(CreateDevice(), nullptr);
        EXPECT_EQ(GetGpuCaps().vendorString, name);
        EXPECT_EQ(GetGpuCaps().vendorID, int(id));
        DestroyDevice();
    }
}

TEST_F(Caps, TimerQueriesExceptOnCaptureAdaptersBelowTen)
{
    struct Case
    {
        const char16_t* name;
        D3D_FEATURE_LEVEL level;
        const char* option;
        bool timers;
    };
    const Case cases[] = {
        {u"Capture Adapter", D3D_FEATURE_LEVEL_9_3, "-force-feature-level-9-3", false},
        {u"Capture Adapter", D3D_FEATURE_LEVEL_10_0, "-force-feature-level-10-0", true},
        {u"Other Adapter", D3D_FEATURE_LEVEL_9_3, "-force-feature-level-9-3", true},
    };
    for (const Case& c : cases) {
        GetD3D11StandInConfig().adapters[0].description = c.name;
        GetD3D11StandInConfig().hardwareLevel = c.level;
        SetCommandLine({c.option});
        ClearD3D11CallLog();
        ASSERT_NE(CreateDevice(), nullptr);
        EXPECT_EQ(GetGpuCaps().hasTimerQuery, c.timers);
        EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateQuery") > 0, c.timers);
        DestroyDevice();
    }
    // One failing query is enough to go without.
    FailD3D11Call("ID3D11Device::CreateQuery", E_FAIL);
    ASSERT_NE(CreateDevice(), nullptr);
    EXPECT_FALSE(GetGpuCaps().hasTimerQuery);
}

TEST_F(Caps, IdentityLines)
{
    D3D11AdapterConfig& adapter = GetD3D11StandInConfig().adapters[0];
    adapter.description = u"Grafik \u00c4 9000";
    adapter.deviceId = 0x1C82;
    adapter.dedicatedVideoMemory = 2048 * kMB;
    ReportCapture capture;
    ASSERT_NE(CreateDevice(), nullptr);
    EXPECT_TRUE(
        capture.Contains("Direct3D:\n    Version:  Direct3D 11.0 [level 11.0]\n    Renderer: Grafik \xc3\x84 9000 "
                         "(ID=0x1c82)\n    Vendor:   NVIDIA\n    VRAM:     2048 MB\n"))
        << capture.Finish();
    EXPECT_EQ(GetGpuCaps().rendererString, "Grafik \xc3\x84 9000");
}

TEST_F(Caps, SampleMasksAndOptionalFeatures)
{
    D3D11StandInConfig& config = GetD3D11StandInConfig();
    config.defaultSampleCounts = (1u << 2);
    config.sampleCounts[DXGI_FORMAT_R8G8B8A8_UNORM_SRGB] = (1u << 2) | (1u << 4) | (1u << 8);
    config.sampleCounts[DXGI_FORMAT_R24G8_TYPELESS] = 0;
    config.logicOps = true;
    config.tiledResourcesTier = 3;
    config.formatSupport[DXGI_FORMAT_R16_FLOAT] = 0;
    ASSERT_NE(CreateDevice(), nullptr);
    const GpuCaps& caps = GetGpuCaps();
    EXPECT_EQ(caps.supportedMSAASamples[kRTFormatARGB32], 1u << 2);
    EXPECT_EQ(caps.supportedMSAASamplesSRGB[kRTFormatARGB32], (1u << 2) | (1u << 4) | (1u << 8));
    EXPECT_EQ(caps.supportedMSAASamples[4], 0u); // no DXGI format
    EXPECT_EQ(caps.supportedMSAASamplesDepth24, 0u);
    EXPECT_EQ(caps.supportedMSAASamplesDepth16, 1u << 2);
    EXPECT_EQ(caps.supportedMSAASamplesGeneral, ~0u);
    EXPECT_TRUE(caps.hasBlendLogicOps);
    EXPECT_EQ(caps.hasSparseTextures, 2);
    EXPECT_FALSE(caps.SupportsTextureFormat(15));
    EXPECT_TRUE(caps.SupportsTextureFormat(16));
    EXPECT_FALSE(caps.hasClearLimitedToViewport);
    EXPECT_EQ(caps.defaultStreamChannelMask, 142u);
}

TEST_F(Caps, BackBufferDepthFormatIsTypelessWhereDepthIsSampled)
{
    GetGpuCaps().d3d11FeatureLevelClass = 3;
    EXPECT_EQ(GetBackBufferDepthFormat(0), DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(GetBackBufferDepthFormat(1), DXGI_FORMAT_R16_TYPELESS);
    EXPECT_EQ(GetBackBufferDepthFormat(2), DXGI_FORMAT_R24G8_TYPELESS);
    GetGpuCaps().d3d11FeatureLevelClass = 2;
    EXPECT_EQ(GetBackBufferDepthFormat(1), DXGI_FORMAT_D16_UNORM);
    EXPECT_EQ(GetBackBufferDepthFormat(2), DXGI_FORMAT_D24_UNORM_S8_UINT);
}
