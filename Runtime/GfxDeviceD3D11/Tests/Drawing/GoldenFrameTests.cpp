#include "Runtime/GfxDeviceD3D11/Tests/Drawing/DrawingFixture.h"

#include <sstream>

namespace {

// The calls one short frame makes: targets, clear, two passes with different state (depth-stencil and
// rasterizer objects made at their first draw), a mesh draw, a dynamic-geometry draw into the warmed-up stream
// buffer (appended: no-overwrite), the present and its frame query.
const char kExpectedFrame[] =
    R"(ID3D11DeviceContext::OMSetRenderTargets count=1 'SwapChain-BackBuffer-RTVSec-800x600' depth
ID3D11DeviceContext::ClearRenderTargetView 'SwapChain-BackBuffer-RTVSec-800x600' 0,0,0.5,1
ID3D11DeviceContext::ClearDepthStencilView '' flags=3 depth=1 stencil=0
ID3D11DeviceContext::OMSetBlendState 'BlendState-2-1' factor=none mask=0xffffffff
ID3D11DeviceContext::IASetVertexBuffers slot=0 count=1 'VertexBuffer-48'/12+0
ID3D11Device::CreateDepthStencilState depth=1 write=1 func=2 stencil=0 read=0x0 write=0x0 front=0,0,0,0 back=0,0,0,0
ID3D11DeviceContext::OMSetDepthStencilState 'DepthStencilState-1-2' ref=0
ID3D11Device::CreateRasterizerState fill=3 cull=3 ccw=0 bias=0 slope=0 clip=1 scissor=0 msaa=1
ID3D11DeviceContext::RSSetState 'RasterizerState-0-3'
ID3D11DeviceContext::VSSetShader 'VS-105'
ID3D11DeviceContext::PSSetShader 'PS-4'
ID3D11Device::CreateInputLayout count=8 POSITION0:6@0+0 NORMAL0:28@0+0 COLOR0:28@0+0 TEXCOORD0:28@0+0 TEXCOORD1:28@0+0 TEXCOORD2:28@0+0 TEXCOORD3:28@0+0 TANGENT0:28@0+0
ID3D11DeviceContext::IASetIndexBuffer 'IndexBuffer' fmt=57 +0
ID3D11DeviceContext::IASetInputLayout 'InputLayout-8'
ID3D11DeviceContext::IASetPrimitiveTopology 4
ID3D11DeviceContext::DrawIndexed 6 from 0 base 0
ID3D11DeviceContext::OMSetBlendState 'BlendState-5-6' factor=none mask=0xffffffff
ID3D11DeviceContext::Map sub=0 type=5 flags=0
ID3D11DeviceContext::Unmap sub=0
ID3D11DeviceContext::IASetVertexBuffers slot=0 count=1 'VertexBuffer-4194304'/12+0
ID3D11Device::CreateDepthStencilState depth=1 write=0 func=4 stencil=0 read=0x0 write=0x0 front=0,0,0,0 back=0,0,0,0
ID3D11DeviceContext::OMSetDepthStencilState 'DepthStencilState-0-4' ref=0
ID3D11DeviceContext::IASetIndexBuffer null fmt=57 +0
ID3D11DeviceContext::Draw 3 from 3
IDXGISwapChain::Present 1 flags=0
ID3D11Device::CreateQuery 0
ID3D11DeviceContext::End #3
)";

class GoldenFrame : public DrawingTest
{
};

TEST_F(GoldenFrame, AShortFrameMakesTheExpectedCalls)
{
    Device();
    // What the frame uses, made beforehand: programs, a mesh, state objects and a warmed-up dynamic buffer.
    GpuProgramD3D11* vertex = MakeVertexProgram({"POSITION"});
    GpuProgramD3D11* fragment = MakeProgram(kGpuProgramD3D11Fragment40);
    const float positions[12] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    GfxBuffer* vertices = MakeBuffer(false, kGfxBufferUsageStatic, sizeof(positions), positions);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    GfxBuffer* mesh = MakeBuffer(true, kGfxBufferUsageStatic, sizeof(indices), indices);
    SetD3D11DebugName(static_cast<BufferD3D11*>(mesh)->GetD3DBuffer(), "IndexBuffer");
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(PositionLayout());

    BlendStateDesc opaqueDesc;
    opaqueDesc.srcBlend = kBlendOne;
    opaqueDesc.dstBlend = kBlendZero;
    BlendStateDesc alphaDesc;
    alphaDesc.srcBlend = kBlendSrcAlpha;
    alphaDesc.dstBlend = kBlendOneMinusSrcAlpha;
    const DeviceBlendState* opaque = m_Device->CreateBlendState(opaqueDesc);
    const DeviceBlendState* alpha = m_Device->CreateBlendState(alphaDesc);
    DepthStateDesc readOnlyDesc;
    readOnlyDesc.depthWrite = 0;
    readOnlyDesc.depthFunc = kFuncLEqual;
    const DeviceDepthState* writing = m_Device->CreateDepthState(DepthStateDesc());
    const DeviceDepthState* readOnly = m_Device->CreateDepthState(readOnlyDesc);
    const DeviceRasterState* culling = m_Device->CreateRasterState(RasterStateDesc());

    DynamicGeometryBuffer* dynamic = m_Device->GetDynamicGeometryBuffer();
    ASSERT_NE(dynamic, nullptr);
    auto writeTriangle = [&](DynamicGeometryChunkHandle& chunk) {
        ASSERT_TRUE(dynamic->GetChunk(12, 3, 0, kPrimitiveTriangles, chunk));
        std::memcpy(chunk.vertexData, positions, 36);
        dynamic->ReleaseChunk(chunk, 3, 0);
    };
    DynamicGeometryChunkHandle warmUp;
    writeTriangle(warmUp);
    ClearD3D11CallLog();

    m_Device->BeginFrame();
    RenderTargetSetup setup = {};
    setup.color[0] = m_Device->GetBackBufferColorSurface();
    setup.depth = m_Device->GetBackBufferDepthSurface();
    setup.colorCount = 1;
    setup.cubeFace = -1;
    setup.flags = 16; // bind even though it is bound
    m_Device->SetRenderTargets(setup);
    const float background[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    m_Device->Clear(1 | 2 | 4, background, 1.0f, 0);

    // Pass one: an opaque mesh.
    m_Device->SetBlendState(opaque);
    m_Device->SetDepthState(writing);
    m_Device->SetRasterState(culling);
    m_Device->SetStageProgram(kD3D11StageVertex, vertex, nullptr, nullptr, 0);
    m_Device->SetStageProgram(kD3D11StageFragment, fragment, nullptr, nullptr, 0);
    const VertexStreamSource stream = {vertices, 12};
    const DrawBufferRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    m_Device->DrawBufferRanges(mesh, &stream, 1, &range, 1, declaration, ShaderChannelMap());

    // Pass two: blended dynamic geometry without depth writes.
    m_Device->SetBlendState(alpha);
    m_Device->SetDepthState(readOnly);
    DynamicGeometryChunkHandle chunk;
    writeTriangle(chunk);
    dynamic->DrawChunk(chunk, ShaderChannelMap(), 1u << kShaderChannelVertex, declaration, nullptr, 0);

    m_Device->PresentFrame();
    m_Device->EndFrame();

    std::ostringstream actual;
    for (const std::string& line : GetD3D11CallLog())
        actual << line << "\n";
    EXPECT_EQ(actual.str(), kExpectedFrame);
}

} // namespace
