#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
// Property names are plain indices here; values are kept per name with where they were found.
class FakePropertyLookup : public ShaderPropertyLookup
{
public:
    struct Value
    {
        FoundShaderValue found;
        std::vector<float> floats;
    };

    std::map<std::string, int> ids;
    std::map<int, Value> values;
    std::map<int, std::pair<FoundShaderValue, ShaderTextureValue>> textures;
    std::map<int, std::pair<FoundShaderValue, ComputeBufferID>> buffers;
    std::map<int, std::vector<float>> sheetValues;
    std::map<int, ShaderTextureValue> sheetTextures;

    int GetPropertyNameID(const char* name) const override
    {
        const auto found = ids.find(name);
        return found == ids.end() ? -1 : found->second;
    }
    FoundShaderValue FindValue(const ShaderPropertySheet*, const ShaderPropertySheet*, int name, ShaderValueKind,
                               float* value) const override
    {
        const auto found = values.find(name);
        if (found == values.end())
            return {};
        std::copy(found->second.floats.begin(), found->second.floats.end(), value);
        return found->second.found;
    }
    FoundShaderValue FindTexture(const ShaderPropertySheet*, const ShaderPropertySheet*, int name,
                                 ShaderTextureValue& texture) const override
    {
        const auto found = textures.find(name);
        if (found == textures.end())
            return {};
        texture = found->second.second;
        return found->second.first;
    }
    FoundShaderValue FindBuffer(const ShaderPropertySheet*, const ShaderPropertySheet*, int name,
                                ComputeBufferID& buffer) const override
    {
        const auto found = buffers.find(name);
        if (found == buffers.end())
            return {};
        buffer = found->second.second;
        return found->second.first;
    }
    bool FindSheetValue(const ShaderPropertySheet&, int name, ShaderValueKind, float* value) const override
    {
        const auto found = sheetValues.find(name);
        if (found == sheetValues.end())
            return false;
        std::copy(found->second.begin(), found->second.end(), value);
        return true;
    }
    bool FindSheetTexture(const ShaderPropertySheet&, int name, ShaderTextureValue& texture) const override
    {
        const auto found = sheetTextures.find(name);
        if (found == sheetTextures.end())
            return false;
        texture = found->second;
        return true;
    }
};

// Reads a parameter buffer word by word.
class BufferReader
{
public:
    explicit BufferReader(const dynamic_array<uint8_t>& buffer) : m_Buffer(buffer) {}
    int32_t Word()
    {
        int32_t word = 0;
        EXPECT_LE(m_Position + 4, m_Buffer.size());
        if (m_Position + 4 <= m_Buffer.size())
            std::memcpy(&word, m_Buffer.data() + m_Position, 4);
        m_Position += 4;
        return word;
    }
    std::vector<float> Floats(int count)
    {
        std::vector<float> floats;
        for (int index = 0; index < count; ++index) {
            const int32_t word = Word();
            float value;
            std::memcpy(&value, &word, 4);
            floats.push_back(value);
        }
        return floats;
    }
    size_t Position() const { return m_Position; }
    bool AtEnd() const { return m_Position == m_Buffer.size(); }

private:
    const dynamic_array<uint8_t>& m_Buffer;
    size_t m_Position = 0;
};

const ShaderPropertySheet* const kMaterial = nullptr;
const ShaderPropertySheet* const kGlobal = nullptr;
// The fake lookup never reads the sheet; the writers only pass it on.
int g_SheetStandIn = 0;
const ShaderPropertySheet& NoSheet()
{
    return *reinterpret_cast<const ShaderPropertySheet*>(&g_SheetStandIn);
}

std::vector<float> Identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

class ParamLayoutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Lookup.ids = {{"_A", 1}, {"_B", 2}, {"_M", 3}, {"_T", 4}, {"_U", 5}, {"_Buf", 6}, {"_Builtin", 0x40000007}};
        SetShaderPropertyLookup(&m_Lookup);
    }
    void TearDown() override
    {
        SetShaderPropertyLookup(nullptr);
        SetGfxDevice(nullptr);
    }

    FakePropertyLookup m_Lookup;
};

TEST_F(ParamLayoutTest, WritesSortedValueGroupsTexturesAndBuffersWithTheirPatches)
{
    GpuProgramParamLayout layout;
    layout.AddVectorParam("_B", 16, 0, 4, -1, nullptr);
    layout.AddVectorParam("_A", 0, 0, 1, -1, nullptr);
    const int constantBuffer = layout.AddConstantBuffer("$Globals", 64, 0);
    layout.AddMatrixParam("_M", 0, 0, 4, 4, constantBuffer, nullptr);
    layout.AddTextureParam(0, 0, "_T", kTexDim2D, nullptr);
    layout.AddTextureParam(1, 2, "_U", kTexDim2D, nullptr);
    layout.AddBufferParam(0, "_Buf", nullptr, 0, 0);

    // _A is found nowhere.
    m_Lookup.values[2] = {{kValueFromGlobal, 64}, {1, 2, 3, 4}};
    std::vector<float> matrix(16, 7.0f);
    m_Lookup.values[3] = {{kValueFromBuiltin, 9}, matrix};
    m_Lookup.textures[5] = {{kValueFromBuiltin, 3}, {21, kTexDim2D}};
    m_Lookup.buffers[6] = {{kValueFromMaterial, -1}, 42};

    dynamic_array<uint8_t> buffer;
    buffer.push_back(0xEE); // writers append to what is there
    DisplayListPatches patches;
    const bool unpatchable = layout.WriteParameterBuffer(kMaterial, kGlobal, buffer, &patches, 1000);
    EXPECT_TRUE(unpatchable); // _T was not found
    EXPECT_EQ(layout.GetState(), GpuProgramParamLayout::kBuilt);

    dynamic_array<uint8_t> written;
    written.assign(buffer.data() + 1, buffer.data() + buffer.size());
    BufferReader reader(written);
    // Loose group, sorted by name: _A (index 0) then _B (index 1).
    EXPECT_EQ(reader.Word(), 0);
    const size_t floatPosition = reader.Position() + 1;
    EXPECT_EQ(reader.Floats(4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(reader.Word(), 1);
    const size_t vectorPosition = reader.Position() + 1;
    EXPECT_EQ(reader.Floats(4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(reader.Word(), -1);
    // The constant buffer's group.
    EXPECT_EQ(reader.Word(), 0);
    const size_t matrixPosition = reader.Position() + 1;
    EXPECT_EQ(reader.Floats(16), matrix);
    EXPECT_EQ(reader.Word(), -1);
    // Textures: the one found nowhere is still bound, to no texture.
    EXPECT_EQ(reader.Word(), 2);
    EXPECT_EQ((std::vector<int32_t>{reader.Word(), reader.Word(), reader.Word()}), (std::vector<int32_t>{0, 0, 0}));
    const size_t texturePosition = reader.Position() + 1;
    EXPECT_EQ((std::vector<int32_t>{reader.Word(), reader.Word(), reader.Word()}), (std::vector<int32_t>{1, 2, 21}));
    // Buffers.
    EXPECT_EQ(reader.Word(), 0);
    EXPECT_EQ(reader.Word(), 42);
    EXPECT_EQ(reader.Word(), -1);
    EXPECT_TRUE(reader.AtEnd());

    ASSERT_EQ(patches.floats.size(), 1u);
    EXPECT_EQ(patches.floats[0].source, -1);
    EXPECT_EQ(patches.floats[0].name, 1);
    EXPECT_EQ(patches.floats[0].offset, static_cast<int32_t>(1000 + floatPosition));
    ASSERT_EQ(patches.vectors.size(), 1u);
    EXPECT_EQ(patches.vectors[0].source, 64);
    EXPECT_EQ(patches.vectors[0].offset, static_cast<int32_t>(1000 + vectorPosition));
    ASSERT_EQ(patches.matrices.size(), 1u);
    EXPECT_EQ(patches.matrices[0].source, 9);
    EXPECT_EQ(patches.matrices[0].offset, static_cast<int32_t>(1000 + matrixPosition));
    ASSERT_EQ(patches.textures.size(), 1u);
    EXPECT_EQ(patches.textures[0].source, 3);
    EXPECT_EQ(static_cast<uint32_t>(patches.textures[0].name), 3u | kBuiltinTextureParamFlag);
    EXPECT_EQ(patches.textures[0].offset, static_cast<int32_t>(1000 + texturePosition));
    EXPECT_EQ(patches.textures[0].bindIndex, 1);
    EXPECT_EQ(patches.textures[0].samplerIndex, 2);
    EXPECT_TRUE(patches.buffers.empty()); // found in the material
}

TEST_F(ParamLayoutTest, EmptyLayoutWritesClosedGroupsAndNoTextures)
{
    GpuProgramParamLayout layout;
    dynamic_array<uint8_t> buffer;
    EXPECT_FALSE(layout.WriteParameterBuffer(kMaterial, kGlobal, buffer, nullptr, 0));
    BufferReader reader(buffer);
    EXPECT_EQ(reader.Word(), -1);
    EXPECT_EQ(reader.Word(), 0);
    EXPECT_EQ(reader.Word(), -1);
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(ParamLayoutTest, PerDrawBufferHoldsOnlyWhatTheSheetHas)
{
    GpuProgramParamLayout layout;
    layout.AddVectorParam("_A", 0, 0, 1, -1, nullptr);
    const int constantBuffer = layout.AddConstantBuffer("cb", 64, 1);
    layout.AddMatrixParam("_M", 0, 0, 4, 4, constantBuffer, nullptr);
    layout.AddVectorParam("_B", 64, 0, 4, constantBuffer, nullptr);
    layout.AddTextureParam(0, 0, "_T", kTexDim3D, nullptr);
    layout.AddTextureParam(1, 1, "_U", kTexDimAny, nullptr);

    {
        dynamic_array<uint8_t> buffer;
        layout.WritePerDrawParameterBuffer(NoSheet(), buffer);
        BufferReader reader(buffer);
        EXPECT_EQ(reader.Word(), -1);
        EXPECT_EQ(reader.Word(), -1);
        EXPECT_EQ(reader.Word(), 0);
        EXPECT_EQ(reader.Word(), -1);
        EXPECT_TRUE(reader.AtEnd());
    }

    m_Lookup.sheetValues[2] = {5, 6, 7, 8};
    m_Lookup.sheetTextures[4] = {30, kTexDim2D}; // wrong dimension for _T
    m_Lookup.sheetTextures[5] = {31, kTexDimCube};
    dynamic_array<uint8_t> buffer;
    layout.WritePerDrawParameterBuffer(NoSheet(), buffer);
    BufferReader reader(buffer);
    EXPECT_EQ(reader.Word(), -1);
    EXPECT_EQ(reader.Word(), 0); // sorted by name: _B (2) comes before _M (3)
    EXPECT_EQ(reader.Floats(4), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(reader.Word(), -1);
    EXPECT_EQ(reader.Word(), 1);
    EXPECT_EQ((std::vector<int32_t>{reader.Word(), reader.Word(), reader.Word()}), (std::vector<int32_t>{1, 1, 31}));
    EXPECT_EQ(reader.Word(), -1);
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(ParamLayoutTest, ArrayParametersAndScalarsTakeTheirWidths)
{
    GpuProgramParamLayout layout;
    layout.AddVectorParam("_A", 0, 0, 1, -1, nullptr);
    layout.AddMatrixParam("_M", 16, 0, 4, 4, -1, nullptr);
    m_Lookup.values[1] = {{kValueFromMaterial, -1}, {9, 8, 7, 6}};
    dynamic_array<uint8_t> buffer;
    layout.WriteParameterBuffer(kMaterial, kGlobal, buffer, nullptr, 0);
    BufferReader reader(buffer);
    EXPECT_EQ(reader.Word(), 0);
    EXPECT_EQ(reader.Floats(4), (std::vector<float>{9, 0, 0, 0})); // a scalar keeps only x
    EXPECT_EQ(reader.Word(), 1);
    EXPECT_EQ(reader.Floats(16), Identity()); // found nowhere: identity
    EXPECT_EQ(reader.Word(), -1);
}

TEST_F(ParamLayoutTest, BuiltinPerDrawMatrixOnlyRecordsWhereItGoes)
{
    const char* mvp = GetPerDrawMatrixParamName(kShaderInstanceMatMVP);
    ASSERT_NE(mvp, nullptr);
    GpuProgramParamLayout layout;
    const int constantBuffer = layout.AddConstantBuffer("cb", 128, 0);
    layout.AddMatrixParam(mvp, 64, 0, 4, 4, constantBuffer, nullptr);
    EXPECT_TRUE(layout.GetValueParams().empty());
    EXPECT_TRUE(layout.GetConstantBuffers()[0].values.empty());
    const BuiltinMatrixParam& param = layout.GetBuiltinMatrixParams().params[kShaderInstanceMatMVP];
    EXPECT_EQ(param.offset, 64);
    EXPECT_EQ(param.rows, 4);
    EXPECT_EQ(param.columns, 4);
    EXPECT_EQ(layout.GetBuiltinMatrixParams().params[kShaderInstanceMatMV].offset, -1);
}

TEST_F(ParamLayoutTest, NameSetTakesOrdinaryAndUnknownNamesOnly)
{
    GpuProgramParamLayout layout;
    ShaderPropertyNameSet names;
    layout.AddVectorParam("_A", 0, 0, 4, -1, &names);
    layout.AddVectorParam("_Builtin", 16, 0, 4, -1, &names);
    layout.AddTextureParam(0, 0, "_Unknown", kTexDim2D, &names);
    EXPECT_EQ(names, (ShaderPropertyNameSet{-1, 1}));
}

TEST_F(ParamLayoutTest, ParametersOfAMissingConstantBufferAreDropped)
{
    GpuProgramParamLayout layout;
    layout.AddVectorParam("_A", 0, 0, 4, 0, nullptr);
    layout.AddMatrixParam("_M", 0, 0, 4, 4, -2, nullptr);
    EXPECT_TRUE(layout.GetValueParams().empty());
    EXPECT_TRUE(layout.GetConstantBuffers().empty());
    EXPECT_EQ(layout.GetState(), GpuProgramParamLayout::kEmpty);
}

TEST_F(ParamLayoutTest, LookupFindsParametersByNameAfterSorting)
{
    GpuProgramParamLayout layout;
    layout.AddVectorParam("_B", 0, 0, 4, -1, nullptr);
    const int constantBuffer = layout.AddConstantBuffer("cb", 64, 0);
    layout.AddVectorParam("_M", 0, 0, 4, constantBuffer, nullptr);
    layout.AddVectorParam("_A", 16, 0, 4, -1, nullptr);
    const ParamLookupEntry* a = layout.FindParam(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->constantBuffer, -1);
    EXPECT_EQ(layout.GetValueParams()[a->index].offset, 16);
    const ParamLookupEntry* m = layout.FindParam(3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->constantBuffer, 0);
    EXPECT_EQ(m->index, 0);
    EXPECT_EQ(layout.FindParam(4), nullptr);

    // Adding after a build rebuilds on the next use.
    layout.AddVectorParam("_T", 32, 0, 4, -1, nullptr);
    EXPECT_EQ(layout.GetState(), GpuProgramParamLayout::kChanged);
    ASSERT_NE(layout.FindParam(4), nullptr);
}

TEST_F(ParamLayoutTest, BufferParamsFollowTheirBindIndexOnOpenGLCoreAndESOnly)
{
    RecordingGfxDevice device;
    device.SetRendererKind(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    GpuProgramParamLayout layout;
    layout.AddBufferParam(3, "_Buf", nullptr, 7, 8);
    layout.AddBufferParam(GpuProgramParamLayout::kMaxBufferBindIndex + 1, "_Buf", nullptr, 0, 0);
    layout.AddBufferParam(-1, "_Buf", nullptr, 0, 0);
    const dynamic_array<BufferParameter>& params = layout.GetBufferParams();
    ASSERT_EQ(params.size(), 4u);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(params[index].name, -1);
        EXPECT_EQ(params[index].bindIndex, 0);
        EXPECT_EQ(params[index].extra0, -1);
        EXPECT_EQ(params[index].extra1, -1);
    }
    EXPECT_EQ(params[3].name, 6);
    EXPECT_EQ(params[3].bindIndex, 3);
    EXPECT_EQ(params[3].extra0, 7);
    EXPECT_EQ(params[3].extra1, 8);

    device.SetRendererKind(kGfxRendererD3D11);
    GpuProgramParamLayout appended;
    appended.AddBufferParam(3, "_Buf", nullptr, 0, 0);
    ASSERT_EQ(appended.GetBufferParams().size(), 1u);
    EXPECT_EQ(appended.GetBufferParams()[0].bindIndex, 3);
}
} // namespace
