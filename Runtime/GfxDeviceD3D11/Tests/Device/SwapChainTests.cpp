#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"

using SwapChain = D3D11Test;

namespace {
int g_Outputs[4];
}

TEST_F(SwapChain, SampleCountIsClampedToWhatTheFormatAllows)
{
    GetD3D11StandInConfig().sampleCounts[DXGI_FORMAT_R8G8B8A8_UNORM] = (1u << 1) | (1u << 2) | (1u << 4);
    GfxDeviceD3D11* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    const std::pair<int, int> cases[] = {{8, 4}, {3, 2}, {1, 1}, {0, 1}, {-1, 1}};
    for (const auto& [asked, expected] : cases) {
        int samples = asked;
        ASSERT_TRUE(device->SetBackBufferSize(&m_Window, 800, 600, 800, 600, 60, false, false, 1, &samples, g_Outputs));
        EXPECT_EQ(samples, expected) << asked;
        EXPECT_EQ(device->GetSwapChainSamples(), expected) << asked;
        EXPECT_EQ(device->GetMainColorSurface(0).samples, expected) << asked;
    }
    EXPECT_EQ(g_Outputs[0], 4);
    EXPECT_EQ(g_Outputs[1], 4);
    EXPECT_EQ(g_Outputs[2], 4);
    EXPECT_EQ(g_Outputs[3], 0);

    // The quality default comes from the memory fitter and is clamped the same way.
    SetD3D11AntiAliasingFitter(
        [](int width, int height, int, int, int) { return width == 640 && height == 480 ? 8 : 1; });
    int samples = -1;
    const bool made =
        device->SetBackBufferSize(&m_Window, 800, 600, 640, 480, 60, false, false, 1, &samples, g_Outputs);
    SetD3D11AntiAliasingFitter(nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(device->GetMainColorSurface(0).samples, 4);
}

TEST_F(SwapChain, ScaledOutputRendersIntoOwnTargetsOfTheRenderSize)
{
    GfxDeviceD3D11* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    int samples = 4;
    ASSERT_TRUE(device->SetBackBufferSize(&m_Window, 1920, 1080, 1280, 720, 60, false, false, 1, &samples, g_Outputs));
    EXPECT_EQ(CountD3D11Calls("IDXGIFactory2::CreateSwapChainForHwnd 1920x1080 fmt=28 stereo=0 samples=1 "), 1u);
    EXPECT_TRUE(device->HasScaledOutput());
    EXPECT_TRUE(device->HasIntermediateTargets());
    const RenderSurfaceD3D11& main = device->GetMainColorSurface(0);
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 720);
    EXPECT_EQ(main.samples, 4);
    ASSERT_NE(main.texture, nullptr);
    EXPECT_NE(main.texture, GetDXGISwapChain()->PeekBuffer());
    EXPECT_NE(TextureIdMap::Find(main.textureID), nullptr);
    EXPECT_EQ(device->GetWindowColorSurface(0).texture, GetDXGISwapChain()->PeekBuffer());
    EXPECT_EQ(device->GetMainDepthSurface(0).width, 1280);
    EXPECT_EQ(device->GetMainDepthSurface(0).samples, 4);
    for (RenderSurface* record : {device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()}) {
        EXPECT_EQ(record->width, 1280);
        EXPECT_EQ(record->height, 720);
    }
    // The window's buffer starts transparent black.
    EXPECT_EQ(
        CountD3D11Calls("ID3D11DeviceContext::ClearRenderTargetView 'SwapChain-BackBuffer-RTV-1920x1080' 0,0,0,0"), 1u);
    EXPECT_EQ(CountRefusals(), 0u);
}

TEST_F(SwapChain, ResolutionChangeResizesAndSampleChangeRecreates)
{
    GfxDeviceD3D11& device = DeviceWithWindow(800, 600);
    IDXGISwapChain* first = GetDXGISwapChain();
    int samples = 1;
    ASSERT_TRUE(device.SetBackBufferSize(&m_Window, 1024, 768, 1024, 768, 60, false, false, 1, &samples, g_Outputs));
    EXPECT_EQ(GetDXGISwapChain(), first);
    EXPECT_EQ(CountD3D11Calls("IDXGIFactory2::CreateSwapChainForHwnd"), 1u);
    EXPECT_EQ(CountD3D11Calls("IDXGISwapChain::ResizeBuffers count=1 1024x768 fmt=28 flags=2"), 1u);
    EXPECT_EQ(first->PeekBuffer()->Desc().Width, 1024u);
    EXPECT_EQ(device.GetMainColorSurface(0).texture, first->PeekBuffer());
    // The old buffer was let go before the resize, so the resize was not refused.
    EXPECT_EQ(CountRefusals(), 0u);

    samples = 2;
    ASSERT_TRUE(device.SetBackBufferSize(&m_Window, 1024, 768, 1024, 768, 60, false, false, 1, &samples, g_Outputs));
    EXPECT_EQ(CountD3D11Calls("IDXGIFactory2::CreateSwapChainForHwnd"), 2u);
    EXPECT_EQ(GetDXGISwapChain()->Desc().SampleDesc.Count, 2u);
    EXPECT_FALSE(first->IsAlive());
}

TEST_F(SwapChain, FullScreenUsesTheChosenOutput)
{
    GetD3D11StandInConfig().adapters[0].outputCount = 2;
    SetCommandLine({"-adapter", "1"});
    GfxDeviceD3D11* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    int samples = 1;
    ASSERT_TRUE(device->SetBackBufferSize(&m_Window, 800, 600, 800, 600, 75, true, false, 1, &samples, g_Outputs));
    EXPECT_EQ(CountD3D11Calls("IDXGIFactory::MakeWindowAssociation flags=3"), 1u);
    EXPECT_EQ(CountD3D11Calls("IDXGISwapChain::SetFullscreenState 1 output=1"), 1u);
    ASSERT_TRUE(device->SetBackBufferSize(&m_Window, 640, 480, 640, 480, 75, true, false, 1, &samples, g_Outputs));
    const std::vector<std::string> targets = FindD3D11Calls("IDXGISwapChain::ResizeTarget");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], "IDXGISwapChain::ResizeTarget 640x480 rate=75/1 fmt=28");
    EXPECT_EQ(targets[1], "IDXGISwapChain::ResizeTarget 640x480 rate=0/0 fmt=28");

    ClearD3D11CallLog();
    GetDXGISwapChain()->SetFullscreenState(0, nullptr);
    device->EnsureFullscreenState();
    EXPECT_EQ(CountD3D11Calls("IDXGISwapChain::SetFullscreenState 1 output=1"), 1u);
}

TEST_F(SwapChain, StereoNeedsTheNewerFactory)
{
    GetD3D11StandInConfig().hasFactory2 = false;
    GfxDeviceD3D11* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    int samples = 1;
    EXPECT_FALSE(device->SetBackBufferSize(&m_Window, 800, 600, 800, 600, 60, false, true, 1, &samples, g_Outputs));
    EXPECT_EQ(CountD3D11Calls("IDXGIFactory::CreateSwapChain"), 0u);
    // Without stereo the older factory makes it.
    EXPECT_TRUE(device->SetBackBufferSize(&m_Window, 800, 600, 800, 600, 60, false, false, 1, &samples, g_Outputs));
    EXPECT_EQ(CountD3D11Calls("IDXGIFactory::CreateSwapChain 800x600 fmt=28 samples=1 usage=0x30 buffers=1 "
                              "windowed=1 effect=0 flags=2"),
              1u);
}

TEST_F(SwapChain, StereoGivesOneArraySlicePerEye)
{
    GetD3D11StandInConfig().windowedStereo = true;
    GfxDeviceD3D11* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(GetGpuCaps().hasStereo);
    int samples = 1;
    ASSERT_TRUE(device->SetBackBufferSize(&m_Window, 800, 600, 800, 600, 60, false, true, 1, &samples, g_Outputs));
    EXPECT_EQ(device->GetDisplayEyeCount(), 2);
    EXPECT_EQ(CountD3D11Calls("IDXGIFactory2::CreateSwapChainForHwnd 800x600 fmt=28 stereo=1 samples=1 usage=0x30 "
                              "buffers=2 scaling=0 effect=3 "),
              1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateRenderTargetView dim=5 fmt=28 mip=0 first=1 slices=1"), 2u);
    EXPECT_EQ(CountRefusals(), 0u);
    // A failing swap chain makes stereo fail as a whole; there is no fallback to the older factory.
    DestroyDevice();
    device = CreateDevice();
    ASSERT_NE(device, nullptr);
    FailD3D11Call("IDXGIFactory2::CreateSwapChainForHwnd", E_FAIL);
    EXPECT_FALSE(device->SetBackBufferSize(&m_Window, 800, 600, 800, 600, 60, false, true, 1, &samples, g_Outputs));
    EXPECT_EQ(CountD3D11Calls("IDXGIFactory::CreateSwapChain"), 0u);
}

TEST_F(SwapChain, WindowResizeRebuildsTheBackBufferViews)
{
    GfxDeviceD3D11& device = DeviceWithWindow(800, 600);
    device.ResizeSwapChainBuffers(1024, 640);
    EXPECT_EQ(CountRefusals(), 0u);
    EXPECT_EQ(GetDXGISwapChain()->PeekBuffer()->Desc().Width, 1024u);
    EXPECT_EQ(device.GetMainColorSurface(0).texture, GetDXGISwapChain()->PeekBuffer());
    EXPECT_EQ(device.GetMainColorSurface(0).rtv->GetDebugName(), "SwapChain-BackBuffer-RTV-1024x640");
    EXPECT_EQ(device.GetBackBufferColorSurface()->width, 1024);
}
