#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDeviceD3D11/DXBCContainer.h"
#include "Runtime/GfxDeviceD3D11/GpuProgramD3D11.h"
#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"
#include "Runtime/GfxDeviceD3D11/Tests/Support/NameLookup.h"

#include <cstring>
#include <string>

namespace {

class GpuPrograms : public D3D11Test
{
protected:
    void SetUp() override
    {
        D3D11Test::SetUp();
        ASSERT_NE(CreateDevice(), nullptr);
        ClearD3D11CallLog();
    }
};

TEST_F(GpuPrograms, LeadingFlagByteDecidesHowMuchIsStripped)
{
    const std::vector<uint8_t> flagged = {1, 0xA, 0xB, 0xC, 0xD, 7, 8, 9};
    const std::vector<uint8_t> plain = {0, 7, 8, 9};
    std::vector<uint8_t> bytecode;
    EXPECT_EQ(PrepareShaderBytecode(kGpuProgramD3D11Vertex40, flagged.data(), flagged.size(), bytecode), 4);
    EXPECT_EQ(bytecode, std::vector<uint8_t>({7, 8, 9}));
    EXPECT_EQ(PrepareShaderBytecode(kGpuProgramD3D11Fragment50, plain.data(), plain.size(), bytecode), 7);
    EXPECT_EQ(bytecode, std::vector<uint8_t>({7, 8, 9}));
    // A flagged blob too short for its header has no bytecode, and nothing is read past it.
    EXPECT_EQ(PrepareShaderBytecode(kGpuProgramD3D11Hull, flagged.data(), 3, bytecode), 7);
    EXPECT_TRUE(bytecode.empty());
}

TEST_F(GpuPrograms, TypesTheFeatureLevelCannotRunAreReported)
{
    const std::vector<uint8_t> blob = {0, 7};
    std::vector<uint8_t> bytecode;
    ReportCapture capture;
    EXPECT_EQ(PrepareShaderBytecode(kGpuProgramD3D11VertexLevel9, blob.data(), blob.size(), bytecode), 0);
    EXPECT_TRUE(capture.Contains("Unsupported shader type 13 found")) << capture.Finish();
    EXPECT_EQ(bytecode, std::vector<uint8_t>({7})); // still copied
}

TEST_F(GpuPrograms, EachStageMakesItsShaderObject)
{
    struct Case
    {
        int type;
        int stage;
        const char* call;
        const char* name;
    } cases[] = {
        {kGpuProgramD3D11Vertex40, kD3D11StageVertex, "ID3D11Device::CreateVertexShader", "VS-4"},
        {kGpuProgramD3D11Fragment50, kD3D11StageFragment, "ID3D11Device::CreatePixelShader", "PS-4"},
        {kGpuProgramD3D11Geometry50, kD3D11StageGeometry, "ID3D11Device::CreateGeometryShader", "GS-4"},
        {kGpuProgramD3D11Hull, kD3D11StageHull, "ID3D11Device::CreateHullShader", "HS-4"},
        {kGpuProgramD3D11Domain, kD3D11StageDomain, "ID3D11Device::CreateDomainShader", "DS-4"},
    };
    const uint8_t blob[] = {0, 1, 2, 3};
    for (const Case& c : cases) {
        ClearD3D11CallLog();
        GpuProgramD3D11 program(c.type, blob, sizeof(blob));
        EXPECT_TRUE(program.IsSupported()) << c.name;
        EXPECT_EQ(program.GetStage(), c.stage);
        ASSERT_NE(program.GetShader(), nullptr) << c.name;
        EXPECT_EQ(program.GetShader()->GetDebugName(), c.name);
        EXPECT_EQ(program.GetShader()->GetBytecode(), std::vector<uint8_t>({1, 2, 3}));
        EXPECT_EQ(CountD3D11Calls(std::string(c.call) + " length=3"), 1u) << c.name;
    }
}

TEST_F(GpuPrograms, FailedCreationIsLoggedPerStage)
{
    struct Case
    {
        int type;
        const char* call;
        const char* message;
    } cases[] = {
        {kGpuProgramD3D11Vertex40, "ID3D11Device::CreateVertexShader",
         "D3D shader create error for vertex shader [0x8007000e]\n"},
        {kGpuProgramD3D11Fragment40, "ID3D11Device::CreatePixelShader",
         "D3D shader create error for pixel shader [0x8007000e]\n"},
        {kGpuProgramD3D11Geometry40, "ID3D11Device::CreateGeometryShader",
         "D3D shader create error for geometry shader [0x8007000e]\n"},
        {kGpuProgramD3D11Hull, "ID3D11Device::CreateHullShader",
         "D3D shader create error for hull shader [0x8007000e]\n"},
        {kGpuProgramD3D11Domain, "ID3D11Device::CreateDomainShader",
         "D3D shader create error for domain shader [0x8007000e]\n"},
    };
    const uint8_t blob[] = {0, 1, 2, 3};
    for (const Case& c : cases) {
        FailD3D11Call(c.call, E_OUTOFMEMORY);
        ReportCapture capture;
        GpuProgramD3D11 program(c.type, blob, sizeof(blob));
        EXPECT_TRUE(capture.Contains(c.message)) << capture.Finish();
        EXPECT_FALSE(program.IsSupported());
        EXPECT_EQ(program.GetShader(), nullptr);
    }
}

TEST_F(GpuPrograms, ContainerChecksumIsWhatTheDeviceAccepts)
{
    GetD3D11StandInConfig().bytecodeCheck = &HasValidDXBCChecksum;
    const uint8_t data[] = {'S', 'H', 'D', 'R', 4, 0, 0, 0, 1, 2, 3, 4};
    const DXBCChunkHeader* chunks[] = {reinterpret_cast<const DXBCChunkHeader*>(data)};
    std::vector<uint8_t> container;
    ASSERT_TRUE(BuildDXBCContainer(chunks, 1, container));
    std::vector<uint8_t> blob = {0};
    blob.insert(blob.end(), container.begin(), container.end());
    EXPECT_TRUE(GpuProgramD3D11(kGpuProgramD3D11Vertex50, blob.data(), blob.size()).IsSupported());
    blob.back() ^= 1;
    ReportCapture capture;
    EXPECT_FALSE(GpuProgramD3D11(kGpuProgramD3D11Vertex50, blob.data(), blob.size()).IsSupported());
}

TEST_F(GpuPrograms, FactoryMakesProgramsAndDeletingClearsEveryStageItIsBoundIn)
{
    const uint8_t blob[] = {0, 1, 2, 3};
    GpuProgramInfo info;
    SetRealGfxDevice(m_Device);
    GpuProgram* program = m_Device->CreateGpuProgram(kGpuProgramD3D11Vertex40, blob, sizeof(blob), info);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetStage(), kD3D11StageVertex);
    GpuProgram* other = m_Device->CreateGpuProgram(kGpuProgramD3D11Fragment40, blob, sizeof(blob), info);
    ASSERT_NE(other, nullptr);

    m_Device->SetStageProgram(1, program, nullptr, nullptr, 0);
    m_Device->SetStageProgram(3, program, nullptr, nullptr, 0);
    m_Device->SetStageProgram(2, other, nullptr, nullptr, 0);
    EXPECT_TRUE(m_Device->IsShaderActive(1));
    m_Device->DeleteGpuProgram(program);
    EXPECT_FALSE(m_Device->IsShaderActive(1));
    EXPECT_FALSE(m_Device->IsShaderActive(3));
    EXPECT_TRUE(m_Device->IsShaderActive(2));
    m_Device->DeleteGpuProgram(nullptr);
    m_Device->DeleteGpuProgram(other);
    EXPECT_FALSE(m_Device->IsShaderActive(2));
    SetRealGfxDevice(nullptr);
}

// A parameter buffer as the layout writer produces it: the loose group, one group per constant buffer,
// the texture count and bindings, the buffer entries.
class ParameterBuffer
{
public:
    ParameterBuffer& Int(int32_t value) { return Bytes(&value, 4); }
    ParameterBuffer& Floats(std::initializer_list<float> values)
    {
        for (float value : values)
            Bytes(&value, 4);
        return *this;
    }
    ParameterBuffer& Bytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

TEST_F(GpuPrograms, ApplyWritesValuesIntoTheSharedBuffersOfItsStage)
{
    NameLookup lookup;
    const ShaderPropertyLookup* saved = GetShaderPropertyLookup();
    SetShaderPropertyLookup(&lookup);
    GpuProgramParamLayout layout;
    ASSERT_EQ(layout.AddConstantBuffer("PerMaterial", 48, 2), 0);
    layout.AddVectorParam("_Color", 0, 0, 4, 0, nullptr);
    layout.AddVectorParam("_Count", 16, 1, 2, 0, nullptr);
    layout.AddVectorParam("_Scale", 32, 0, 3, 0, nullptr);
    const ConstantBufferParameters& cb = layout.GetConstantBuffers()[0];
    ConstantBuffersD3D11& buffers = m_Device->GetConstantBuffers();
    const int index = buffers.FindOrCreate(cb.name, cb.size);
    ASSERT_GE(index, 0);

    const uint8_t blob[] = {0, 1, 2, 3};
    GpuProgramD3D11 program(kGpuProgramD3D11Fragment40, blob, sizeof(blob));
    ParameterBuffer params;
    params
        .Int(-1) // no loose values
        .Int(0)
        .Floats({1, 2, 3, 4})
        .Int(1)
        .Floats({2.9f, -3.7f, 5, 6})
        .Int(2)
        .Floats({7, 8, 9, 10})
        .Int(-1)
        .Int(0) // no textures
        .Int(-1);
    program.ApplyGpuProgram(layout, params.Get().data(), params.Get().size());

    EXPECT_EQ(buffers.GetBindSlot(index, kD3D11StageFragment), 2);
    const uint8_t* data = buffers.GetData(index);
    float floats[4];
    std::memcpy(floats, data, 16);
    EXPECT_EQ(floats[3], 4.0f);
    int32_t ints[4];
    std::memcpy(ints, data + 16, 16);
    EXPECT_EQ(ints[0], 2);
    EXPECT_EQ(ints[1], -3);
    EXPECT_EQ(ints[2], 0); // two components only
    std::memcpy(floats, data + 32, 16);
    EXPECT_EQ(floats[2], 9.0f);
    EXPECT_EQ(floats[3], 0.0f); // three components only

    // Cut anywhere, the buffer is read no further than it goes.
    for (size_t size = 0; size < params.Get().size(); ++size) {
        std::vector<uint8_t> cut(params.Get().begin(), params.Get().begin() + long(size));
        program.ApplyGpuProgram(layout, cut.data(), cut.size());
    }
    SetShaderPropertyLookup(saved);
}

} // namespace
