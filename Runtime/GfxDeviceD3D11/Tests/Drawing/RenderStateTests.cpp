#include "Runtime/GfxDeviceD3D11/Tests/Drawing/DrawingFixture.h"
#include "Runtime/GfxDeviceD3D11/Tests/Support/NameLookup.h"

namespace {

class RenderState : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        Device();
        ClearD3D11CallLog();
    }

    D3D11_RASTERIZER_DESC AppliedRaster()
    {
        m_Device->ApplyStateBeforeDraw();
        D3D11_RASTERIZER_DESC desc = {};
        if (ID3D11RasterizerState* state = Context()->PeekRasterizerState())
            state->GetDesc(&desc);
        return desc;
    }
};

TEST_F(RenderState, EqualBlendDescriptionsShareOneObjectAndRepeatedSetsAreDropped)
{
    BlendStateDesc alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    alpha.renderTargetWriteMask = 8 | 1; // red and alpha
    const DeviceBlendState* first = m_Device->CreateBlendState(alpha);
    const DeviceBlendState* second = m_Device->CreateBlendState(BlendStateDesc(alpha));
    EXPECT_EQ(first, second);
    ASSERT_EQ(CountD3D11Calls("ID3D11Device::CreateBlendState "), 1u);
    EXPECT_EQ(FindD3D11Calls("ID3D11Device::CreateBlendState ")[0],
              "ID3D11Device::CreateBlendState enable=1 src=5 dst=6 op=1 srcA=2 dstA=1 opA=1 logic=0:0 mask=0x9 "
              "a2c=0");

    m_Device->SetBlendState(first);
    m_Device->SetBlendState(second);
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::OMSetBlendState"),
              std::vector<std::string>({"ID3D11DeviceContext::OMSetBlendState 'BlendState-5-6' factor=none "
                                        "mask=0xffffffff"}));
    // Binding targets makes the same state be sent again.
    RenderTargetSetup setup = {};
    setup.color[0] = m_Device->GetBackBufferColorSurface();
    setup.colorCount = 1;
    setup.flags = 16;
    m_Device->SetRenderTargets(setup);
    m_Device->SetBlendState(first);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::OMSetBlendState"), 2u);
    // The default description does not blend.
    const DeviceBlendState* opaque = m_Device->CreateBlendState(BlendStateDesc());
    EXPECT_NE(opaque, first);
    EXPECT_TRUE(FindD3D11Calls("ID3D11Device::CreateBlendState ").back().find("enable=0") != std::string::npos);
}

TEST_F(RenderState, LogicalBlendOperationsNeedTheCapability)
{
    BlendStateDesc logic;
    logic.blendOp = kBlendOpLogicalFirst + 3;
    GetGpuCaps().hasBlendLogicOps = false;
    m_Device->CreateBlendState(logic);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device1::CreateBlendState1"), 0u);
    GetD3D11StandInConfig().logicOps = true;
    GetGpuCaps().hasBlendLogicOps = true;
    logic.renderTargetWriteMask = 8;
    m_Device->CreateBlendState(logic);
    ASSERT_EQ(CountD3D11Calls("ID3D11Device1::CreateBlendState1"), 1u);
    EXPECT_NE(FindD3D11Calls("ID3D11Device1::CreateBlendState1")[0].find("enable=0 "), std::string::npos);
    EXPECT_NE(FindD3D11Calls("ID3D11Device1::CreateBlendState1")[0].find("logic=1:3 mask=0x1"), std::string::npos);
}

TEST_F(RenderState, WindingFlagsDecideWhichFacesAreCulled)
{
    RasterStateDesc back;
    back.cullMode = kCullBack;
    m_Device->SetRasterState(m_Device->CreateRasterState(back));
    EXPECT_EQ(AppliedRaster().CullMode, D3D11_CULL_BACK);
    m_Device->SetInvertedWinding(true);
    EXPECT_EQ(AppliedRaster().CullMode, D3D11_CULL_FRONT);
    m_Device->SetBackfaceFlip(true);
    EXPECT_EQ(AppliedRaster().CullMode, D3D11_CULL_BACK);
    // Back with both flags is the first state again.
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateRasterizerState"), 2u);

    RasterStateDesc off;
    off.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(off));
    ClearD3D11CallLog();
    for (bool inverted : {false, true, false}) {
        m_Device->SetInvertedWinding(inverted);
        EXPECT_EQ(AppliedRaster().CullMode, D3D11_CULL_NONE);
    }
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateRasterizerState"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::RSSetState"), 1u);
}

TEST_F(RenderState, OverridesFoldIntoTheRasterizerState)
{
    RasterStateDesc desc;
    desc.depthBias = 2;
    desc.slopeScaledDepthBias = 1.0f;
    m_Device->SetRasterState(m_Device->CreateRasterState(desc));
    m_Device->SetCullModeOverride(kCullFront);
    m_Device->SetDepthBiasOverride(1.75f, 0.5f);
    m_Device->SetWireframe(true);
    RectInt scissor;
    scissor.width = 10;
    scissor.height = 10;
    m_Device->SetScissorRect(scissor);
    m_Device->SetFlipProjectionY(true);
    const D3D11_RASTERIZER_DESC applied = AppliedRaster();
    EXPECT_EQ(applied.CullMode, D3D11_CULL_FRONT);
    EXPECT_EQ(applied.DepthBias, 3); // 2 + 1.75 toward zero
    EXPECT_FLOAT_EQ(applied.SlopeScaledDepthBias, 1.5f);
    EXPECT_EQ(applied.FillMode, D3D11_FILL_WIREFRAME);
    EXPECT_EQ(applied.ScissorEnable, 1);
    EXPECT_EQ(applied.FrontCounterClockwise, 1);
    EXPECT_EQ(applied.DepthClipEnable, 1);
    EXPECT_EQ(Context()->PeekRasterizerState()->GetDebugName(), "RasterizerState-1-2");
}

TEST_F(RenderState, UnknownCullModeIsReported)
{
    RasterStateDesc bad;
    bad.cullMode = 7;
    m_Device->SetRasterState(m_Device->CreateRasterState(bad));
    ReportCapture capture;
    m_Device->ApplyStateBeforeDraw();
    EXPECT_TRUE(capture.Contains("Unsupported cull mode!")) << capture.Finish();
}

TEST_F(RenderState, InvertedWindingExchangesTheStencilFaces)
{
    StencilStateDesc stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0x0F;
    stencil.stencilFuncFront = kFuncEqual;
    stencil.stencilPassOpFront = kStencilOpReplace;
    stencil.stencilFuncBack = kFuncGreater;
    stencil.stencilPassOpBack = kStencilOpInvert;
    stencil.stencilFailOpBack = kStencilOpDecrWrap;
    m_Device->SetDepthState(m_Device->CreateDepthState(DepthStateDesc()));
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 3);
    m_Device->SetInvertedWinding(true);
    m_Device->ApplyStateBeforeDraw();
    ASSERT_NE(Context()->PeekDepthStencilState(), nullptr);
    D3D11_DEPTH_STENCIL_DESC desc;
    Context()->PeekDepthStencilState()->GetDesc(&desc);
    EXPECT_EQ(desc.DepthEnable, 1);
    EXPECT_EQ(desc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
    EXPECT_EQ(desc.DepthFunc, D3D11_COMPARISON_LESS);
    EXPECT_EQ(desc.StencilReadMask, 0x0F);
    EXPECT_EQ(desc.FrontFace.StencilFunc, D3D11_COMPARISON_GREATER);
    EXPECT_EQ(desc.FrontFace.StencilPassOp, D3D11_STENCIL_OP_INVERT);
    EXPECT_EQ(desc.FrontFace.StencilFailOp, D3D11_STENCIL_OP_DECR);
    EXPECT_EQ(desc.BackFace.StencilFunc, D3D11_COMPARISON_EQUAL);
    EXPECT_EQ(desc.BackFace.StencilPassOp, D3D11_STENCIL_OP_REPLACE);
    EXPECT_EQ(Context()->PeekStencilRef(), 3u);
}

TEST_F(RenderState, ChangingOnlyTheReferenceResendsTheSameObject)
{
    const DeviceStencilState* stencil = m_Device->CreateStencilState(StencilStateDesc());
    m_Device->SetStencilState(stencil, 1);
    m_Device->ApplyStateBeforeDraw();
    m_Device->ApplyStateBeforeDraw();
    m_Device->SetStencilState(stencil, 2);
    m_Device->ApplyStateBeforeDraw();
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateDepthStencilState"), 1u);
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::OMSetDepthStencilState"),
              std::vector<std::string>({"ID3D11DeviceContext::OMSetDepthStencilState 'DepthStencilState-0-0' ref=1",
                                        "ID3D11DeviceContext::OMSetDepthStencilState 'DepthStencilState-0-0' ref=2"}));
}

TEST_F(RenderState, BackBufferRectanglesAreFlippedVertically)
{
    RectInt rect;
    rect.width = 800;
    rect.height = 200;
    m_Device->SetViewport(rect);
    m_Device->SetScissorRect(rect);
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::RSSetViewports"),
              std::vector<std::string>({"ID3D11DeviceContext::RSSetViewports count=1 (0,400,800,200 0-1)"}));
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::RSSetScissorRects"),
              std::vector<std::string>({"ID3D11DeviceContext::RSSetScissorRects count=1 (0,400,800,600)"}));
    RectInt stored;
    m_Device->GetViewport(&stored);
    EXPECT_EQ(stored.y, 0);
    EXPECT_EQ(stored.height, 200);
}

TEST_F(RenderState, MissingStagesSendNullShadersOnceAfterInvalidation)
{
    GpuProgramD3D11* vertex = MakeVertexProgram({"POSITION"});
    GpuProgramD3D11* fragment = MakeProgram(kGpuProgramD3D11Fragment40);
    m_Device->InvalidateState();
    m_Device->SetStageProgram(kD3D11StageVertex, vertex, nullptr, nullptr, 0);
    m_Device->SetStageProgram(kD3D11StageFragment, fragment, nullptr, nullptr, 0);
    m_Device->ApplyStateBeforeDraw();
    m_Device->ApplyStateBeforeDraw();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::HSSetShader null"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::DSSetShader null"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::VSSetShader 'VS-"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetShader 'PS-"), 1u);
    EXPECT_EQ(Context()->PeekShader(0), vertex->GetShader());
}

TEST_F(RenderState, ClearReachesTheActiveViews)
{
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(1 | 2 | 4, color, 1.0f, 7);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::ClearRenderTargetView 'SwapChain-BackBuffer-RTVSec-800x600' "
                              "0.25,0.5,0.75,1"),
              1u);
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::ClearDepthStencilView").size(), 1u);
    EXPECT_NE(FindD3D11Calls("ID3D11DeviceContext::ClearDepthStencilView")[0].find("flags=3 depth=1 stencil=7"),
              std::string::npos);
    ClearD3D11CallLog();
    m_Device->Clear(2, color, 0.5f, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::ClearRenderTargetView"), 0u);
    EXPECT_NE(FindD3D11Calls("ID3D11DeviceContext::ClearDepthStencilView")[0].find("flags=1 depth=0.5"),
              std::string::npos);

    // A cube bound at a mip and face is cleared through the view bound there, not its first one.
    RenderSurface* cube =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 4, 0, kSurfaceCreateMipmap);
    ASSERT_NE(cube, nullptr);
    const auto& surface = *static_cast<RenderSurfaceD3D11*>(cube);
    SetD3D11DebugName(FindSurfaceView(surface, 1 * 16 + 8 + 3), "mip1-face3");
    RenderSurface* colors[1] = {cube};
    ASSERT_TRUE(m_Device->SetRenderTargetsD3D11(1, colors, nullptr, 1, 3, false));
    ASSERT_EQ(Context()->PeekRenderTarget(0), FindSurfaceView(surface, 1 * 16 + 8 + 3));
    ClearD3D11CallLog();
    m_Device->Clear(1, color, 1.0f, 0);
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::ClearRenderTargetView"),
              std::vector<std::string>({"ID3D11DeviceContext::ClearRenderTargetView 'mip1-face3' 0.25,0.5,0.75,1"}));
    // An unknown mip binds no view and clears none.
    ASSERT_TRUE(m_Device->SetRenderTargetsD3D11(1, colors, nullptr, 9, 0, false));
    ClearD3D11CallLog();
    m_Device->Clear(1, color, 1.0f, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::ClearRenderTargetView"), 0u);
    m_Device->DestroyRenderSurface(cube);
}

TEST_F(RenderState, BuiltinMatricesGoWhereTheBoundProgramsWantThem)
{
    ScopedNameLookup names;
    GpuProgramParamLayout layout;
    ASSERT_EQ(layout.AddConstantBuffer("PerDraw", 192, 0), 0);
    layout.AddMatrixParam("glstate_matrix_mvp", 0, 0, 4, 4, 0, nullptr);
    layout.AddMatrixParam("_Object2World", 64, 0, 4, 4, 0, nullptr);
    layout.AddMatrixParam("_World2Object", 128, 0, 4, 4, 0, nullptr);
    const ConstantBufferParameters& cb = layout.GetConstantBuffers()[0];
    ConstantBuffersD3D11& buffers = m_Device->GetConstantBuffers();
    const int index = buffers.FindOrCreate(cb.name, cb.size);
    ASSERT_GE(index, 0);
    buffers.SetBinding(cb.name, kD3D11StageVertex, 0, cb.size);

    Matrix4x4f world;
    world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Matrix4x4f view;
    view.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    Matrix4x4f projection;
    projection.SetIdentity();
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view.GetPtr());
    m_Device->SetWorldMatrix(world.GetPtr());
    m_Device->SetStageProgram(kD3D11StageVertex, MakeVertexProgram({"POSITION"}), &layout, nullptr, 0);
    m_Device->ApplyStateBeforeDraw();

    Matrix4x4f written[3];
    std::memcpy(written, buffers.GetData(index), sizeof(written));
    Matrix4x4f worldView, mvp;
    MultiplyMatrices4x4(&view, &world, &worldView);
    MultiplyMatrices4x4(&m_Device->GetDeviceProjectionMatrix(), &worldView, &mvp);
    EXPECT_TRUE(CompareApproximately(written[0], mvp, 1e-5f));
    EXPECT_TRUE(CompareApproximately(written[1], world, 1e-5f));
    EXPECT_FLOAT_EQ(written[2].Get(0, 3), -1.0f); // the inverse moves back
    EXPECT_FLOAT_EQ(written[2].Get(2, 3), -3.0f);
    // Uploaded and bound by the same draw.
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::VSSetConstantBuffers slot=0"), 1u);
    // Nothing changed: nothing is uploaded again.
    m_Device->ApplyStateBeforeDraw();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map"), 1u);
    m_Device->SetStageProgram(kD3D11StageVertex, nullptr, nullptr, nullptr, 0);
}

} // namespace
