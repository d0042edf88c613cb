#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginGraphicsInterfaces.h"
#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"

using DeviceCreation = D3D11Test;

TEST_F(DeviceCreation, FeatureLevelListPutsForcedLevelsFirst)
{
    struct Case
    {
        std::vector<std::string> options;
        const char* levels;
    };
    const Case cases[] = {
        {{}, "levels=b000,a100,a000 "},
        {{"-force-feature-level-9-3"}, "levels=9300,b000,a100,a000 "},
        {{"-force-feature-level-10-0", "-force-feature-level-9-1"}, "levels=9100,a000,b000,a100,a000 "},
    };
    for (const Case& c : cases) {
        SetCommandLine(c.options);
        ClearD3D11CallLog();
        ASSERT_NE(CreateDevice(), nullptr);
        const std::vector<std::string> calls = FindD3D11Calls("D3D11CreateDevice");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0].find(c.levels), std::string::npos) << calls[0];
        // Single-threaded, on the adapter found through the factory.
        EXPECT_NE(calls[0].find("adapter=0 driver=0 flags=1 "), std::string::npos) << calls[0];
        DestroyDevice();
    }
}

TEST_F(DeviceCreation, CreationFlagsFollowTheThreadingOptions)
{
    SetCommandLine({"-force-d3d11-no-singlethreaded", "-force-d3d11-nothreads"});
    ASSERT_NE(CreateDevice(), nullptr);
    ASSERT_EQ(CountD3D11Calls("D3D11CreateDevice adapter=0 driver=0 flags=8 "), 1u);
}

TEST_F(DeviceCreation, FactoryFallsBackToTheOlderEntryPoint)
{
    GetD3D11StandInConfig().hasCreateFactory1 = false;
    ASSERT_NE(CreateDevice(), nullptr);
    EXPECT_EQ(CountD3D11Calls("CreateDXGIFactory1"), 0u);
    EXPECT_EQ(CountD3D11Calls("CreateDXGIFactory iid="), 1u);
    EXPECT_NE(GetDXGIFactory(), nullptr);
}

TEST_F(DeviceCreation, WithoutAFactoryTheDeviceGoesToTheDefaultAdapterAndLendsItsFactory)
{
    GetD3D11StandInConfig().hasCreateFactory1 = false;
    GetD3D11StandInConfig().hasCreateFactory = false;
    ASSERT_NE(CreateDevice(), nullptr);
    EXPECT_EQ(CountD3D11Calls("D3D11CreateDevice adapter=-1 driver=1 "), 1u);
    EXPECT_NE(GetDXGIFactory(), nullptr);
    EXPECT_NE(GetDXGIFactory2(), nullptr);
    EXPECT_EQ(GetAdapterLuid(), 0u);
}

TEST_F(DeviceCreation, MissingLibraryOrEntryPointFailsWithItsMessage)
{
    {
        GetD3D11StandInConfig().hasD3D11Library = false;
        ReportCapture capture;
        EXPECT_EQ(CreateDevice(), nullptr);
        EXPECT_TRUE(capture.Contains("d3d11: no D3D11 installed\n"));
    }
    ResetD3D11StandIn();
    ForgetD3D11Libraries();
    {
        GetD3D11StandInConfig().hasCreateDevice = false;
        ReportCapture capture;
        EXPECT_EQ(CreateDevice(), nullptr);
        EXPECT_TRUE(capture.Contains("d3d11: D3D11CreateDevice not found\n"));
    }
    EXPECT_EQ(GetD3D11Device(), nullptr);
    EXPECT_EQ(GetDXGIFactory(), nullptr);
}

TEST_F(DeviceCreation, HardwareFailureOutsideBatchModeTriesNoWarpDevice)
{
    FailD3D11Call("D3D11CreateDevice", E_OUTOFMEMORY);
    ReportCapture capture;
    EXPECT_EQ(CreateDevice(), nullptr);
    EXPECT_TRUE(capture.Contains("d3d11: failed to create D3D11 device (0x8007000e)\n"));
    EXPECT_EQ(CountD3D11Calls("D3D11CreateDevice"), 1u);
    EXPECT_EQ(GetD3D11Device(), nullptr);
    EXPECT_EQ(GetD3D11Context(), nullptr);
    EXPECT_EQ(GetDXGIFactory(), nullptr);
}

TEST_F(DeviceCreation, HardwareFailureInBatchModeRetriesWithWarp)
{
    SetCommandLine({"-batchmode", "-adapter", "1"});
    GetD3D11StandInConfig().adapters[0].outputCount = 2;
    FailD3D11Call("D3D11CreateDevice", E_FAIL);
    ASSERT_NE(CreateDevice(), nullptr);
    const std::vector<std::string> calls = FindD3D11Calls("D3D11CreateDevice");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].find("adapter=-1 driver=5 "), std::string::npos) << calls[1];
    // The WARP device has no chosen output.
    EXPECT_EQ(GetDXGIOutput(), nullptr);
    EXPECT_EQ(GetGpuCaps().d3d11FeatureLevelClass, 4); // the WARP level of the stand-in, 10.1
}

TEST_F(DeviceCreation, ForcedWarpSkipsTheHardwareDevice)
{
    SetCommandLine({"-force-driver-type-warp"});
    ASSERT_NE(CreateDevice(), nullptr);
    EXPECT_EQ(CountD3D11Calls("D3D11CreateDevice"), 1u);
    EXPECT_EQ(CountD3D11Calls("D3D11CreateDevice adapter=-1 driver=5 "), 1u);
}

TEST_F(DeviceCreation, AdapterAndOutputChoice)
{
    D3D11StandInConfig& config = GetD3D11StandInConfig();
    config.adapters.resize(2);
    config.adapters[1].luid = {0x55, 2};
    config.adapters[1].outputCount = 3;
    struct Case
    {
        int gpu;
        int output;
        const char* created;
        uint64_t luid;
        int outputIndex; // -1: none
    };
    const Case cases[] = {
        {0, 0, "adapter=0 driver=0 ", 1, -1},
        {1, 2, "adapter=1 driver=0 ", (uint64_t(2) << 32) | 0x55, 2},
        {1, 5, "adapter=1 driver=0 ", (uint64_t(2) << 32) | 0x55, -1}, // fewer outputs: the default one
        {7, 1, "adapter=-1 driver=1 ", 0, -1},                         // fewer adapters: the default adapter
    };
    for (const Case& c : cases) {
        SetCommandLine({"-gpu", std::to_string(c.gpu), "-adapter", std::to_string(c.output)});
        ClearD3D11CallLog();
        ASSERT_NE(CreateDevice(), nullptr);
        EXPECT_EQ(CountD3D11Calls(std::string("D3D11CreateDevice ") + c.created), 1u) << c.gpu;
        EXPECT_EQ(GetAdapterLuid(), c.luid) << c.gpu;
        EXPECT_EQ(GetDXGIOutput() ? GetDXGIOutput()->GetIndex() : -1, c.outputIndex) << c.gpu;
        DestroyDevice();
    }
}

TEST_F(DeviceCreation, OptionalInterfacesMayBeMissing)
{
    D3D11StandInConfig& config = GetD3D11StandInConfig();
    config.hasDevice1 = false;
    config.hasDevice2 = false;
    config.hasContext2 = false;
    config.hasFactory2 = false;
    ASSERT_NE(CreateDevice(), nullptr);
    EXPECT_EQ(GetD3D11Device1(), nullptr);
    EXPECT_EQ(GetD3D11Device2(), nullptr);
    EXPECT_EQ(GetD3D11Context2(), nullptr);
    EXPECT_EQ(GetDXGIFactory2(), nullptr);
    EXPECT_NE(GetD3D11Context(), nullptr);
}

TEST_F(DeviceCreation, DestructionReleasesEverythingTheBackEndMade)
{
    GfxDeviceD3D11& device = DeviceWithWindow(320, 200);
    int samples = 4;
    int outputs[4];
    ASSERT_TRUE(device.SetBackBufferSize(&m_Window, 640, 400, 320, 200, 60, true, false, 1, &samples, outputs));
    const TextureID texture = device.CreateTextureID();
    const uint8_t pixels[4 * 4 * 4] = {};
    device.UploadTexture2D(texture, 2, pixels, sizeof(pixels), 4, 4, 4, 1, 0, 0, 0);
    const TextureID cube = device.CreateTextureID();
    std::vector<uint8_t> faces(6 * 4 * 4 * 4);
    device.UploadTextureCube(cube, faces.data(), faces.size(), 4 * 4 * 4, 4, 4, 1, 0, 0);
    const GfxTextureBinding binding = {0, 0, texture};
    device.SetTextures(2, 1, &binding);
    RenderSurface* surface = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, 2, 0, 0);
    ASSERT_NE(surface, nullptr);
    ASSERT_FALSE(ReportLiveD3D11Objects().empty());
    device.DestroyRenderSurface(surface);
    DestroyDevice();
    EXPECT_EQ(ReportLiveD3D11Objects(), std::vector<std::string>());
    EXPECT_EQ(CountD3D11Calls("Release refused"), 0u);
    // Leaving full screen comes first.
    EXPECT_EQ(CountD3D11Calls("IDXGISwapChain::SetFullscreenState 0 output=-1"), 1u);
}

TEST_F(DeviceCreation, TheDeviceAnnouncesItself)
{
    GfxDeviceD3D11* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererD3D11);
    EXPECT_EQ(device->GetMaxBufferedFrames(), 2);
    EXPECT_EQ(device->GetNativeGfxDevice(), GetD3D11Device());
    ASSERT_NE(GetPluginGraphicsD3D11Interface().GetD3D11Device, nullptr);
    EXPECT_EQ(GetPluginGraphicsD3D11Interface().GetD3D11Device(), GetD3D11Device());
    DestroyDevice();
    EXPECT_EQ(GetPluginGraphicsD3D11Interface().GetD3D11Device, nullptr);
}

TEST_F(DeviceCreation, DeviceSelectionCreatesItForKindTwo)
{
    const GfxDeviceCreator previous = GetGfxDeviceCreator(kGfxRendererD3D11);
    RegisterGfxDeviceD3D11Creator();
    m_Device = static_cast<GfxDeviceD3D11*>(CreateRealGfxDevice(kGfxRendererD3D11, false));
    RegisterGfxDeviceCreator(kGfxRendererD3D11, previous);
    ASSERT_NE(m_Device, nullptr);
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererD3D11);
    EXPECT_EQ(GetD3D11Device()->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
}

TEST_F(DeviceCreation, MultiGpuOptionIsClamped)
{
    const std::pair<const char*, int> cases[] = {{"3", 3}, {"9", 4}, {"0", 1}, {"-2", 1}};
    for (const auto& [value, expected] : cases) {
        SetCommandLine({"-force-multigpu", value});
        ASSERT_NE(CreateDevice(), nullptr);
        EXPECT_EQ(m_Device->GetActiveGPUCount(), expected) << value;
        DestroyDevice();
    }
}
