#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/GfxDeviceD3D11/GpuProgramD3D11.h"
#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"
#include "Runtime/GfxDeviceD3D11/Tests/Support/NameLookup.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Material values through FindValue, per-draw values through FindSheetValue; sheets are never looked into.
class ValueLookup : public NameLookup
{
public:
    using Value = std::array<float, 4>;
    FoundShaderValue FindValue(const ShaderPropertySheet*, const ShaderPropertySheet*, int name, ShaderValueKind,
                               float* value) const override
    {
        const auto found = material.find(name);
        if (found == material.end())
            return {};
        std::memcpy(value, found->second.data(), sizeof(Value));
        return {kValueFromMaterial, -1};
    }
    bool FindSheetValue(const ShaderPropertySheet&, int name, ShaderValueKind, float* value) const override
    {
        const auto found = perDraw.find(name);
        if (found == perDraw.end())
            return false;
        std::memcpy(value, found->second.data(), sizeof(Value));
        return true;
    }
    std::map<int, Value> material;
    std::map<int, Value> perDraw;
};

// A vertex program writing _Tint into "PerDraw" (16 bytes, slot 1) and a fragment program writing _Color and
// _Tint into "PerMaterial" (32 bytes, slot 0).
class PassBinding : public D3D11Test
{
protected:
    void SetUp() override
    {
        D3D11Test::SetUp();
        ASSERT_NE(CreateDevice(), nullptr);
        m_Saved = GetShaderPropertyLookup();
        SetShaderPropertyLookup(&m_Lookup);
        m_Color = m_Lookup.GetPropertyNameID("_Color");
        m_Tint = m_Lookup.GetPropertyNameID("_Tint");
        m_VertexLayout.AddConstantBuffer("PerDraw", 16, 1);
        m_VertexLayout.AddVectorParam("_Tint", 0, 0, 4, 0, nullptr);
        m_FragmentLayout.AddConstantBuffer("PerMaterial", 32, 0);
        m_FragmentLayout.AddVectorParam("_Color", 0, 0, 4, 0, nullptr);
        m_FragmentLayout.AddVectorParam("_Tint", 16, 0, 4, 0, nullptr);
        // The loader makes the buffers as it reads the programs.
        m_Device->GetConstantBuffers().FindOrCreate(m_Lookup.GetPropertyNameID("PerDraw"), 16);
        m_Device->GetConstantBuffers().FindOrCreate(m_Lookup.GetPropertyNameID("PerMaterial"), 32);
        m_Lookup.material[m_Color] = {1, 2, 3, 4};
        m_Lookup.material[m_Tint] = {5, 6, 7, 8};
        m_Vertex = std::make_unique<GpuProgramD3D11>(kGpuProgramD3D11Vertex40, kBlob, sizeof(kBlob));
        m_Fragment = std::make_unique<GpuProgramD3D11>(kGpuProgramD3D11Fragment40, kBlob, sizeof(kBlob));
        m_Pass.programs[kD3D11StageVertex] = m_Vertex.get();
        m_Pass.layouts[kD3D11StageVertex] = &m_VertexLayout;
        m_Pass.programs[kD3D11StageFragment] = m_Fragment.get();
        m_Pass.layouts[kD3D11StageFragment] = &m_FragmentLayout;
        ClearD3D11CallLog();
    }

    void TearDown() override
    {
        SetShaderPropertyLookup(m_Saved);
        // The shader objects go before the stand-in is checked for live objects.
        m_Vertex.reset();
        m_Fragment.reset();
        D3D11Test::TearDown();
    }

    void Bind(const ShaderPassPrograms& pass)
    {
        GpuProgramParameters parameters;
        PrepareShaderParameterBuffers(parameters, pass, nullptr, nullptr);
        m_Device->SetShadersPrepared(pass, parameters);
    }

    void Update()
    {
        ClearD3D11CallLog();
        m_Device->GetConstantBuffers().UpdateBuffers(GetD3D11Context());
    }

    // What the stand-in's buffer of that name and size holds.
    std::vector<float> Uploaded(const char* name, int size)
    {
        ConstantBuffersD3D11& buffers = m_Device->GetConstantBuffers();
        const int index = buffers.FindOrCreate(m_Lookup.GetPropertyNameID(name), size);
        const std::vector<uint8_t>& bytes = buffers.GetBuffer(index)->GetBytes();
        std::vector<float> floats(bytes.size() / sizeof(float));
        std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
        return floats;
    }

    static const ShaderPropertySheet& Sheet()
    {
        static int s_Tag;
        return *reinterpret_cast<const ShaderPropertySheet*>(&s_Tag);
    }

    static constexpr uint8_t kBlob[4] = {0, 1, 2, 3};
    ValueLookup m_Lookup;
    const ShaderPropertyLookup* m_Saved = nullptr;
    int m_Color = -1;
    int m_Tint = -1;
    GpuProgramParamLayout m_VertexLayout;
    GpuProgramParamLayout m_FragmentLayout;
    std::unique_ptr<GpuProgramD3D11> m_Vertex;
    std::unique_ptr<GpuProgramD3D11> m_Fragment;
    ShaderPassPrograms m_Pass;
};

TEST_F(PassBinding, PreparedPassUploadsEachStageAndRebindingClearsMissingStages)
{
    // Stage 0 names no shader here: it is neither bound nor applied.
    m_Pass.programs[0] = m_Fragment.get();
    m_Pass.layouts[0] = &m_FragmentLayout;
    Bind(m_Pass);
    EXPECT_FALSE(m_Device->IsShaderActive(0));
    EXPECT_TRUE(m_Device->IsShaderActive(kD3D11StageVertex));
    EXPECT_TRUE(m_Device->IsShaderActive(kD3D11StageFragment));
    EXPECT_FALSE(m_Device->IsShaderActive(kD3D11StageGeometry));

    Update();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map"), 2u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::VSSetConstantBuffers slot=1 count=1"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetConstantBuffers slot=0 count=1"), 1u);
    EXPECT_EQ(Uploaded("PerDraw", 16), std::vector<float>({5, 6, 7, 8}));
    EXPECT_EQ(Uploaded("PerMaterial", 32), std::vector<float>({1, 2, 3, 4, 5, 6, 7, 8}));

    // The next pass has no fragment program: that stage forgets the last one.
    ShaderPassPrograms vertexOnly;
    vertexOnly.programs[kD3D11StageVertex] = m_Vertex.get();
    vertexOnly.layouts[kD3D11StageVertex] = &m_VertexLayout;
    Bind(vertexOnly);
    EXPECT_EQ(m_Device->GetStageProgram(kD3D11StageVertex), m_Vertex.get());
    EXPECT_EQ(m_Device->GetStageProgram(kD3D11StageFragment), nullptr);
    m_Device->SetPerDrawProperties(Sheet()); // nothing bound in the fragment stage to write into
}

TEST_F(PassBinding, PerDrawValuesReplaceOnlyWhatTheSheetHoldsInEveryBoundStage)
{
    Bind(m_Pass);
    Update();

    m_Lookup.perDraw[m_Tint] = {9, 10, 11, 12};
    m_Device->SetPerDrawProperties(Sheet());
    Update();
    // Each stage reads its own values: _Color keeps the material's, _Tint takes the sheet's in both buffers.
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map"), 2u);
    EXPECT_EQ(Uploaded("PerDraw", 16), std::vector<float>({9, 10, 11, 12}));
    EXPECT_EQ(Uploaded("PerMaterial", 32), std::vector<float>({1, 2, 3, 4, 9, 10, 11, 12}));
    // Same buffers in the same slots: nothing is bound again.
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::VSSetConstantBuffers"), 0u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetConstantBuffers"), 0u);

    // The same values again change nothing, so nothing is uploaded.
    m_Device->SetPerDrawProperties(Sheet());
    Update();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map"), 0u);
}

TEST_F(PassBinding, ThreadableBindingTakesByteCountsAndReadsNoFurther)
{
    GpuProgramParameters parameters;
    PrepareShaderParameterBuffers(parameters, m_Pass, nullptr, nullptr);
    GpuProgram* programs[kShaderStageCount] = {};
    GpuProgramParamLayout* layouts[kShaderStageCount] = {};
    const uint8_t* buffers[kShaderStageCount] = {};
    size_t sizes[kShaderStageCount] = {};
    programs[kD3D11StageFragment] = m_Fragment.get();
    layouts[kD3D11StageFragment] = &m_FragmentLayout;
    buffers[kD3D11StageFragment] = parameters.GetBuffer(kD3D11StageFragment);
    // Cut inside _Tint's value: _Color is written, the rest is not read.
    const size_t group = 4 + 4 + 16; // loose group end, then _Color's index and value
    sizes[kD3D11StageFragment] = group + 4 + 8;
    ASSERT_GT(parameters.GetSize(kD3D11StageFragment), sizes[kD3D11StageFragment]);
    m_Device->SetShadersThreadable(programs, layouts, buffers, sizes);
    EXPECT_EQ(m_Device->GetStageProgram(kD3D11StageFragment), m_Fragment.get());
    Update();
    EXPECT_EQ(Uploaded("PerMaterial", 32), std::vector<float>({1, 2, 3, 4, 0, 0, 0, 0}));
}

} // namespace
