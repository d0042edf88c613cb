#include "Runtime/GfxDeviceD3D11/Tests/Drawing/DrawingFixture.h"

#include <cstdio>

namespace {

class Buffers : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        Device();
        ClearD3D11CallLog();
    }

    static ID3D11Buffer* D3DOf(GfxBuffer* buffer) { return static_cast<BufferD3D11*>(buffer)->GetD3DBuffer(); }
};

TEST_F(Buffers, StreamBuffersDiscardAtTheStartAndAppendAfterwards)
{
    GfxBuffer* stream = MakeBuffer(false, kGfxBufferUsageStream, 8192);
    ASSERT_NE(D3DOf(stream), nullptr);
    EXPECT_EQ(D3DOf(stream)->GetUsage(), D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(D3DOf(stream)->GetCPUAccess(), D3D11_CPU_ACCESS_WRITE);
    EXPECT_EQ(D3DOf(stream)->GetDebugName(), "VertexBuffer-8192");
    ClearD3D11CallLog();
    uint8_t* first = static_cast<uint8_t*>(m_Device->BeginBufferWrite(stream, 0, 100));
    ASSERT_NE(first, nullptr);
    m_Device->EndBufferWrite(stream, 100);
    uint8_t* later = static_cast<uint8_t*>(m_Device->BeginBufferWrite(stream, 4096, 100));
    EXPECT_EQ(later, first + 4096);
    m_Device->EndBufferWrite(stream, 100);
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::Map"),
              std::vector<std::string>(
                  {"ID3D11DeviceContext::Map sub=0 type=4 flags=0", "ID3D11DeviceContext::Map sub=0 type=5 flags=0"}));
    // A range past the end is never mapped.
    EXPECT_EQ(m_Device->BeginBufferWrite(stream, 8100, 100), nullptr);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map"), 2u);
}

TEST_F(Buffers, UploadsRecreateStaticBuffersAndRewriteDynamicOnes)
{
    const uint8_t bytes[64] = {1, 2, 3};
    GfxBuffer* fixed = MakeBuffer(false, kGfxBufferUsageStatic, sizeof(bytes), bytes);
    ID3D11Buffer* before = D3DOf(fixed);
    m_Device->UpdateBuffer(fixed, kGfxBufferUsageStatic, 1, sizeof(bytes), bytes, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateBuffer size=64 usage=0 bind=0x1"), 2u);
    EXPECT_FALSE(before->IsAlive());
    EXPECT_EQ(D3DOf(fixed)->GetBytes()[2], 3);

    GfxBuffer* dynamic = MakeBuffer(true, kGfxBufferUsageDynamic, sizeof(bytes), bytes);
    ClearD3D11CallLog();
    const uint8_t other[64] = {9};
    m_Device->UpdateBuffer(dynamic, kGfxBufferUsageDynamic, 1, sizeof(other), other, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateBuffer"), 0u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map sub=0 type=4"), 1u);
    EXPECT_EQ(D3DOf(dynamic)->GetBytes()[0], 9);
    EXPECT_EQ(D3DOf(dynamic)->GetBindFlags(), D3D11_BIND_INDEX_BUFFER);
}

TEST_F(Buffers, FailuresAreLoggedAndLeaveNoBuffer)
{
    FailD3D11Call("ID3D11Device::CreateBuffer", E_OUTOFMEMORY, 2);
    ReportCapture capture;
    GfxBuffer* vertices = MakeBuffer(false, kGfxBufferUsageStatic, 96);
    GfxBuffer* indices = MakeBuffer(true, kGfxBufferUsageStatic, 12);
    EXPECT_EQ(m_Device->BeginBufferWrite(vertices, 0, 4), nullptr);
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("d3d11: failed to create vertex buffer of size 96 [0x8007000E]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("d3d11: failed to create index buffer of size 12 [0x8007000E]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("d3d11: attempt to lock null vertex buffer\n"), std::string::npos) << text;
    EXPECT_EQ(vertices->GetBufferSize(), 0u);
    EXPECT_EQ(indices->GetUsage(), kGfxBufferUsageNone);
    EXPECT_EQ(D3DOf(indices), nullptr);

    // A failed upload map drops the index buffer the same way.
    GfxBuffer* dynamic = MakeBuffer(true, kGfxBufferUsageDynamic, 16);
    FailD3D11Call("ID3D11DeviceContext::Map", E_OUTOFMEMORY);
    const uint8_t data[16] = {};
    ReportCapture second;
    m_Device->UpdateBuffer(dynamic, kGfxBufferUsageDynamic, 1, sizeof(data), data, 0);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "d3d11: failed to lock index buffer %p of size %i [0x%X].\n",
                  static_cast<void*>(dynamic), 16, 0x8007000Eu);
    EXPECT_TRUE(second.Contains(expected)) << second.Finish();
    EXPECT_EQ(dynamic->GetUsage(), kGfxBufferUsageNone);
}

class Draws : public Buffers
{
protected:
    // Four float positions, and six indices.
    void MakeQuadMesh()
    {
        const float positions[12] = {};
        m_Vertices = MakeBuffer(false, kGfxBufferUsageStatic, sizeof(positions), positions);
        const uint16_t indices[12] = {0, 1, 2, 2, 3, 0, 0, 1, 2, 2, 3, 0};
        m_Indices = MakeBuffer(true, kGfxBufferUsageStatic, sizeof(indices), indices);
        m_Declaration = m_Device->GetVertexDeclaration(PositionLayout());
    }

    void Draw(const std::vector<DrawBufferRange>& ranges, bool indexed = true)
    {
        const VertexStreamSource stream = {m_Vertices, 12};
        m_Device->DrawBufferRanges(indexed ? m_Indices : nullptr, &stream, 1, ranges.data(), int(ranges.size()),
                                   m_Declaration, ShaderChannelMap());
    }

    GfxBuffer* m_Vertices = nullptr;
    GfxBuffer* m_Indices = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};

TEST_F(Draws, AbsentChannelsStillFeedEveryShaderInput)
{
    MakeQuadMesh();
    m_Device->SetStageProgram(kD3D11StageVertex, MakeVertexProgram({"POSITION", "NORMAL"}), nullptr, nullptr, 0);
    ClearD3D11CallLog();
    Draw({{kPrimitiveTriangles, 0, 6, 0, 0, 4, 0}});
    EXPECT_EQ(CountRefusals(), 0u) << ::testing::PrintToString(GetD3D11CallLog());
    ID3D11InputLayout* layout = Context()->PeekInputLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetDebugName(), "InputLayout-8");
    const D3D11InputElement& normal = layout->GetElements()[kShaderChannelNormal];
    EXPECT_EQ(normal.semantic, "NORMAL");
    EXPECT_EQ(normal.format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(layout->GetElements()[kShaderChannelVertex].format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::DrawIndexed 6 from 0 base 0"), 1u);
}

TEST_F(Draws, EqualInputSignaturesShareOneLayoutPerDeclaration)
{
    MakeQuadMesh();
    GpuProgramD3D11* first = MakeVertexProgram({"POSITION"}, 1);
    GpuProgramD3D11* second = MakeVertexProgram({"POSITION"}, 2);
    EXPECT_EQ(first->GetInputSignature(), second->GetInputSignature());
    EXPECT_EQ(m_Device->GetInputSignatures().Count(), 1u);
    for (GpuProgramD3D11* program : {first, second, first}) {
        m_Device->SetStageProgram(kD3D11StageVertex, program, nullptr, nullptr, 0);
        Draw({{kPrimitiveTriangles, 0, 3, 0, 0, 3, 0}});
    }
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateInputLayout"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::IASetInputLayout"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::IASetPrimitiveTopology"), 1u);
    // Without a signature there is no layout.
    EXPECT_EQ(m_Device->GetInputLayout(VertexDeclarationD3D11::From(m_Declaration), nullptr, false, 0), nullptr);
}

TEST_F(Draws, PrimitiveCountsFollowTheTopology)
{
    MakeQuadMesh();
    m_Device->BeginFrameStats();
    Draw({{kPrimitiveQuads, 0, 12, 0, 0, 4, 0}});
    EXPECT_EQ(m_Device->GetFrameStats().draws.triangles, 6);
    Draw({{kPrimitiveTriangleStrip, 0, 10, 0, 0, 4, 0}});
    EXPECT_EQ(m_Device->GetFrameStats().draws.triangles, 14);
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::IASetPrimitiveTopology"),
              std::vector<std::string>(
                  {"ID3D11DeviceContext::IASetPrimitiveTopology 4", "ID3D11DeviceContext::IASetPrimitiveTopology 5"}));
    ClearD3D11CallLog();
    Draw({{kPrimitiveLines, 0, 0, 0, 2, 2, 0}}, false);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Draw 2 from 2"), 1u);
    EXPECT_EQ(m_Device->GetFrameStats().draws.triangles, 15);
}

TEST_F(Draws, TessellationDrawsPatchesAndSkipsStrips)
{
    MakeQuadMesh();
    m_Device->SetStageProgram(kD3D11StageHull, MakeProgram(kGpuProgramD3D11Hull), nullptr, nullptr, 0);
    ClearD3D11CallLog();
    Draw({{kPrimitiveTriangleStrip, 0, 4, 0, 0, 4, 0}, {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0}});
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::DrawIndexed"),
              std::vector<std::string>({"ID3D11DeviceContext::DrawIndexed 6 from 0 base 0"}));
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::IASetPrimitiveTopology"),
              std::vector<std::string>({"ID3D11DeviceContext::IASetPrimitiveTopology 35"}));
}

TEST_F(Draws, RangesOutsideTheirBuffersAreSkippedAndReportedOnce)
{
    MakeQuadMesh();
    ReportCapture capture;
    Draw({
        {kPrimitiveTriangles, 20, 6, 0, 0, 4, 0}, // indices past the 24-byte index buffer
        {kPrimitiveTriangles, 0, 6, 1, 0, 4, 0},  // base vertex past the four vertices
        {kPrimitiveTriangles, 1, 3, 0, 0, 3, 0},  // odd byte offset
        {kPrimitiveTriangles, 12, 6, 0, 0, 4, 0}, // fits
    });
    Draw({{kPrimitiveTriangles, 0, 0, 0, 3, 2, 0}}, false); // vertices past the stream
    EXPECT_EQ(FindD3D11Calls("ID3D11DeviceContext::DrawIndexed"),
              std::vector<std::string>({"ID3D11DeviceContext::DrawIndexed 6 from 6 base 0"}));
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Draw "), 0u);
    const std::string& text = capture.Finish();
    const std::string message = "d3d11: skipped a draw range outside its index or vertex buffers\n";
    const size_t first = text.find(message);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(message, first + message.size()), std::string::npos) << text;
    EXPECT_EQ(CountRefusals(), 0u);
}

TEST_F(Draws, NullGeometryDrawsWithoutBuffers)
{
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    m_Device->DrawNullGeometry(kPrimitivePoints, 5, 4);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::IASetVertexBuffers slot=0 count=1 null/0+0"), 2u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Draw 3 from 0"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::DrawInstanced 5 x4 from 0,0"), 1u);
    EXPECT_EQ(CountRefusals(), 0u);
}

TEST_F(Draws, SkinningLayoutsAppendTheBoneStream)
{
    const std::vector<uint8_t> blob = VertexBlob({"POSITION", "BLENDWEIGHT", "BLENDINDICES"});
    // The compiled blob starts with its flag byte; the layout wants the bytecode after it.
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    ID3D11InputLayout* four = m_Device->CreateSkinningInputLayout(mask, blob.data() + 1, blob.size() - 1, 4);
    ASSERT_NE(four, nullptr);
    ASSERT_EQ(four->GetElements().size(), 10u);
    const D3D11InputElement& indices = four->GetElements()[9];
    EXPECT_EQ(indices.semantic, "BLENDINDICES");
    EXPECT_EQ(indices.format, DXGI_FORMAT_R32G32B32A32_UINT);
    EXPECT_EQ(indices.slot, 1u);
    EXPECT_EQ(indices.offset, 16u);
    EXPECT_EQ(four->GetElements()[kShaderChannelNormal].offset, 12u);
    EXPECT_EQ(m_Device->CreateSkinningInputLayout(mask, blob.data() + 1, blob.size() - 1, 4), four);
    // One bone per vertex has no weights: the signature above cannot be fed.
    EXPECT_EQ(m_Device->CreateSkinningInputLayout(mask, blob.data() + 1, blob.size() - 1, 1), nullptr);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateInputLayout count="), 2u);
}

class OlderLevel : public DrawingTest
{
};

TEST_F(OlderLevel, IndirectNullGeometryNeedsLevel11)
{
    GetD3D11StandInConfig().hardwareLevel = D3D_FEATURE_LEVEL_10_1;
    Device();
    ClearD3D11CallLog();
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 1, 0);
    EXPECT_TRUE(GetD3D11CallLog().empty()) << ::testing::PrintToString(GetD3D11CallLog());
}

} // namespace
