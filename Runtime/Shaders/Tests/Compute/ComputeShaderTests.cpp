#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Shaders/ComputeShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
FastPropertyName CSName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

ComputeShaderResource CSResource(const char* name, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name = CSName(name);
    resource.bindPoint = bindPoint;
    return resource;
}

ComputeShaderParam CSParam(const char* name, int offset)
{
    ComputeShaderParam param;
    param.name = CSName(name);
    param.offset = offset;
    return param;
}

ComputeShaderKernel CSKernel(const char* name, const char* code = "code")
{
    ComputeShaderKernel kernel;
    kernel.name = CSName(name);
    kernel.code.assign(code, code + std::strlen(code));
    return kernel;
}

class ComputeShaderTest : public ObjectModelTest
{
protected:
    ComputeShaderTest() : m_Device(&Caps()) { m_Device.SetRendererKind(kGfxRendererD3D11); }
    static GpuCaps& Caps()
    {
        static GpuCaps caps;
        caps.hasComputeShader = true;
        return caps;
    }
    void SetUp() override
    {
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RecordTestClasses();
        RegisterComputeShaderClassCallbacks();
        RegisterAllClasses();
        ManagerContext::InitializeClassIDsEntry();
        SetObjectPersistence(&m_Persistence);
        InitializeFastPropertyNames();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        ObjectModelTest::TearDown();
        SetGfxDevice(nullptr);
    }

    ComputeShader* Make(std::vector<ComputeShaderVariant> variants)
    {
        ComputeShader* shader = Produce<ComputeShader>();
        shader->GetVariants() = std::move(variants);
        shader->AwakeAfterLoad(0);
        return shader;
    }

    // Two constant buffers ("A": x at 0, shared at 4, y at 12 in 16 bytes; "B": shared at 0, z at 4 in 8 bytes);
    // kernel "UsesA" binds A only, "UsesBoth" both.
    static ComputeShaderVariant TwoBuffers(int renderer = kGfxRendererD3D11)
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = renderer;
        ComputeShaderCB a;
        a.name = CSName("A");
        a.byteSize = 16;
        a.params = {CSParam("x", 0), CSParam("shared", 4), CSParam("y", 12)};
        ComputeShaderCB b;
        b.name = CSName("B");
        b.byteSize = 8;
        b.params = {CSParam("shared", 0), CSParam("z", 4)};
        variant.constantBuffers = {a, b};
        ComputeShaderKernel usesA = CSKernel("UsesA");
        usesA.cbs = {CSResource("A", 3)};
        ComputeShaderKernel usesBoth = CSKernel("UsesBoth");
        usesBoth.cbs = {CSResource("B", 1), CSResource("A", 0)};
        variant.kernels = {usesA, usesBoth};
        return variant;
    }

    RecordingGfxDevice m_Device;
};

float CSFloatAt(const std::vector<uint8_t>& data, size_t offset)
{
    float value;
    std::memcpy(&value, data.data() + offset, sizeof(value));
    return value;
}
} // namespace

TEST_F(ComputeShaderTest, ValuesLandInTheFirstBufferThatFitsAndStayDirtyUntilAKernelUsesThem)
{
    ComputeShader* shader = Make({TwoBuffers()});
    ASSERT_EQ(shader->GetKernelCount(), 2);
    EXPECT_EQ(shader->GetConstantData().size(), 24u);
    EXPECT_EQ(m_Device.CountCalls("CreateComputeConstantBuffers 2"), 1);

    const float values[2] = {5.0f, 6.0f};
    shader->SetValueParam(CSName("y"), 8, values); // 12 + 8 is past A's 16 bytes
    EXPECT_EQ(shader->GetDirtyMask(), 0u);
    EXPECT_EQ(CSFloatAt(shader->GetConstantData(), 12), 0.0f);

    shader->SetValueParam(CSName("shared"), 4, values);
    EXPECT_EQ(shader->GetDirtyMask(), 1u);
    EXPECT_EQ(CSFloatAt(shader->GetConstantData(), 4), 5.0f);
    EXPECT_EQ(CSFloatAt(shader->GetConstantData(), 16), 0.0f) << "only the first buffer with the name";
    shader->SetValueParam(CSName("z"), 4, values + 1);
    EXPECT_EQ(shader->GetDirtyMask(), 3u);
    shader->SetValueParam(CSName("nowhere"), 4, values);
    EXPECT_EQ(m_Device.CountCalls("SetComputeProgramUniform"), 0);

    m_Device.ClearCalls();
    shader->Dispatch(0, 1, 1, 1);
    EXPECT_EQ(m_Device.CountCalls("UpdateComputeConstantBuffers 2,3,24"), 1);
    EXPECT_EQ(m_Device.constantUploads[3].size(), 16u);
    EXPECT_EQ(m_Device.CountCalls("DispatchComputeProgram 1,1,1,1"), 1);
    EXPECT_EQ(shader->GetDirtyMask(), 2u) << "B is unused by kernel 0 and stays dirty";
    shader->Dispatch(1, 2, 3, 4);
    EXPECT_EQ(shader->GetDirtyMask(), 0u);
    EXPECT_EQ(CSFloatAt(m_Device.constantUploads[1], 4), 6.0f);
}

TEST_F(ComputeShaderTest, TexturesAndBuffersBindByNameAndAnOutputSwitchesKind)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererD3D11;
    ComputeShaderKernel kernel = CSKernel("Main");
    kernel.textures = {CSResource("_Both", 0)};
    kernel.inBuffers = {CSResource("_In", 1), CSResource("_In", 2)};
    kernel.outBuffers = {CSResource("_Both", 0), CSResource("_Out", 1)};
    variant.kernels = {kernel};
    ComputeShader* shader = Make({variant});

    shader->SetTextureParam(0, CSName("_Both"), 55, 3);
    shader->SetBufferParam(0, CSName("_In"), 7);
    shader->SetBufferParam(0, CSName("_Out"), 8);
    shader->SetBufferParam(1, CSName("_Out"), 9); // no such kernel
    const ComputeShaderKernelState& state = *shader->GetKernelState(0);
    EXPECT_EQ(state.textures[0], 55);
    EXPECT_EQ(state.textureDimensions[0], 3);
    EXPECT_EQ(state.inBuffers[0], 7);
    EXPECT_EQ(state.inBuffers[1], 0) << "only the first input of the name";
    m_Device.ClearCalls();
    shader->Dispatch(0, 1, 1, 1);
    EXPECT_EQ(m_Device.CountCalls("UpdateComputeResources 1,0,2,2 in7 in0 tex55 out8"), 1) << m_Device.GetCalls()[1];

    shader->SetBufferParam(0, CSName("_Both"), 4);
    m_Device.ClearCalls();
    shader->Dispatch(0, 1, 1, 1);
    EXPECT_EQ(m_Device.CountCalls("UpdateComputeResources 1,0,2,2 in7 in0 out4 out8"), 1) << m_Device.GetCalls()[1];
    EXPECT_EQ(shader->GetKernelState(0)->textures[0], 55) << "the texture entry keeps its texture";
}

TEST_F(ComputeShaderTest, TheOpenGLLevelRulePicksTheHighestLevelBelowInTheSameFamily)
{
    m_Device.SetRendererKind(kGfxRendererOpenGLCore);
    struct Case
    {
        int deviceLevel;
        std::vector<int> levels;
        int chosen; // index into levels, or -1 for a new empty variant
    };
    const Case cases[] = {
        {9, {10, 4, 7, 8, 8, 13}, 3}, // the earlier of two equal levels
        {9, {9, 8}, 0},
        {9, {4, 10}, -1}, // never 4 (the other family) nor 10 (above)
        {3, {2, 1, 7}, 0},
        {13, {11}, 0},
    };
    for (const Case& c : cases) {
        GetGpuCaps().glLevel = c.deviceLevel;
        std::vector<ComputeShaderVariant> variants;
        for (int level : c.levels) {
            ComputeShaderVariant variant;
            variant.targetRenderer = kGfxRendererOpenGLCore;
            variant.targetLevel = level;
            variant.kernels = {CSKernel(("K" + std::to_string(variants.size())).c_str())};
            variants.push_back(variant);
        }
        ComputeShader* shader = Make(variants);
        ComputeShaderVariant& chosen = shader->FindVariant();
        if (c.chosen < 0) {
            EXPECT_EQ(shader->GetVariants().size(), c.levels.size() + 1) << c.deviceLevel;
            EXPECT_TRUE(chosen.kernels.empty());
            EXPECT_EQ(&shader->FindVariant(), &chosen) << "later calls find the empty variant";
            EXPECT_EQ(shader->FindKernel(CSName("K0")), -1);
        } else {
            EXPECT_EQ(&chosen, &shader->GetVariants()[c.chosen]) << c.deviceLevel;
        }
    }

    // Another kind takes the first variant of its kind whatever the level.
    m_Device.SetRendererKind(kGfxRendererD3D11);
    ComputeShaderVariant first = TwoBuffers();
    first.targetLevel = 5;
    ComputeShader* shader = Make({TwoBuffers(kGfxRendererOpenGLCore), first, TwoBuffers()});
    EXPECT_EQ(&shader->FindVariant(), &shader->GetVariants()[1]);
}

TEST_F(ComputeShaderTest, OpenGLDevicesSetValuesPerProgramParameter)
{
    m_Device.SetRendererKind(kGfxRendererOpenGLCore);
    GetGpuCaps().glLevel = 11;
    ComputeShaderVariant variant = TwoBuffers(kGfxRendererOpenGLCore);
    variant.targetLevel = 11;
    ComputeResolvedParam param;
    param.name = CSName("x");
    m_Device.resolvedParams = {param};
    ComputeShader* shader = Make({variant});
    EXPECT_TRUE(shader->FindVariant().constantBuffers.empty());
    EXPECT_TRUE(shader->GetConstantData().empty());
    const float value = 1.0f;
    shader->SetValueParam(CSName("x"), 4, &value);
    EXPECT_EQ(m_Device.CountCalls("SetComputeProgramUniform 1," + std::to_string(CSName("x").GetIndex()) + ",4"), 2)
        << "once per kernel";
}

TEST_F(ComputeShaderTest, DispatchErrorsAndOversizedListsAreReported)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererD3D11;
    variant.kernels = {CSKernel("Broken", "fail"), CSKernel("Main")};
    ComputeShader* shader = Make({variant});
    EXPECT_EQ(shader->FindKernel(CSName("Main")), 1);
    EXPECT_EQ(shader->FindKernel(CSName("")), -1);

    struct Case
    {
        int kernel;
        bool compute;
        const char* message;
    };
    const Case cases[] = {
        {1, false, "Platform does not support compute shaders"},
        {3, true, "Kernel index (3) out of range"},
        {-1, true, "Kernel index (-1) out of range"},
        {0, true, "Kernel at index (0) is invalid"},
    };
    for (const Case& c : cases) {
        GetGpuCaps().hasComputeShader = c.compute;
        m_Device.ClearCalls();
        ReportCapture capture;
        shader->Dispatch(c.kernel, 1, 1, 1);
        EXPECT_NE(capture.Finish().find(c.message), std::string::npos) << capture.Finish();
        EXPECT_EQ(m_Device.CountCalls("DispatchComputeProgram"), 0);
    }
    GetGpuCaps().hasComputeShader = true;

    // 17 inputs, 17 constant buffers, or one buffer past 64 KiB: refused whole, nothing made.
    for (int kind = 0; kind < 3; ++kind) {
        ComputeShaderVariant wide;
        wide.targetRenderer = kGfxRendererD3D11;
        ComputeShaderKernel kernel = CSKernel("Main");
        for (int index = 0; index < 17; ++index) {
            if (kind == 0)
                kernel.inBuffers.push_back(CSResource("_In", index));
            else if (kind == 1)
                wide.constantBuffers.push_back(ComputeShaderCB());
        }
        if (kind == 2) {
            wide.constantBuffers.resize(2);
            wide.constantBuffers[1].byteSize = 0x7FFFFFF0;
        }
        wide.kernels = {kernel};
        m_Device.ClearCalls();
        ReportCapture capture;
        ComputeShader* refused = Make({wide});
        EXPECT_NE(capture.Finish().find("more than 16 entries of one kind, or the shader more than 16 constant"),
                  std::string::npos)
            << capture.Finish();
        EXPECT_EQ(refused->GetKernelCount(), 0);
        EXPECT_EQ(m_Device.CountCalls("CreateComputeProgram"), 0);
        refused->SetBufferParam(0, CSName("_In"), 3);
    }
}

TEST_F(ComputeShaderTest, StoredFormRoundTripsAndDeletionFreesTheDeviceObjects)
{
    ComputeShaderVariant variant = TwoBuffers();
    variant.resourcesResolved = true;
    variant.kernels[1].outBuffers = {CSResource("_Out", 2)};
    variant.kernels[1].outBuffers[0].counter = {3, 4};
    variant.kernels[1].code = {1, 2, 3, 4, 5}; // padded after
    ComputeShader* shader = Make({variant});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*shader, bytes));

    ComputeShader* read = Produce<ComputeShader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes));
    ASSERT_EQ(read->GetVariants().size(), 1u);
    const ComputeShaderVariant& back = read->GetVariants()[0];
    EXPECT_TRUE(back.resourcesResolved);
    ASSERT_EQ(back.kernels.size(), 2u);
    EXPECT_EQ(back.kernels[1].code, variant.kernels[1].code);
    EXPECT_EQ(back.kernels[1].outBuffers[0].name, CSName("_Out"));
    EXPECT_EQ(back.kernels[1].outBuffers[0].counter.offset, 4);
    EXPECT_EQ(back.constantBuffers[0].params[2].offset, 12);

    m_Device.ClearCalls();
    shader->PrepareForDeletion();
    EXPECT_EQ(m_Device.CountCalls("DestroyComputeProgram"), 2);
    EXPECT_EQ(m_Device.CountCalls("DestroyComputeConstantBuffers 2"), 1);
    EXPECT_EQ(shader->GetClassIDVirtual(), 72);
}

// The fuzz seed is the data writer's "Double": it reads back as the sample's kernel, and every shorter cut of it is
// refused or read without harm.
TEST_F(ComputeShaderTest, TheWrittenSampleShaderReadsAndEveryCutOfItIsSafe)
{
    std::ifstream file(std::string(ORBEL_COMPUTE_SHADER_CORPUS) + "/written-double", std::ios::binary);
    const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(seed.empty());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(seed.data(), seed.data() + seed.size());
    ComputeShader* shader = Produce<ComputeShader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*shader, bytes));
    EXPECT_STREQ(shader->GetName(), "Double");
    ASSERT_EQ(shader->GetVariants().size(), 1u);
    const ComputeShaderVariant& variant = shader->GetVariants()[0];
    EXPECT_EQ(variant.targetRenderer, int(kGfxRendererOpenGLCore));
    EXPECT_EQ(variant.targetLevel, 11);
    ASSERT_EQ(variant.kernels.size(), 1u);
    EXPECT_EQ(variant.kernels[0].name, CSName("CSMain"));
    EXPECT_EQ(std::string(variant.kernels[0].code.begin(), variant.kernels[0].code.begin() + 12), "#version 430");

    for (size_t cut = 0; cut < seed.size(); cut += 4) {
        dynamic_array<uint8_t> shorter(kMemTempAlloc);
        shorter.assign(seed.data(), seed.data() + cut);
        ComputeShader* read = Produce<ComputeShader>();
        ReadObjectFromBuffer(*read, shorter);
        read->AwakeAfterLoad(0);
        read->Dispatch(0, 1, 1, 1);
    }
}
