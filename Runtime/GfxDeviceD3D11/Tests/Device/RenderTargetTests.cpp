#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"

namespace {

class RenderTargets : public D3D11Test
{
protected:
    void SetUp() override
    {
        D3D11Test::SetUp();
        DeviceWithWindow();
    }

    RenderSurface* MakeTarget(uint32_t flags = 0)
    {
        RenderSurface* surface =
            m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 8, 8, 1, 1, 2, 0, flags);
        EXPECT_NE(surface, nullptr);
        return surface;
    }

    bool Bind(RenderSurface* color, bool force = false)
    {
        RenderSurface* colors[1] = {color};
        return m_Device->SetRenderTargetsD3D11(1, colors, nullptr, 0, -1, force);
    }

    static ID3D11DeviceContext& Context() { return *GetD3D11Context(); }
};

TEST_F(RenderTargets, SameTargetsTwiceSendNothingUnlessForced)
{
    RenderSurface* target = MakeTarget();
    EXPECT_TRUE(Bind(target));
    ClearD3D11CallLog();
    EXPECT_FALSE(Bind(target));
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargets"), 0u);
    EXPECT_TRUE(Bind(target, true));
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargets"), 1u);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), target);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(RenderTargets, TogglingSRGBWriteRebindsWithTheOtherView)
{
    RenderSurface* target = MakeTarget(kSurfaceCreateSRGB);
    const auto* surface = static_cast<RenderSurfaceD3D11*>(target);
    m_Device->SetSRGBWrite(true);
    RenderTargetSetup setup = {};
    setup.color[0] = target;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(Context().PeekRenderTarget(0), surface->rtv);

    m_Device->SetSRGBWrite(false);
    ClearD3D11CallLog();
    m_Device->ApplySRGBWrite();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargets"), 1u);
    EXPECT_EQ(Context().PeekRenderTarget(0), surface->rtvSecondary);
    EXPECT_NE(surface->rtv, surface->rtvSecondary);
    ClearD3D11CallLog();
    m_Device->ApplySRGBWrite(); // nothing changed
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargets"), 0u);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(RenderTargets, DestroyingTheBoundTargetFallsBackToTheBackBuffer)
{
    RenderSurface* target = MakeTarget();
    ASSERT_TRUE(Bind(target));
    ReportCapture capture;
    m_Device->DestroyRenderSurface(target);
    EXPECT_TRUE(capture.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."))
        << capture.Finish();
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    ASSERT_NE(Context().PeekRenderTarget(0), nullptr);
    EXPECT_EQ(Context().PeekRenderTarget(0)->PeekResource(), m_Device->GetMainColorSurface(0).texture);

    // A target that is not bound goes quietly.
    RenderSurface* other = MakeTarget();
    ReportCapture quiet;
    m_Device->DestroyRenderSurface(other);
    EXPECT_FALSE(quiet.Contains("Destroying active render texture"));
}

TEST_F(RenderTargets, RandomWriteSlotsOutsideTheTableAreRefused)
{
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    m_Device->SetRandomWriteTargetBuffer(8, 5);
    m_Device->SetRandomWriteTargetTexture(-1, m_Device->CreateTextureID());
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());

    RenderSurface* target = MakeTarget();
    ASSERT_TRUE(Bind(target));
    m_Device->SetRandomWriteTargetBuffer(7, 5);
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    ClearD3D11CallLog();
    m_Device->ClearRandomWriteTargets(); // rebinds so that their views go
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargets"), 1u);
    ClearD3D11CallLog();
    m_Device->ClearRandomWriteTargets();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargets"), 0u);
    m_Device->DestroyRenderSurface(target);
}

} // namespace

namespace {

TEST_F(RenderTargets, SampleCountFallsToWhatTheFormatSupportsWithOneWarning)
{
    GetD3D11StandInConfig().sampleCounts[DXGI_FORMAT_R8G8B8A8_TYPELESS] = (1u << 1) | (1u << 2) | (1u << 4);
    ReportCapture capture;
    RenderSurface* target = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 8, 4, 8, 1, 2, 0, 0);
    ASSERT_NE(target, nullptr);
    const std::string text = capture.Finish();
    const std::string warning = "RenderTexture's (8 x 4) anti-aliasing changed from 8 to 4 due hardware limitations.";
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
    EXPECT_EQ(target->samples, 4);
    const auto* surface = static_cast<RenderSurfaceD3D11*>(target);
    EXPECT_EQ(static_cast<ID3D11Texture2D*>(surface->texture)->Desc().SampleDesc.Count, 4u);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(RenderTargets, CreationFailureIsReportedAndLeavesNothingAlive)
{
    const std::vector<std::string> before = ReportLiveD3D11Objects();
    FailD3D11Call("ID3D11Device::CreateTexture2D", E_OUTOFMEMORY);
    {
        ReportCapture capture;
        RenderSurface* failed = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 8, 4, 1, 1, 2, 0, 0);
        ASSERT_NE(failed, nullptr);
        EXPECT_NE(failed->flags & kSurfaceCreateNeverUsed, 0u);
        m_Device->DestroyRenderSurface(failed);
        char expected[128];
        std::snprintf(expected, sizeof(expected),
                      "D3D11: Failed to create RenderTexture (8 x 4 fmt %d aa 1), error 0x%x",
                      int(DXGI_FORMAT_R8G8B8A8_TYPELESS), unsigned(E_OUTOFMEMORY));
        EXPECT_TRUE(capture.Contains(expected)) << capture.Finish();
    }
    // A view failing after the texture was made takes the texture and the other views with it.
    FailD3D11Call("ID3D11Device::CreateRenderTargetView", E_OUTOFMEMORY);
    RenderSurface* failed = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 8, 4, 1, 1, 2, 0, 0);
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->flags & kSurfaceCreateNeverUsed, 0u);
    EXPECT_EQ(static_cast<RenderSurfaceD3D11*>(failed)->texture, nullptr);
    EXPECT_EQ(ReportLiveD3D11Objects(), before);
    m_Device->DestroyRenderSurface(failed);
}

} // namespace

namespace {

TEST_F(RenderTargets, RandomWriteViewsFollowTheColourTargets)
{
    const TextureID writable = m_Device->CreateTextureID();
    RenderSurface* random = m_Device->CreateRenderColorSurface(writable, 8, 8, 1, 1, 2, 0, kSurfaceCreateRandomWrite);
    ASSERT_NE(random, nullptr);
    ID3D11UnorderedAccessView* view = static_cast<RenderSurfaceD3D11*>(random)->uav;
    ASSERT_NE(view, nullptr);
    RenderSurface* target = MakeTarget();

    // Slot 0 lies under the one colour target: no view is bound.
    m_Device->SetRandomWriteTargetTexture(0, writable);
    ClearD3D11CallLog();
    ASSERT_TRUE(Bind(target, true));
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews"), 0u);
    EXPECT_EQ(Context().PeekUnorderedAccessView(0), nullptr);

    m_Device->ClearRandomWriteTargets();
    m_Device->SetRandomWriteTargetTexture(1, writable);
    ClearD3D11CallLog();
    ASSERT_TRUE(Bind(target, true));
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews count=1 start=1 uavs=1"),
              1u);
    EXPECT_EQ(Context().PeekUnorderedAccessView(1), view);

    m_Device->ClearRandomWriteTargets();
    EXPECT_EQ(Context().PeekUnorderedAccessView(1), nullptr);
    m_Device->DestroyRenderSurface(target);
    m_Device->DestroyRenderSurface(random);
}

TEST_F(RenderTargets, CubeFacesAndMipsBindTheirOwnViews)
{
    RenderSurface* cube =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 4, 0, kSurfaceCreateMipmap);
    ASSERT_NE(cube, nullptr);
    const auto* surface = static_cast<RenderSurfaceD3D11*>(cube);
    // Five mips of six faces in two colour modes; the first two views are the surface's own.
    EXPECT_EQ(surface->extraViewCount, 5 * 6 * 2 - 2);
    ASSERT_NE(surface->mipSrv, nullptr);
    EXPECT_EQ(surface->mipSrv->GetDebugName(),
              "RenderTexture-SRV-" + std::to_string(cube->textureID) + "-color-16x16-mips");
    const struct
    {
        int mip;
        int face;
        int key;
    } cases[] = {{0, 7, 8 + 5}, {0, -1, 8}, {2, 3, 2 * 16 + 8 + 3}, {4, 5, 4 * 16 + 8 + 5}, {9, 0, -1}};
    for (const auto& c : cases) {
        RenderSurface* colors[1] = {cube};
        m_Device->SetRenderTargetsD3D11(1, colors, nullptr, c.mip, c.face, true);
        EXPECT_EQ(Context().PeekRenderTarget(0), c.key < 0 ? nullptr : FindSurfaceView(*surface, c.key))
            << c.mip << " " << c.face;
    }
    D3D11_RENDER_TARGET_VIEW_DESC desc;
    FindSurfaceView(*surface, 2 * 16 + 8 + 3)->GetDesc(&desc);
    EXPECT_EQ(desc.MipSlice, 2u);
    EXPECT_EQ(desc.FirstArraySlice, 3u);
    EXPECT_EQ(desc.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(CountRefusals(), 0u);
    m_Device->DestroyRenderSurface(cube);
}

TEST_F(RenderTargets, VolumesBindEverySlice)
{
    RenderSurface* volume = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 8, 8, 1, 4, 3, 0, 0);
    ASSERT_NE(volume, nullptr);
    const auto* surface = static_cast<RenderSurfaceD3D11*>(volume);
    EXPECT_EQ(surface->texture->GetDebugName(), "RenderTexture-3D-8x8x4");
    ASSERT_NE(surface->rtv, nullptr);
    D3D11_RENDER_TARGET_VIEW_DESC desc;
    surface->rtv->GetDesc(&desc);
    EXPECT_EQ(desc.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE3D);
    EXPECT_TRUE(Bind(volume));
    EXPECT_EQ(Context().PeekRenderTarget(0), surface->rtvSecondary);
    EXPECT_EQ(CountRefusals(), 0u);
    m_Device->DestroyRenderSurface(volume);
}

TEST_F(RenderTargets, AutomaticMipsAreGeneratedOnceWhenTheTargetIsLeft)
{
    RenderSurface* target = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 8, 8, 1, 1, 2, 0,
                                                               kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips);
    ASSERT_NE(target, nullptr);
    // Views for the first mip only.
    EXPECT_EQ(static_cast<RenderSurfaceD3D11*>(target)->extraViewCount, 0);
    RenderSurface* other = MakeTarget();
    ClearD3D11CallLog();
    EXPECT_TRUE(Bind(target));
    EXPECT_TRUE(Bind(target, true)); // staying on it generates nothing
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::GenerateMips"), 0u);
    EXPECT_TRUE(Bind(other));
    EXPECT_TRUE(Bind(m_Device->GetBackBufferColorSurface()));
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::GenerateMips"),
              std::vector<std::string>({"ID3D11DeviceContext::GenerateMips 'RenderTexture-SRV-" +
                                        std::to_string(target->textureID) + "-color-8x8-mips'"}));
    EXPECT_EQ(CountRefusals(), 0u);
    m_Device->DestroyRenderSurface(other);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(RenderTargets, DepthTexturesAreReadableAndShadowMapsTakeSixteenBits)
{
    const TextureID id = m_Device->CreateTextureID();
    RenderSurface* depth = m_Device->CreateRenderDepthSurface(id, 8, 8, 1, 2, 2, 0);
    RenderSurface* shadow =
        m_Device->CreateRenderDepthSurface(m_Device->CreateTextureID(), 8, 8, 1, 2, 2, kSurfaceCreateShadowmap);
    RenderSurface* plain = m_Device->CreateRenderDepthSurface(0, 8, 8, 1, 2, 2, 0);
    const auto* d3dDepth = static_cast<RenderSurfaceD3D11*>(depth);
    ASSERT_NE(d3dDepth->srv, nullptr);
    EXPECT_EQ(d3dDepth->srv->GetDebugName(), "RenderTexture-SRV-" + std::to_string(id) + "-depth-8x8");
    D3D11_SHADER_RESOURCE_VIEW_DESC desc;
    d3dDepth->srv->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    static_cast<RenderSurfaceD3D11*>(shadow)->srv->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R16_UNORM);
    EXPECT_EQ(static_cast<RenderSurfaceD3D11*>(plain)->srv, nullptr); // backs no texture
    EXPECT_NE(static_cast<RenderSurfaceD3D11*>(plain)->dsv, nullptr);
    EXPECT_EQ(CountRefusals(), 0u);
    for (RenderSurface* surface : {depth, shadow, plain})
        m_Device->DestroyRenderSurface(surface);
}

TEST_F(RenderTargets, DepthFormatsFollowTheLevelAndWhatTheSurfaceIsFor)
{
    struct Case
    {
        int levelClass;
        bool readableBelow10;
        int depthFormat;
        uint32_t flags;
        DXGI_FORMAT resource; // DXGI_FORMAT_UNKNOWN: no texture
        bool depthStencil;
        bool read;
    } cases[] = {
        {5, false, 0, 0, DXGI_FORMAT_UNKNOWN, false, false}, // no depth buffer, still made
        {5, false, 1, 0, DXGI_FORMAT_R16_TYPELESS, true, true},
        {5, false, 2, 0, DXGI_FORMAT_R24G8_TYPELESS, true, true},
        {2, false, 2, 0, DXGI_FORMAT_D24_UNORM_S8_UINT, true, false},
        {2, true, 1, 0, DXGI_FORMAT_R16_TYPELESS, true, true},
        {2, false, 2, kSurfaceCreateShadowmap, DXGI_FORMAT_R16_TYPELESS, true, true},
        {4, false, 2, kSurfaceCreateSampleOnly, DXGI_FORMAT_R24G8_TYPELESS, false, true},
        {5, false, 2, kSurfaceCreateSampleOnly, DXGI_FORMAT_R24G8_TYPELESS, true, true},
    };
    for (const Case& c : cases) {
        GetGpuCaps().d3d11FeatureLevelClass = c.levelClass;
        GetGpuCaps().d3d11ReadableDepthBelow10 = c.readableBelow10;
        const TextureID id = m_Device->CreateTextureID();
        RenderSurface* surface = m_Device->CreateRenderDepthSurface(id, 8, 8, 1, 2, c.depthFormat, c.flags);
        ASSERT_NE(surface, nullptr) << c.levelClass << " " << c.depthFormat << " " << c.flags;
        const auto* d3d = static_cast<RenderSurfaceD3D11*>(surface);
        D3D11_TEXTURE2D_DESC desc = {};
        if (d3d->texture)
            static_cast<ID3D11Texture2D*>(d3d->texture)->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.resource) << c.levelClass << " " << c.depthFormat << " " << c.flags;
        EXPECT_EQ(d3d->dsv != nullptr, c.depthStencil) << c.levelClass << " " << c.depthFormat << " " << c.flags;
        EXPECT_EQ(d3d->srv != nullptr, c.read) << c.levelClass << " " << c.depthFormat << " " << c.flags;
        // A depth texture is found under its ID until the surface goes.
        EXPECT_EQ(TextureOf(id), d3d->texture);
        m_Device->DestroyRenderSurface(surface);
        EXPECT_EQ(TextureIdMap::Find(id), nullptr);
    }
    EXPECT_EQ(CountRefusals(), 0u);
}

TEST_F(RenderTargets, BelowLevel10ColourTexturesTakeTheViewFormat)
{
    GetGpuCaps().d3d11FeatureLevelClass = 2;
    RenderSurface* target = MakeTarget(kSurfaceCreateSRGB);
    D3D11_TEXTURE2D_DESC desc;
    static_cast<ID3D11Texture2D*>(static_cast<RenderSurfaceD3D11*>(target)->texture)->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    D3D11_RENDER_TARGET_VIEW_DESC view;
    static_cast<RenderSurfaceD3D11*>(target)->rtv->GetDesc(&view);
    EXPECT_EQ(view.Format, DXGI_FORMAT_R8G8B8A8_UNORM); // no sRGB views below 10.0 either
    m_Device->DestroyRenderSurface(target);
}

} // namespace
