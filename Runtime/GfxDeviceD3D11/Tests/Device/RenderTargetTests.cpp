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
